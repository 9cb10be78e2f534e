// Menu descriptions as plumet-pack reads them; what they build is checked
// where the projector loads them.
#include <gtest/gtest.h>

#include <string>

#include "pack/pack_error.h"
#include "pack/project_menus.h"

namespace plumet::pack {
namespace {

// Returns the PackError message, or "no error" when compileMenu accepts the text, so accepted and
// rejected descriptions share one table.
std::string errorOf(const std::string& description) {
  try {
    // The compiled menu is discarded; the path only supplies the "menus/main.menu:LINE:" prefix
    // that every expected message starts with.
    compileMenu(description, "menus/main.menu");
  } catch (const PackError& error) {
    return error.what();
  }
  return "no error";
}

TEST(PackMenus, MistakesAreNamedWithTheirLine) {
  const struct {
    const char* description;
    const char* error;
  } cases[] = {
      {"item open \"Open\"\n# a comment\n\nseparator\n", "no error"},
      {"item open \"Open\" icon=\"icons/open file.ico\" checked grayed disabled default\n", "no error"},
      {"item open\n", "menus/main.menu:1: an item takes a name and a caption: item open \"&Open\""},
      {"item open \"Open\" bold\n",
       "menus/main.menu:1: unknown item option \"bold\" (checked, grayed, disabled, default, icon=\"PATH\")"},
      {"\nitem open \"Open\n", "menus/main.menu:2: a quoted text does not end"},
      {"item open \"a\\qb\"\n", "menus/main.menu:1: unknown escape \\q (use \\t, \\\" or \\\\)"},
      {"popup \"&File\"\n  item open \"Open\"\n", "menus/main.menu:1: the popup has no \"end\""},
      {"item open \"Open\"\nend\n", "menus/main.menu:2: \"end\" without a popup"},
      {"separator now\n", "menus/main.menu:1: a separator takes nothing more"},
      {"menu \"x\"\n", "menus/main.menu:1: unknown line \"menu\" (item, separator, popup or end)"},
  };
  // The description is streamed so a failure shows which case broke.
  for (const auto& c : cases) EXPECT_EQ(errorOf(c.description), c.error) << c.description;
}

}  // namespace
}  // namespace plumet::pack
