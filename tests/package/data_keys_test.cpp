/*
 * Checks that writeDataKeys and readDataKeys round-trip default, empty-password and maximum-length
 * keys, that the defaults hold the expected password and cipher key, and that readDataKeys returns
 * nothing for truncated, extended, bit-flipped or over-long resources.
 */
#include "package/data_keys.h"

#include <gtest/gtest.h>

namespace plumet::package {
namespace {

TEST(DataKeysTest, ReadBackWhatWasWritten) {
  // A password of exactly kMaxDataPasswordBytes, the longest that the reader still accepts.
  DataKeys keys{.password = std::string(kMaxDataPasswordBytes, '\xE9')};
  keys.cipherKey.fill(7);
  for (const DataKeys& written : {DataKeys{}, DataKeys{.password = ""}, keys}) {
    EXPECT_EQ(readDataKeys(writeDataKeys(written)), written);
  }
  const DataKeys defaults;
  EXPECT_EQ(defaults.password, "plumet-data");
  EXPECT_EQ(std::string(defaults.cipherKey.begin(), defaults.cipherKey.end()), "PlumetEmberDataCipherKey");
}

TEST(DataKeysTest, DamagedResourcesAreRefused) {
  const std::vector<uint8_t> good = writeDataKeys({});
  std::vector<std::vector<uint8_t>> damaged = {{}, std::vector<uint8_t>(good.begin(), good.end() - 1)};
  // Each position gets its own copy of good with a single bit flipped.
  for (size_t at : {size_t{0}, size_t{1}, size_t{5}, good.size() - 20, good.size() - 1}) {
    damaged.push_back(good);
    damaged.back()[at] ^= 0x10;
  }
  std::vector<uint8_t> longer = good;
  longer.push_back(0);
  damaged.push_back(longer);
  // A password longer than allowed, even with a matching fingerprint.
  damaged.push_back(writeDataKeys({.password = std::string(kMaxDataPasswordBytes + 1, 'p')}));
  for (const auto& bytes : damaged) EXPECT_FALSE(readDataKeys(bytes)) << bytes.size();
}

}  // namespace
}  // namespace plumet::package
