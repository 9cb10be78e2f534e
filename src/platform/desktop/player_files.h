// Where the player's own files (ruffle.js, its core scripts and wasm) come
// from: a player installation folder, or a player package held in memory.
// Files are looked up by their name relative to the installation.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plumet::platform::desktop {

// A file's bytes, shared and never changed once read.
using FileData = std::shared_ptr<const std::string>;

// A relative name that cannot leave the folder it is looked up in: not
// empty, not absolute, no empty, "." or ".." component, no NUL.
bool isConfinedName(std::string_view name);

// The regular file `name` inside `folder`, read whole; null when the name is
// refused, the file is missing, or it resolves (through links) outside the
// folder.
FileData readConfinedFile(const std::filesystem::path& folder, std::string_view name);

class PlayerFiles {
 public:
  virtual ~PlayerFiles() = default;
  // null when there is no such file (or the name is refused).
  virtual FileData read(std::string_view name) const = 0;

  // An installed player: a folder holding ruffle.js.
  static std::shared_ptr<const PlayerFiles> fromFolder(std::filesystem::path folder);
  // A player package (.tar.gz or .zip, its files under one top folder);
  // unpacked in memory, never on disk, beginning at once.
  // The bytes are shared with whoever read them, not copied.
  static std::shared_ptr<const PlayerFiles> fromPackage(std::shared_ptr<const std::vector<uint8_t>> package);
};

}  // namespace plumet::platform::desktop
