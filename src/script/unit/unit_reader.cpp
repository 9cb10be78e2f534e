/*
 * Parses a compiled unit image into a section list. readUnit skips an optional "#" first line and
 * checks the magic. It then reads little-endian tag, offset and size words until the end mark, and
 * rejects any section reaching past the image. readUnitFile loads a whole file and hands it to
 * readUnit.
 */
#include "script/unit/unit_reader.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace plumet::script {

std::span<const uint8_t> Unit::section(SectionKind kind) const {
  for (const auto& entry : sections) {
    if (entry.kind == static_cast<uint8_t>(kind)) return bytes(entry);
  }
  return {};
}

std::optional<Unit> readUnit(std::span<const uint8_t> bytes) {
  if (!bytes.empty() && bytes[0] == '#') {
    const auto lineFeed = std::find(bytes.begin(), bytes.end(), uint8_t{'\n'});
    if (lineFeed == bytes.end()) return std::nullopt;
    bytes = bytes.subspan(static_cast<size_t>(lineFeed - bytes.begin()) + 1);
  }
  // At least eight bytes are needed: the magic plus one full tag word.
  if (bytes.size() <= 7 || !std::equal(bytes.begin(), bytes.begin() + 4, kUnitMagic)) return std::nullopt;

  Unit unit;
  ByteReader header(bytes.subspan(4));
  for (;;) {
    const uint32_t tag = header.little32();
    if (!header.ok()) return std::nullopt;  // the image ended before the end mark
    if (tag == kSectionEndMark) break;
    const uint32_t offset = header.little32();
    const uint32_t size = header.little32();
    // Widening to 64 bits keeps the sum from wrapping. In 32 bits, offset 0xFFFFFFF0 plus size
    // 0x20 would wrap to 0x10.
    if (!header.ok() || uint64_t{offset} + size > bytes.size()) return std::nullopt;
    unit.sections.push_back(UnitSection{static_cast<uint8_t>(tag), offset, size});
  }
  // Offsets count from the magic, so the copy starts there too.
  unit.image.assign(bytes.begin(), bytes.end());
  return unit;
}

std::optional<Unit> readUnitFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  ByteBuffer bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  if (file.bad()) return std::nullopt;
  return readUnit(bytes);
}

}  // namespace plumet::script
