// Small in-test writer of archive bytes, for the cases an honest writer would
// never produce (lying sizes, bad names, broken trailers), and a temporary
// folder per test.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "package/stream.h"
#include "support/files.h"
#include "support/scoped.h"

namespace plumet::package::archive_testing {

using Bytes = std::vector<uint8_t>;

inline Bytes bytesOf(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

inline Bytes u32Bytes(uint32_t value) {
  Bytes out;
  appendU32(out, value);
  return out;
}

inline Bytes nameBytes(std::string_view name) {
  Bytes out;
  appendArchiveString(out, name);
  return out;
}

inline Bytes zlibStream(const Bytes& content, int level = Z_BEST_COMPRESSION) {
  uLongf length = compressBound(static_cast<uLong>(content.size()));
  Bytes out(length);
  compress2(out.data(), &length, content.data(), static_cast<uLong>(content.size()), level);
  out.resize(length);
  return out;
}

inline uint32_t crcOf(const Bytes& content) {
  return static_cast<uint32_t>(crc32(0, content.data(), static_cast<uInt>(content.size())));
}

// An entry whose size field and data are given as they are, honest or not.
inline Bytes rawEntry(uint32_t kind, std::string_view name, uint32_t size, const Bytes& data) {
  return concat({u32Bytes(kind), nameBytes(name), u32Bytes(size), data});
}

inline Bytes fileData(const Bytes& content, int level = Z_BEST_COMPRESSION) {
  return concat({zlibStream(content, level), u32Bytes(crcOf(content))});
}

inline Bytes fileEntry(std::string_view name, const Bytes& content, int level = Z_BEST_COMPRESSION) {
  const Bytes data = fileData(content, level);
  return rawEntry(0, name, static_cast<uint32_t>(data.size()), data);
}

inline Bytes fileEntry(std::string_view name, std::string_view content) {
  return fileEntry(name, bytesOf(content));
}

inline Bytes folderEntry(std::string_view name, std::initializer_list<Bytes> children) {
  const Bytes content = concat(children);
  return rawEntry(1, name, static_cast<uint32_t>(content.size()), content);
}

struct ArchiveHeader {
  std::string magic = std::string("MVA\0", 4);
  uint32_t version = 1;
  std::string topFolder = "Application";
};

inline Bytes archiveBytes(const Bytes& content, const ArchiveHeader& header = {}) {
  return concat({bytesOf(header.magic), u32Bytes(header.version), nameBytes(header.topFolder),
                 u32Bytes(static_cast<uint32_t>(content.size())), content});
}

// Prefix bytes standing in for the executable image, the archive, and the
// trailer (length, flag).
inline Bytes projectorBytes(const Bytes& archive, uint32_t flag = 1, size_t prefixSize = 32) {
  Bytes prefix(prefixSize, 0xCC);
  return concat({prefix, archive, u32Bytes(static_cast<uint32_t>(archive.size())), u32Bytes(flag)});
}

inline Bytes projectorWithContent(std::initializer_list<Bytes> entries) {
  return projectorBytes(archiveBytes(concat(entries)));
}

inline Bytes randomBytes(size_t n, uint32_t seed) {
  std::mt19937 engine(seed);
  Bytes out(n);
  for (auto& byte : out) byte = static_cast<uint8_t>(engine());
  return out;
}

using test::readText;
using test::writeFile;

// A temporary folder that also names a run folder below it.
class TempDir : public test::TempDir {
 public:
  // With the trailing "/" run folders carry.
  std::string runFolder() const { return (path() / "run").string() + "/"; }
};

}  // namespace plumet::package::archive_testing
