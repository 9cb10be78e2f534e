#include "platform/user_folders.h"

#include <gtest/gtest.h>

#include "support/scoped.h"

namespace plumet::platform {
namespace {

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

}  // namespace
}  // namespace plumet::platform
