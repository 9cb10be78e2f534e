// Reading compiled units from memory or a file into their section list.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "script/unit/bytes.h"
#include "script/unit/unit_format.h"

namespace plumet::script {

struct UnitSection {
  uint8_t kind;  // the low byte of the tag word
  uint32_t offset;
  uint32_t size;
};

// Sections refer into one copy of the image (from the magic on): entries may
// overlap, and copying each would let a small image claim a huge amount.
struct Unit {
  ByteBuffer image;
  std::vector<UnitSection> sections;

  std::span<const uint8_t> bytes(const UnitSection& section) const {
    return std::span<const uint8_t>(image).subspan(section.offset, section.size);
  }
  // The first section of a kind; empty when there is none.
  std::span<const uint8_t> section(SectionKind kind) const;
};

// nullopt for an image that is not a unit: wrong magic, too short, an
// unterminated "#" first line, a section outside the image, no end mark.
std::optional<Unit> readUnit(std::span<const uint8_t> bytes);
std::optional<Unit> readUnitFile(const std::filesystem::path& path);

}  // namespace plumet::script
