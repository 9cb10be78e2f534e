#include "package/identity.h"

#include <gtest/gtest.h>

namespace plumet::package {
namespace {

TEST(Identity, ReadsWhatWasWritten) {
  const auto resource = writeIdentity("Acme Games", "Puzzle \xc3\xa9");
  const auto identity = readIdentity(resource, "projector");
  ASSERT_TRUE(identity);
  EXPECT_EQ(identity->registryKey, "Acme Games");
  EXPECT_EQ(identity->profileName, "Puzzle \xc3\xa9");
  // UTF-16 text with its zero, then the 32-byte tail.
  EXPECT_EQ(resource.size(), (std::string_view("Acme Games/Puzzle e").size() + 1) * 2 + 32);
  EXPECT_EQ(resource[0], 'A');
  EXPECT_EQ(resource[1], 0);
}

TEST(Identity, WithoutSlashTheProfileIsTheExecutableName) {
  const auto identity = readIdentity(writeIdentity("Acme", ""), "game");
  ASSERT_TRUE(identity);
  EXPECT_EQ(identity->registryKey, "Acme");
  EXPECT_EQ(identity->profileName, "game");
  // Only the first "/" splits.
  const auto nested = readIdentity(writeIdentity("Acme", "a/b"), "game");
  EXPECT_EQ(nested->registryKey, "Acme");
  EXPECT_EQ(nested->profileName, "a/b");
}

TEST(Identity, RejectsShortOrDamagedResources) {
  auto resource = writeIdentity("Acme", "Game");
  for (size_t i : {size_t{0}, size_t{5}, resource.size() - 20, resource.size() - 1}) {
    auto damaged = resource;
    damaged[i] ^= 1;
    EXPECT_FALSE(readIdentity(damaged, "x")) << "byte " << i;
  }
  EXPECT_FALSE(readIdentity(std::vector<uint8_t>(32, 0), "x"));
  EXPECT_FALSE(readIdentity({}, "x"));
  // The 16 bytes before the digest are not checked by anything but the digest.
  EXPECT_TRUE(readIdentity(resource, "x"));
}

}  // namespace
}  // namespace plumet::package
