#include "platform/dialogs.h"

#include <gtest/gtest.h>

namespace plumet::platform {
namespace {

// Bars stand for the NULs of the list they replace: pairs of name and
// patterns, ended by the first empty part.
TEST(FileFilters, PairsOfNameAndPatternsUpToTheFirstEmptyPart) {
  const struct {
    const char* list;
    std::vector<FileFilter> filters;
  } cases[] = {
      {"", {}},
      {"Text|*.txt|", {{"Text", {"*.txt"}}}},
      {"Text|*.txt", {{"Text", {"*.txt"}}}},
      {"Images|*.png; *.JPG;;|All|*.*|", {{"Images", {"*.png", "*.JPG"}}, {"All", {"*.*"}}}},
      {"Text|*.txt||Hidden|*.x|", {{"Text", {"*.txt"}}}},
      {"Nameless pattern|", {}},
      {"|*.txt|", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parseFileFilters(c.list), c.filters) << c.list;
}

}  // namespace
}  // namespace plumet::platform
