/*
 * Turns each .ems and .emc file of a project's scripts folder into an EMBER resource. addScripts
 * names each file by its upper-cased stem and rejects a name given twice. compileSource compiles a
 * source: it turns each compiler diagnostic into a FILE:LINE: message, passes warnings to the
 * sink, throws on the first error and clears the varying tag bits of the unit. compiledUnit takes
 * a compiled file as read after checking its header, and both kinds are stored through packBlock.
 */
#include "pack/project_scripts.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "pack/input_files.h"
#include "pack/pack_error.h"
#include "package/packed_block.h"
#include "script/compiler/compiler.h"
#include "script/unit/unit_format.h"

namespace plumet::pack {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSourceExtension = ".ems";
constexpr std::string_view kCompiledExtension = ".emc";
constexpr size_t kMaxScriptNameBytes = 255;

bool isCompiledScript(std::span<const uint8_t> bytes) {
  constexpr std::string_view kMagic = "EM1b";
  size_t start = 0;
  // A first line starting with # is skipped, so for "#x\nEM1b..." the check starts at offset 3. A
  // # with no newline after it is rejected.
  if (!bytes.empty() && bytes[0] == '#') {
    const auto newline = std::find(bytes.begin(), bytes.end(), '\n');
    if (newline == bytes.end()) return false;
    start = static_cast<size_t>(newline - bytes.begin()) + 1;
  }
  // start never exceeds the size here, so the subtraction cannot wrap, and files shorter than the
  // magic fail.
  return bytes.size() - start >= kMagic.size() && std::equal(kMagic.begin(), kMagic.end(), bytes.begin() + start);
}

bool isSource(const fs::path& file) {
  // Lower-casing the extension lets .EMS count as a source, both here and in the duplicate check.
  std::string extension = file.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return extension == kSourceExtension;
}

std::string scriptName(const fs::path& file) {
  std::string name = file.stem().string();
  std::transform(name.begin(), name.end(), name.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
  // 255 bytes passes and 256 fails.
  if (name.size() > kMaxScriptNameBytes) {
    throw PackError(file.string() + ": the script name is longer than " + std::to_string(kMaxScriptNameBytes) +
                    " bytes");
  }
  return name;
}

// One line of compile diagnostics, "error: line N: message" or
// "warning: line N: message" with N counted from 0, in the form editors
// read: "FILE:LINE: message" with LINE counted from 1.
struct Diagnostic {
  bool isError = false;
  std::string text;
};

std::optional<Diagnostic> diagnostic(std::string_view line, const fs::path& file) {
  constexpr std::string_view kError = "error: line ", kWarning = "warning: line ";
  const bool isError = line.starts_with(kError);
  if (!isError && !line.starts_with(kWarning)) return std::nullopt;
  line.remove_prefix(isError ? kError.size() : kWarning.size());
  unsigned number = 0;
  const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), number);
  const std::string_view message = line.substr(static_cast<size_t>(end - line.data()));
  // from_chars fails when no digits follow the prefix, and what follows the number must start with
  // ": "; either miss yields nullopt.
  if (error != std::errc() || !message.starts_with(": ")) return std::nullopt;
  // Adding 1ull keeps a number of UINT_MAX from wrapping to 0.
  return Diagnostic{isError, file.string() + ":" + std::to_string(number + 1ull) + ": " + (isError ? "" : "warning: ") +
                                 std::string(message.substr(2))};
}

// The compiler puts random bits above the kind byte of each section tag,
// which readers ignore; they are cleared so that the same project always
// packs to the same bytes.
void clearSectionTagBits(std::vector<uint8_t>& unit) {
  constexpr size_t kFirstTag = sizeof script::kUnitMagic - 1;
  constexpr size_t kSectionEntrySize = 12;
  // Tags follow every 12 bytes from kFirstTag for as long as a whole entry fits in the header.
  // Each keeps its first byte, the kind, and has the next three zeroed, which needs the unit to
  // hold at least kUnitHeaderSize bytes.
  for (size_t tag = kFirstTag; tag + kSectionEntrySize <= script::kUnitHeaderSize; tag += kSectionEntrySize) {
    std::fill_n(unit.begin() + static_cast<std::ptrdiff_t>(tag) + 1, 3, uint8_t{0});
  }
}

std::vector<uint8_t> compileSource(const fs::path& file, const WarningSink& warn) {
  const std::vector<uint8_t> source = readInput(file);
  // The options `ember compile` uses when given none.
  const script::CompileResult result =
      script::compile(std::string_view(reinterpret_cast<const char*>(source.data()), source.size()), file.string());
  // Diagnostics are read before the image, so a reported error wins over the generic
  // cannot-be-compiled message.
  std::string_view lines = result.diagnostics;
  while (!lines.empty()) {
    const size_t end = std::min(lines.find('\n'), lines.size());
    std::string_view line = lines.substr(0, end);
    // The min keeps remove_prefix in range when the last line has no newline.
    lines.remove_prefix(std::min(end + 1, lines.size()));
    if (line.ends_with('\r')) line.remove_suffix(1);
    const auto found = diagnostic(line, file);
    // A line in neither form stops the build, with the compiler's own text.
    if (!found) throw PackError(file.string() + ": " + std::string(line));
    if (found->isError) throw PackError(found->text);
    // Without a sink, warnings are dropped.
    if (warn) warn(found->text);
  }
  // This size test is what keeps clearSectionTagBits inside the unit.
  if (!result.image || result.image->size() < script::kUnitHeaderSize) {
    throw PackError(file.string() + ": cannot be compiled");
  }
  std::vector<uint8_t> unit = std::move(*result.image);
  clearSectionTagBits(unit);
  return unit;
}

std::vector<uint8_t> compiledUnit(const fs::path& file) {
  std::vector<uint8_t> bytes = readInput(file);
  // A compiled unit is stored as read; its tag bits are not cleared.
  if (!isCompiledScript(bytes)) throw PackError(file.string() + ": not a compiled script (no EM1b header)");
  return bytes;
}

}  // namespace

void addScripts(const fs::path& folder, std::vector<package::Resource>& resources, const WarningSink& warn) {
  std::vector<std::pair<std::string, fs::path>> added;
  for (const fs::path& file : filesWithExtension(folder, {kSourceExtension, kCompiledExtension})) {
    const std::string name = scriptName(file);
    const auto other = std::find_if(added.begin(), added.end(), [&](const auto& a) { return a.first == name; });
    // A source and a compiled file with the same name, such as intro.ems and INTRO.emc, get a
    // message asking to keep one of them.
    if (other != added.end() && isSource(other->second) != isSource(file)) {
      throw PackError(file.string() + ": the script " + name + " is also given as " + other->second.string() +
                      "; keep either the source or the compiled script");
    }
    // Two files of the same kind, such as a.ems and A.ems, also collide because names are
    // upper-cased.
    if (other != added.end()) throw PackError(file.string() + ": another script is also named " + name);
    // Names are checked before compiling, so a duplicate is reported without compiling the second
    // file.
    const std::vector<uint8_t> unit = isSource(file) ? compileSource(file, warn) : compiledUnit(file);
    resources.push_back({std::string(package::kResourceTypeEmber), name, package::packBlock(unit)});
    added.emplace_back(name, file);
  }
}

}  // namespace plumet::pack
