#include "platform/player_package.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/files.h"
#include "support/scoped.h"

namespace plumet::platform {
namespace {

namespace fs = std::filesystem;

// Builds a .tar.gz whose members are given as python tarfile statements.
void makeArchive(const fs::path& archive, const std::string& members) {
  const std::string program =
      "import io, sys, tarfile\n"
      "t = tarfile.open(sys.argv[1], 'w:gz')\n"
      "def add(name, data=b'x', kind=tarfile.REGTYPE, link=''):\n"
      "    info = tarfile.TarInfo(name); info.type = kind; info.linkname = link; info.size = len(data) if kind == "
      "tarfile.REGTYPE else 0\n"
      "    t.addfile(info, io.BytesIO(data) if kind == tarfile.REGTYPE else None)\n" +
      members + "\nt.close()\n";
  test::writeFile(archive.string() + ".py", program);
  ASSERT_EQ(std::system(("python3 '" + archive.string() + ".py' '" + archive.string() + "'").c_str()), 0);
}

TEST(PlayerPackage, UnpacksIntoAFolderOfItsOwn) {
  test::TempDir dir;
  makeArchive(dir / "player.tar.gz", "add('ruffle/ruffle.js', b'js')\nadd('ruffle/core.wasm', b'wasm')");
  const auto installation = unpackPlayerPackage(dir / "player.tar.gz", dir.path());
  ASSERT_TRUE(installation);
  EXPECT_EQ(installation->filename(), "ruffle");
  EXPECT_EQ(test::readText(*installation / "ruffle.js"), "js");
  EXPECT_EQ(installation->parent_path().parent_path(), dir.path());
}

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
    test::writeFile(dir / "outside", "secret");
    makeArchive(dir / "player.tar.gz", members);
    EXPECT_FALSE(unpackPlayerPackage(dir / "player.tar.gz", dir / "run"));
    EXPECT_FALSE(fs::exists(dir / "escaped"));
    EXPECT_FALSE(fs::exists("/tmp/plumet-escaped-absolute"));
    EXPECT_TRUE(fs::is_empty(dir / "run")) << "nothing is left behind";
  }
}

TEST(PlayerPackage, WhatIsNoArchiveIsRefused) {
  test::TempDir dir;
  test::writeFile(dir / "player.zip", "not an archive at all");
  EXPECT_FALSE(unpackPlayerPackage(dir / "player.zip", dir.path()));
  EXPECT_FALSE(unpackPlayerPackage(dir / "missing.zip", dir.path()));
}

}  // namespace
}  // namespace plumet::platform
