// The recorded identify blocks of tests/fixtures/identify.
#pragma once

#include <algorithm>
#include <string>

#include "platform/disk_identity.h"
#include "support/files.h"

namespace plumet::test {

// At most the block's size is copied, so a longer file is truncated, a shorter one leaves the rest
// zero, and a missing file gives an all-zero block.
inline platform::IdentifyBlock identifyFixture(const std::string& name) {
  const std::vector<uint8_t> bytes = readFile(std::string(PLUMET_FIXTURES_DIR) + "/identify/" + name);
  platform::IdentifyBlock block{};
  std::copy_n(bytes.begin(), std::min(bytes.size(), block.size()), block.begin());
  return block;
}

}  // namespace plumet::test
