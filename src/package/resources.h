// The resource directory of a projector file: named blocks ("PLUMET",
// "EMBER", "MENUS" types) stored between the executable image and the
// archive, found through a fixed footer right before the archive start (or
// before the 8-byte trailer when there is no archive). Read in place.
//
//   [image][region: u32 table offset, data, entry table][footer][archive][trailer]
//   entry:  u8 type length, type, u8 name length, name, u32 offset, u32 size
//           (offsets from the start of the region)
//   footer: "PLMTRSRC", u32 version 1, u32 entry count, u64 region length
//           (from the first data byte up to the footer)
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace plumet::package {

inline constexpr std::string_view kResourceTypePlumet = "PLUMET";
inline constexpr std::string_view kResourceTypeEmber = "EMBER";
inline constexpr std::string_view kResourceTypeMenus = "MENUS";
// The player package the runtime carries (type PLUMET): a .tar.gz of a
// player installation, served from memory.
inline constexpr std::string_view kResourcePlayer = "PLAYER";

inline constexpr size_t kTrailerSize = 8;
inline constexpr size_t kResourceFooterSize = 24;

struct Resource {
  std::string type;
  std::string name;
  std::vector<uint8_t> data;
};

struct ResourceEntry {
  std::string type;
  std::string name;
  uint64_t offset = 0;  // absolute, in the file or memory image
  uint32_t size = 0;
};

class ResourceDirectory {
 public:
  ResourceDirectory() = default;
  // Reads the directory of a projector file; empty when it has none or it is
  // malformed (every entry must lie inside the resource region).
  static ResourceDirectory readFromFile(const std::filesystem::path& file);
  // A directory over an in-memory projector image (tests, tools).
  static ResourceDirectory readFromImage(std::vector<uint8_t> image);
  // Convenience for tests: a directory holding exactly these resources.
  static ResourceDirectory fromResources(std::span<const Resource> resources);

  // Type and name compared without regard to case; first match wins.
  const ResourceEntry* find(std::string_view type, std::string_view name) const;
  // The bytes of an entry, read in place; nullopt when they cannot be read.
  std::optional<std::vector<uint8_t>> load(const ResourceEntry& entry) const;
  const std::vector<ResourceEntry>& entries() const { return entries_; }
  // Where the executable image ends and the resource region begins; nullopt
  // when the file has no directory.
  std::optional<uint64_t> regionStart() const { return regionStart_; }

 private:
  std::filesystem::path file_;
  std::vector<uint8_t> image_;  // used instead of file_ when not empty
  std::vector<ResourceEntry> entries_;
  std::optional<uint64_t> regionStart_;
};

// The runtime's player package: it is not part of an application.
bool isRuntimePlayer(const ResourceEntry& entry);

// Appends the resource region and its footer (everything between the image
// and the archive) to out. Names longer than 255 bytes are refused (false).
bool appendResourceRegion(std::vector<uint8_t>& out, std::span<const Resource> resources);

// The trailer that ends every projector file: archive length, archive flag.
void appendTrailer(std::vector<uint8_t>& out, uint32_t archiveLength, bool hasArchive);

}  // namespace plumet::package
