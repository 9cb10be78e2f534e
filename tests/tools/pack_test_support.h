// Test helpers for plumet-pack: the shared folder, file and process
// helpers, and generated content.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/files.h"
#include "support/process.h"
#include "support/scoped.h"

namespace plumet::pack::testing {

using Bytes = std::vector<uint8_t>;

using TempFolder = test::TempDir;
using test::ProcessResult;
using test::readFile;
using test::readText;
using test::runProcess;
using test::writeFile;

// Not compressible, so the archive writer goes through several chunks.
inline Bytes noise(size_t n, uint32_t seed) {
  Bytes bytes(n);
  for (uint8_t& byte : bytes) {
    seed = seed * 1664525u + 1013904223u;
    byte = static_cast<uint8_t>(seed >> 24);
  }
  return bytes;
}

}  // namespace plumet::pack::testing
