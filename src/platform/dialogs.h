// The common dialogs: choosing files to open or a name to save under, and
// choosing a folder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/windows.h"

namespace plumet::platform {

// One entry of a file dialog's type list: "Text files" and {"*.txt", "*.text"}.
struct FileFilter {
  std::string name;
  std::vector<std::string> patterns;
  bool operator==(const FileFilter&) const = default;
};

// The filters of a list written as name, "|", patterns (";" between them),
// "|", and so on; the list ends at its first empty part.
std::vector<FileFilter> parseFileFilters(std::string_view list);

enum class FileDialogKind { kOpen, kSave };

// The save dialog asks before a chosen file is replaced.
inline constexpr uint32_t kOfnOverwritePrompt = 0x2;

struct FileDialog {
  FileDialogKind kind = FileDialogKind::kOpen;
  WindowHandle owner = 0;
  std::vector<FileFilter> filters;
  std::string defaultExtension;  // without the dot; added to a saved name that has none
  std::string fileName;          // offered at first: a file, or a folder ending with "/"
  bool multiSelect = false;
  uint32_t flags = 0;  // kOfn*
  bool operator==(const FileDialog&) const = default;
};

struct FolderDialog {
  WindowHandle owner = 0;
  std::string title;
  std::string folder;  // selected at first
  bool operator==(const FolderDialog&) const = default;
};

}  // namespace plumet::platform
