// project.ini: the settings, movie record and identity of a project, written
// as "key = value" lines. See docs/project-file.md for the format.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "package/data_keys.h"
#include "package/settings.h"

namespace plumet::pack {

struct ProjectFile {
  package::Settings settings;
  package::MovieRecord movie;
  std::string registryKey;
  std::string profileName;         // empty: the runtime uses the executable's name
  std::string flashPlayerPackage;  // archive entry name; empty: none
  std::string aboutBitmap;         // path relative to the project folder; empty: none
  // nullopt: the runtime's defaults; one key given keeps the other's default.
  std::optional<package::DataKeys> dataKeys;

  // How messages name the file ("proj/project.ini"), and the line of every
  // key given, for faults found after parsing (a file that is not there).
  std::string label;
  std::map<std::string, int, std::less<>> keyLines;

  // "label:LINE: key: " for a key that was given, "label: " otherwise.
  std::string where(std::string_view key) const;
};

// Parses the text of a project file. Throws PackError naming label and line.
ProjectFile parseProjectFile(std::string_view text, std::string label);

}  // namespace plumet::pack
