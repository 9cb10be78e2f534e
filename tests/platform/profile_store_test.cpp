/*
 * Tests ProfileStore, an INI-style store of string and binary values addressed by section and key,
 * and its static pathFor, which maps a key and profile name to a file below the config folder.
 * Most tests write through one store and read back, sometimes through a second store on the same
 * file. The helpers below inspect the raw file. The tests cover escaping of any byte,
 * case-insensitive names, hex binary values, replacement that leaves no temporary file and gives
 * private permissions, failures that must keep the old file, and tolerance of malformed lines.
 */
#include "platform/profile_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "support/file_size_limit.h"
#include "support/scoped.h"

namespace plumet::platform {
namespace {

namespace fs = std::filesystem;

std::string contentOf(const fs::path& file) {
  // Binary mode keeps \r and \0 exactly as stored, so escaping can be checked byte for byte.
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void writeText(const fs::path& file, std::string_view text) {
  std::ofstream out(file, std::ios::binary);
  out << text;
}

// Lists names in a folder, used to show that no temporary file is left beside the store.
std::vector<std::string> filesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

TEST(ProfileStore, PathForRefusesNamesThatLeaveTheStore) {
  test::TempDir home;
  test::ScopedEnv xdg("XDG_CONFIG_HOME", home.path().string());
  const fs::path base = home.path() / "plumet";
  struct Case {
    const char* key;
    const char* profile;
    std::optional<fs::path> expected;
  };
  // Backslash and slash both separate parts, and the profile gets .ini appended. Every part must
  // be non-empty and neither . nor .., with no leading, trailing or doubled separator. "..." is an
  // ordinary name and gives ....ini.
  const Case cases[] = {
      {"Vendor", "App", base / "Vendor" / "App.ini"},
      {"Vendor\\Sub", "App", base / "Vendor" / "Sub" / "App.ini"},
      {"Vendor/Sub", "Dir\\App", base / "Vendor" / "Sub" / "Dir" / "App.ini"},
      {"Vendor", "...", base / "Vendor" / "....ini"},
      {"..", "App", std::nullopt},
      {"Vendor", "..", std::nullopt},
      {"Vendor\\..\\..", "App", std::nullopt},
      {"Vendor", "..\\..\\x", std::nullopt},
      {".", "App", std::nullopt},
      {"Vendor", ".", std::nullopt},
      {"", "App", std::nullopt},
      {"Vendor", "", std::nullopt},
      {"\\Vendor", "App", std::nullopt},
      {"/etc", "App", std::nullopt},
      {"Vendor\\", "App", std::nullopt},
      {"Vendor\\\\Sub", "App", std::nullopt},
      {"Vendor", "App/", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " | " + c.profile);
    EXPECT_EQ(ProfileStore::pathFor(c.key, c.profile), c.expected);
  }
  // The explicit length 7 keeps the embedded NUL that a C string would cut off, and such a key is
  // refused.
  EXPECT_EQ(ProfileStore::pathFor(std::string_view("Ven\0dor", 7), "App"), std::nullopt);
}

// XDG_CONFIG_HOME is used only when it is an absolute path. Unset, empty or relative values fall
// back to HOME/.config.
TEST(ProfileStore, PathForHonoursXdgConfigHomeElseHomeConfig) {
  test::TempDir home;
  {
    test::ScopedEnv xdg("XDG_CONFIG_HOME", home.path().string());
    EXPECT_EQ(ProfileStore::pathFor("K", "P"), home.path() / "plumet" / "K" / "P.ini");
  }
  test::ScopedEnv homeVar("HOME", home.path().string());
  for (std::optional<std::string> xdg :
       {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>("relative/dir")}) {
    SCOPED_TRACE(xdg.value_or("(unset)"));
    test::ScopedEnv scoped("XDG_CONFIG_HOME", xdg);
    EXPECT_EQ(ProfileStore::pathFor("K", "P"), home.path() / ".config" / "plumet" / "K" / "P.ini");
  }
}

TEST(ProfileStore, StringsSurviveWhateverTheyHold) {
  test::TempDir dir;
  // The two folders above app.ini do not exist yet, so the first write must create them.
  ProfileStore store(dir.path() / "a" / "b" / "app.ini");
  struct Case {
    std::string section, key, value;
  };
  // The values hold newlines, =, brackets, comment marks, backslashes, empty strings, padding and
  // embedded NULs, and each must be escaped on write and restored exactly.
  const Case cases[] = {
      {"Settings", "plain", "value"},
      {"Settings", "newlines", "line 1\nline 2\r\nline 3\r"},
      {"Settings", "k=ey", "a=b=c"},
      {"Sec]tion", "[key]", "[value]"},
      {"[Section]", ";comment", "#x"},
      {"Back\\slash", "back\\slash", "C:\\path\\"},
      {"Settings", "empty", ""},
      {"Settings", "", "empty key"},
      {"Settings", "spaces ", " padded "},
      {"Zero", std::string("z\0ro", 4), std::string("a\0b", 3)},
      {"Ünïcödé", "ключ", "значение \xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) ASSERT_TRUE(store.writeString(c.section, c.key, c.value)) << c.key;
  // A second store on the same file shows the values come from disk and not from state held by the
  // writer.
  const ProfileStore reopened(store.file());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(reopened.readString(c.section, c.key), c.value);
  }
  EXPECT_EQ(reopened.readString("Settings", "missing"), std::nullopt);
  EXPECT_EQ(reopened.readString("Missing", "plain"), std::nullopt);
  // A key written in one section is not seen from another.
  EXPECT_EQ(reopened.readString("Zero", "plain"), std::nullopt);
}

// Lookups ignore case. A rewrite keeps the section name as first written but replaces the key
// line, so Options becomes options. A new key goes at the end of its own section, before the next
// section.
TEST(ProfileStore, NamesAreCaseInsensitiveAndWritesReplace) {
  test::TempDir dir;
  ProfileStore store(dir.path() / "app.ini");
  ASSERT_TRUE(store.writeString("Settings", "Options", "1"));
  ASSERT_TRUE(store.writeString("Other", "x", "y"));
  ASSERT_TRUE(store.writeString("SETTINGS", "options", "2"));
  ASSERT_TRUE(store.writeString("settings", "crc", "3"));
  EXPECT_EQ(store.readString("sEttings", "OPTIONS"), "2");
  EXPECT_EQ(store.readString("Settings", "CRC"), "3");
  // One entry per key, new keys in their own section.
  EXPECT_EQ(contentOf(store.file()), "[Settings]\noptions=2\ncrc=3\n[Other]\nx=y\n");
}

// Each byte is written as two lowercase hex digits; for example, '\n' and '=' give 0a3d at the
// end. An empty vector reads back as an empty vector, not as nothing.
TEST(ProfileStore, BinaryValuesAreLowercaseHex) {
  test::TempDir dir;
  ProfileStore store(dir.path() / "app.ini");
  const std::vector<uint8_t> bytes{0x00, 0xAB, 0x10, 0xFF, '\n', '='};
  ASSERT_TRUE(store.writeBinary("Settings", "crc", bytes));
  ASSERT_TRUE(store.writeBinary("Settings", "none", {}));
  EXPECT_EQ(store.readBinary("Settings", "crc"), bytes);
  EXPECT_EQ(store.readBinary("Settings", "none"), std::vector<uint8_t>{});
  EXPECT_EQ(store.readString("Settings", "crc"), "00ab10ff0a3d");

  struct Case {
    const char* text;
    std::optional<std::vector<uint8_t>> expected;
  };
  // Reading accepts either case but refuses an odd number of digits, a non-hex digit, a 0x prefix
  // and spaces.
  const Case cases[] = {
      {"0A0b", std::vector<uint8_t>{0x0A, 0x0B}},
      {"abc", std::nullopt},
      {"zz", std::nullopt},
      {"0x10", std::nullopt},
      {"12 34", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(store.writeString("Settings", "hex", c.text));
    EXPECT_EQ(store.readBinary("Settings", "hex"), c.expected);
  }
}

TEST(ProfileStore, WriteReplacesAtomicallyAndPrivately) {
  test::TempDir dir;
  const fs::path folder = dir.path() / "new" / "folders";
  ProfileStore store(folder / "app.ini");
  ASSERT_TRUE(store.writeString("S", "k", "v"));
  ASSERT_TRUE(store.writeString("S", "k", "w"));
  // After two writes only app.ini is in the folder, so no temporary file used for the replacement
  // remains.
  EXPECT_EQ(filesIn(folder), std::vector<std::string>{"app.ini"});
  struct stat info;
  ASSERT_EQ(stat(folder.c_str(), &info), 0);
  // Folders the store creates get mode 0700, and the file has no group or other permission bits.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(store.file().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 077, 0u);
}

TEST(ProfileStore, FailedWriteLeavesTheOldFileWhole) {
  test::TempDir dir;
  ProfileStore store(dir.path() / "app.ini");
  ASSERT_TRUE(store.writeString("S", "k", "old"));
  const std::string before = contentOf(store.file());
  {
    // A size limit only 8 bytes above the current file makes the 4096-byte write fail partway. The
    // old content must stay, with no partial file beside it.
    test::ScopedFileSizeLimit limit(before.size() + 8);
    EXPECT_FALSE(store.writeString("S", "k", std::string(4096, 'n')));
  }
  EXPECT_EQ(contentOf(store.file()), before);
  EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"app.ini"});

  // A folder in the way of the store's folder.
  ProfileStore blocked(dir.path() / "app.ini" / "sub" / "x.ini");
  // The path runs through app.ini as if it were a folder, so creating the folders fails, and
  // app.ini must not change.
  EXPECT_FALSE(blocked.writeString("S", "k", "v"));
  EXPECT_EQ(contentOf(store.file()), before);
}

TEST(ProfileStore, UnreadableFileIsNeverReplaced) {
  if (geteuid() == 0) GTEST_SKIP() << "file permissions do not bind root";
  test::TempDir dir;
  ProfileStore store(dir.path() / "app.ini");
  ASSERT_TRUE(store.writeString("S", "k", "old"));
  const std::string before = contentOf(store.file());
  // Its other values would be lost.
  ASSERT_EQ(chmod(store.file().c_str(), 0), 0);
  // The write fails rather than replace the file with only the new key. The read that follows
  // treats the unreadable file as empty.
  EXPECT_FALSE(store.writeString("S", "other", "x"));
  EXPECT_EQ(store.readString("S", "k"), std::nullopt);
  // Restores read permission so the content comparison can read the file.
  chmod(store.file().c_str(), 0600);
  EXPECT_EQ(contentOf(store.file()), before);
}

// Reading skips lines before any section, comment lines, lines without =, and values with a bad
// escape or a trailing backslash. A header with a bad escape or no closing bracket hides the lines
// after it until the next good header. A repeated [Settings] is searched as well, and CRLF reads
// the same as LF.
TEST(ProfileStore, MalformedLinesAreIgnoredAndKept) {
  test::TempDir dir;
  ProfileStore store(dir.path() / "app.ini");
  writeText(store.file(),
            "stray=before any section\r\n"
            "[Settings]\r\n"
            "; a comment=not a value\r\n"
            "no equals sign\r\n"
            "bad=escape \\q\r\n"
            "dangling=\\\r\n"
            "good=yes\r\n"
            "[Broken\\q]\n"
            "good=hidden by the broken header\n"
            "[unterminated\n"
            "also=hidden\n"
            "[Settings]\n"
            "later=found\n");
  EXPECT_EQ(store.readString("Settings", "good"), "yes");
  EXPECT_EQ(store.readString("Settings", "later"), "found");
  for (const char* key : {"stray", "; a comment", "bad", "dangling", "also"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(store.readString("Settings", key), std::nullopt);
  }
  ASSERT_TRUE(store.writeString("Settings", "added", "1"));
  EXPECT_EQ(store.readString("Settings", "added"), "1");
  EXPECT_EQ(store.readString("Settings", "good"), "yes");
  // Lines the reader does not understand are carried over untouched.
  EXPECT_NE(contentOf(store.file()).find("no equals sign\n"), std::string::npos);
  EXPECT_NE(contentOf(store.file()).find("[Broken\\q]\n"), std::string::npos);
}

TEST(ProfileStore, MissingOrUnreadableFileReadsAsEmpty) {
  test::TempDir dir;
  EXPECT_EQ(ProfileStore(dir.path() / "absent.ini").readString("S", "k"), std::nullopt);
  // A path that is a folder reads as empty, and writing to it fails.
  EXPECT_EQ(ProfileStore(dir.path()).readBinary("S", "k"), std::nullopt);
  EXPECT_FALSE(ProfileStore(dir.path()).writeString("S", "k", "v"));
}

}  // namespace
}  // namespace plumet::platform
