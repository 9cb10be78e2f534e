#include "platform/user_folders.h"

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/scoped.h"

namespace plumet::platform {
namespace {

namespace fs = std::filesystem;

// Each base folder comes from its variable when that is absolute, else from
// below HOME; an application's folder lies below it under its identity.
TEST(UserFolders, EachBaseFromItsVariableElseBelowHome) {
  test::TempDir home;
  test::ScopedEnv homeVar("HOME", home.path().string());
  const struct {
    UserFolder kind;
    const char* variable;
    const char* belowHome;
  } cases[] = {
      {UserFolder::kConfig, "XDG_CONFIG_HOME", ".config"},
      {UserFolder::kData, "XDG_DATA_HOME", ".local/share"},
      {UserFolder::kCache, "XDG_CACHE_HOME", ".cache"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variable);
    {
      test::ScopedEnv xdg(c.variable, (home / "xdg").string());
      EXPECT_EQ(userFolder(c.kind), home / "xdg");
      EXPECT_EQ(applicationPath(c.kind, "Vendor\\Suite", "App"), home / "xdg/plumet/Vendor/Suite/App");
    }
    test::ScopedEnv relative(c.variable, "relative/dir");
    EXPECT_EQ(userFolder(c.kind), home / c.belowHome);
    EXPECT_EQ(applicationPath(c.kind, "Vendor", "../App"), std::nullopt);
  }
  test::ScopedEnv noHome("HOME", std::nullopt);
  test::ScopedEnv noData("XDG_DATA_HOME", std::nullopt);
  EXPECT_EQ(userFolder(UserFolder::kData), std::nullopt);
}

// The user directories as user-dirs.dirs names them, relative to home or
// absolute; what it leaves out or writes in another form falls back as the
// xdg-user-dir tool does.
TEST(UserFolders, UserDirectoriesFromTheirListElseTheToolsDefaults) {
  test::TempDir home;
  test::ScopedEnv homeVar("HOME", home.path().string());
  test::ScopedEnv config("XDG_CONFIG_HOME", (home / "config").string());
  EXPECT_EQ(userDirectory("DESKTOP"), home / "Desktop");
  fs::create_directories(home / "config");
  test::writeFile(home / "config/user-dirs.dirs",
                  "# written by xdg-user-dirs-update\n"
                  "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                  "XDG_DOCUMENTS_DIR=\"/data/docs\"\n"
                  "XDG_TEMPLATES_DIR=\"$HOME\"\n"
                  "XDG_MUSIC_DIR=\"relative/music\"\n"
                  "XDG_VIDEOS_DIR=\"$HOME/unterminated\n");
  const struct {
    const char* name;
    fs::path expected;
  } cases[] = {
      {"DESKTOP", home / "Schreibtisch"},
      {"DOCUMENTS", "/data/docs"},
      {"TEMPLATES", home.path()},
      {"MUSIC", home.path()},
      {"VIDEOS", home.path()},
      {"PICTURES", home.path()},
  };
  for (const auto& c : cases) EXPECT_EQ(userDirectory(c.name), c.expected) << c.name;
  test::ScopedEnv noHome("HOME", std::nullopt);
  EXPECT_EQ(userDirectory("DESKTOP"), std::nullopt);
}

}  // namespace
}  // namespace plumet::platform
