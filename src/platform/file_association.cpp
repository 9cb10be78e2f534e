#include "platform/file_association.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/text.h"
#include "platform/process.h"
#include "platform/replacement_file.h"
#include "platform/user_folders.h"

namespace plumet::platform {

namespace fs = std::filesystem;

namespace {

// Above the shared database's usual 50: the type's own program wins the
// extension, as it does when a program registers its file type.
constexpr int kGlobWeight = 80;

// The part of a MIME type and of file names a type name gives: letters and
// digits in lower case, runs of anything else as one "-".
std::string typeId(std::string_view typeName) {
  std::string id;
  for (const char c : typeName) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) && byte < 0x80) {
      id += static_cast<char>(std::tolower(byte));
    } else if (!id.empty() && id.back() != '-') {
      id += '-';
    }
  }
  while (!id.empty() && id.back() == '-') id.pop_back();
  return id;
}

bool acceptableExtension(std::string_view extension) {
  if (extension.empty()) return false;
  for (const char c : extension) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '/' || c == '*' || c == '?' || c == '[' || c == ']') {
      return false;
    }
  }
  return true;
}

std::string xmlEscaped(std::string_view text) {
  std::string out;
  text::appendXmlEscaped(out, text);
  return out;
}

// A desktop entry's string value: no line may end early.
std::string entryValue(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  return out;
}

// The program as one quoted word of Exec: inside quotes ", `, $ and \ take
// a backslash, "%" is doubled, and the value's own escaping comes on top.
std::string execWord(const fs::path& program) {
  std::string quoted = "\"";
  for (const char c : program.string()) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c == '%' ? std::string("%%") : std::string(1, c);
  }
  return entryValue(quoted + "\"");
}

bool writeWhole(const fs::path& destination, const std::string& content) {
  std::error_code error;
  fs::create_directories(destination.parent_path(), error);
  ReplacementFile file(destination);
  return file.created() && file.write({reinterpret_cast<const uint8_t*>(content.data()), content.size()}) &&
         file.commit(0644);
}

// The tool's file in an absolute folder of $PATH.
std::optional<fs::path> findTool(std::string_view tool) {
  const char* path = std::getenv("PATH");
  std::string_view folders = path ? path : "";
  while (!folders.empty()) {
    const size_t colon = std::min(folders.find(':'), folders.size());
    const std::string_view folder = folders.substr(0, colon);
    folders.remove_prefix(std::min(colon + 1, folders.size()));
    if (!folder.starts_with('/')) continue;
    const fs::path program = fs::path(folder) / tool;
    if (access(program.c_str(), X_OK) == 0 && fs::is_regular_file(program)) return program;
  }
  return std::nullopt;
}

// Started, not waited for: the databases catch up by themselves.
void refresh(std::string_view tool, const fs::path& folder) {
  if (const std::optional<fs::path> program = findTool(tool)) {
    const std::vector<std::string> arguments = {folder.string()};
    startProgram(*program, arguments, {});
  }
}

}  // namespace

std::optional<FileAssociation> fileAssociation(std::string_view extension, std::string_view typeName) {
  if (extension.starts_with('.')) extension.remove_prefix(1);
  const std::string id = typeId(typeName);
  const std::optional<fs::path> home = userFolder(UserFolder::kData);
  if (!acceptableExtension(extension) || id.empty() || !home) return std::nullopt;
  return FileAssociation{"application/x-" + id, *home / "mime/packages" / ("plumet-" + id + ".xml"),
                         *home / "applications" / ("plumet-" + id + ".desktop")};
}

bool associateFileType(std::string_view extension, std::string_view typeName, const fs::path& executable) {
  const std::optional<FileAssociation> association = fileAssociation(extension, typeName);
  if (!association) return false;
  if (extension.starts_with('.')) extension.remove_prefix(1);
  const std::string mime =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
      "  <mime-type type=\"" +
      association->mimeType +
      "\">\n"
      "    <comment>" +
      xmlEscaped(typeName) +
      "</comment>\n"
      "    <glob pattern=\"*." +
      xmlEscaped(extension) + "\" weight=\"" + std::to_string(kGlobWeight) +
      "\"/>\n"
      "  </mime-type>\n"
      "</mime-info>\n";
  const std::string entry =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=" +
      entryValue(typeName) +
      "\n"
      "Exec=" +
      execWord(executable) +
      " %f\n"
      "Icon=application-x-executable\n"
      "MimeType=" +
      association->mimeType +
      ";\n"
      "NoDisplay=true\n";
  if (!writeWhole(association->mimePackage, mime) || !writeWhole(association->desktopEntry, entry)) return false;
  refresh("update-mime-database", association->mimePackage.parent_path().parent_path());
  refresh("update-desktop-database", association->desktopEntry.parent_path());
  return true;
}

}  // namespace plumet::platform
