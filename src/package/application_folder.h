// An unpacked project's Application folder standing in for the appended
// archive, so that a project runs without being packed.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace plumet::package {

// extractAdditionalFile with the folder as the archive: the entry is copied
// to where extraction would put it, under the same rules (names matched
// without case, first in name order; "/" and "\"; "." and ".." find nothing;
// a file met before the path ends is the result; a file already there is
// kept). Folder paths end with "/"; "" when the entry cannot be had. A
// missing folder is an empty archive.
std::string copyAdditionalFile(const std::filesystem::path& applicationFolder, std::string_view entryPath,
                               const std::string& runFolder);

}  // namespace plumet::package
