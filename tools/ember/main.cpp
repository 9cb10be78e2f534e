// The Ember Script command line: compile source to a unit, list a unit.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "script/compiler/compiler.h"
#include "script/compiler/disassembler.h"
#include "script/compiler/unit_reader.h"

namespace {

namespace fs = std::filesystem;
using namespace plumet::script;

constexpr const char* kUsage =
    "usage: ember compile FILE [-o OUT.emc] [-g] [--listing FILE] [--strict] [--warn-semicolons]\n"
    "       ember disasm FILE.emc\n"
    "  compile            compile Ember Script source to a unit (default output: FILE with .emc)\n"
    "    -g               include the line table (debug information)\n"
    "    --listing FILE   write a listing file\n"
    "    --strict         warn about line feeds inside string literals\n"
    "    --warn-semicolons  warn about left-out semicolons\n"
    "  disasm             print a readable listing of a compiled unit\n"
    "  --help, --version\n";

int usageError(const std::string& message) {
  std::fprintf(stderr, "ember: %s\n%s", message.c_str(), kUsage);
  return 2;
}

int failure(const std::string& message) {
  std::fprintf(stderr, "ember: %s\n", message.c_str());
  return 1;
}

// Written beside the target and renamed, so a failed write never leaves a
// truncated unit where a good one was.
bool writeFileAtomically(const fs::path& path, const ByteBuffer& bytes) {
  const fs::path temporary = path.string() + ".tmp";
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (!file) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (std::fclose(file) != 0 || !written) {
    std::remove(temporary.c_str());
    return false;
  }
  std::error_code error;
  fs::rename(temporary, path, error);
  if (error) std::remove(temporary.c_str());
  return !error;
}

int compileCommand(const std::vector<std::string_view>& args) {
  std::optional<fs::path> source, output;
  CompileOptions options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    const bool hasValue = i + 1 < args.size();
    if (arg == "-o" && hasValue) {
      output = args[++i];
    } else if (arg == "--listing" && hasValue) {
      options.listingPath = args[++i];
    } else if (arg == "-g") {
      options.bits |= compiler_option::kLineInfo;
    } else if (arg == "--strict") {
      options.bits |= compiler_option::kStrictStrings;
    } else if (arg == "--warn-semicolons") {
      options.bits |= compiler_option::kSemicolonWarnings;
    } else if (!arg.starts_with("-") && !source) {
      source = arg;
    } else {
      return usageError("compile: unexpected argument " + std::string(arg));
    }
  }
  if (!source) return usageError("compile: no source file");
  if (!output) output = fs::path(*source).replace_extension(".emc");

  const CompileResult result = compileFile(*source, options);
  std::fwrite(result.diagnostics.data(), 1, result.diagnostics.size(), stderr);
  if (!result.image) return 1;
  if (!writeFileAtomically(*output, *result.image)) {
    return failure(output->string() + ": cannot write: " + std::strerror(errno));
  }
  return 0;
}

int disasmCommand(const std::vector<std::string_view>& args) {
  if (args.size() != 1) return usageError("disasm: one compiled file expected");
  const fs::path path(args[0]);
  const auto unit = readUnitFile(path);
  if (!unit) return failure(path.string() + ": not a compiled unit (or cannot be read)");
  const Disassembly listing = disassemble(*unit);
  std::fwrite(listing.listing.data(), 1, listing.listing.size(), stdout);
  if (!listing.ok()) return failure(path.string() + ": " + listing.error);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usageError("no command");
  const std::string_view command = argv[1];
  const std::vector<std::string_view> args(argv + 2, argv + argc);
  if (command == "--help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (command == "--version") {
    std::printf("ember %s\n", PLUMET_VERSION);
    return 0;
  }
  if (command == "compile") return compileCommand(args);
  if (command == "disasm") return disasmCommand(args);
  return usageError("unknown command " + std::string(command));
}
