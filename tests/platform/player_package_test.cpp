/*
 * Tests unpackPlayerPackage, which takes a gzipped tar and a destination folder and returns the
 * path of the unpacked installation, or an empty result when it refuses. Each test builds its
 * archive with test::makeTarGz from a short script of add(...) calls, then checks both the result
 * and what is left on disk.
 */
#include "platform/player_package.h"

#include <gtest/gtest.h>

#include <string>

#include "support/files.h"
#include "support/scoped.h"
#include "support/tar_archive.h"

namespace plumet::platform {
namespace {

namespace fs = std::filesystem;

TEST(PlayerPackage, UnpacksIntoAFolderOfItsOwn) {
  test::TempDir dir;
  test::makeTarGz(dir / "player.tar.gz", "add('ruffle/ruffle.js', b'js')\nadd('ruffle/core.wasm', b'wasm')");
  const auto installation = unpackPlayerPackage(dir / "player.tar.gz", dir.path());
  ASSERT_TRUE(installation);
  EXPECT_EQ(installation->filename(), "ruffle");
  EXPECT_EQ(test::readText(*installation / "ruffle.js"), "js");
  // The installation is two levels below the destination, so a folder of its own lies between the
  // destination and the archive's top folder.
  EXPECT_EQ(installation->parent_path().parent_path(), dir.path());
}

// Each case leaves the folder a different way: a .. component, an absolute name, a symlink entry
// followed by a file written through it, or a hard link whose target is outside.
TEST(PlayerPackage, EntriesThatWouldLeaveTheFolderAreRefused) {
  const std::pair<const char*, std::string> cases[] = {
      {"parent", "add('../escaped')"},
      {"absolute", "add('/tmp/plumet-escaped-absolute')"},
      {"through a link", "add('out', kind=tarfile.SYMTYPE, link='..')\nadd('out/escaped')"},
      {"hard link out", "add('inside', kind=tarfile.LNKTYPE, link='../outside')"},
  };
  for (const auto& [name, members] : cases) {
    SCOPED_TRACE(name);
    test::TempDir dir;
    fs::create_directories(dir / "run");
    // A real file beside run gives the hard-link case a target to reach.
    test::writeFile(dir / "outside", "secret");
    test::makeTarGz(dir / "player.tar.gz", members);
    EXPECT_FALSE(unpackPlayerPackage(dir / "player.tar.gz", dir / "run"));
    EXPECT_FALSE(fs::exists(dir / "escaped"));
    EXPECT_FALSE(fs::exists("/tmp/plumet-escaped-absolute"));
    // Run must end empty, so entries extracted before the bad one is found must be removed as
    // well.
    EXPECT_TRUE(fs::is_empty(dir / "run")) << "nothing is left behind";
  }
}

TEST(PlayerPackage, WhatIsNoArchiveIsRefused) {
  test::TempDir dir;
  test::writeFile(dir / "player.zip", "not an archive at all");
  // A file whose content is not a tar.gz is refused, and so is a path that does not exist.
  EXPECT_FALSE(unpackPlayerPackage(dir / "player.zip", dir.path()));
  EXPECT_FALSE(unpackPlayerPackage(dir / "missing.zip", dir.path()));
}

}  // namespace
}  // namespace plumet::platform
