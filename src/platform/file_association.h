// Opening a file type with a program, the freedesktop way: a MIME type that
// claims the extension and a desktop entry that opens that type, both under
// $XDG_DATA_HOME (default ~/.local/share), then the desktop's databases
// refreshed where their tools exist.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace plumet::platform {

struct FileAssociation {
  std::string mimeType;                // "application/x-<type>"
  std::filesystem::path mimePackage;   // <data home>/mime/packages/plumet-<type>.xml
  std::filesystem::path desktopEntry;  // <data home>/applications/plumet-<type>.desktop
};

// What associating `extension` ("txt" or ".txt") with `typeName` writes;
// nullopt for an extension that is empty or holds "/", a glob character or a
// control character, for a type name without a letter or digit, or without a
// data home.
std::optional<FileAssociation> fileAssociation(std::string_view extension, std::string_view typeName);

// Writes the MIME type and the desktop entry, each replacing its file whole,
// and starts update-mime-database and update-desktop-database when $PATH has
// them.
// The type claims the extension ahead of other types, as a file type's own
// program is made its default. False when a file could not be written.
bool associateFileType(std::string_view extension, std::string_view typeName, const std::filesystem::path& executable);

}  // namespace plumet::platform
