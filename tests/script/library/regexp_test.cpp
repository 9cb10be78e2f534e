// Regular-expression constants as the loader reads them from a unit.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "script/compiler/compiler.h"
#include "script/library/script_runner.h"
#include "script/runtime/engine.h"
#include "support/script_engine.h"

namespace plumet::script {
namespace {

using test::compiled;

// The constant of "/(/": kind 11, flags 0, a byte length of 2, "(" in UTF-16LE.
constexpr uint8_t kBadPatternConstant[] = {11, 0, 0, 0, 0, 2, '(', 0};

size_t constantAt(const ByteBuffer& image) {
  const auto at =
      std::search(image.begin(), image.end(), std::begin(kBadPatternConstant), std::end(kBadPatternConstant));
  EXPECT_NE(at, image.end());
  return static_cast<size_t>(at - image.begin());
}

TEST(RegExpConstant, PatternThatDoesNotCompileLoadsAsNullWithOneTraceLine) {
  test::TracedEngine traced;
  auto& engine = traced.engine;
  const auto& lines = traced.lines;
  ASSERT_TRUE(runCompiledImage(*engine, compiled("r = /(/; trace(r == null);")));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("RegExp runtime error: ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1], "true");
}

// Nesting beyond the library's limit gives its longest message, which the
// line is cut to fit.
TEST(RegExpConstant, LongLibraryMessageIsCutToTheLine) {
  const std::string pattern = std::string(500, '(') + "a" + std::string(500, ')');
  test::TracedEngine traced;
  auto& engine = traced.engine;
  const auto& lines = traced.lines;
  ASSERT_TRUE(runCompiledImage(*engine, compiled("r = /" + pattern + "/;")));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].size(), 255u);
  EXPECT_EQ(lines[0].rfind("RegExp runtime error: The complexity", 0), 0u) << lines[0];
}

// A length running past the section fails the load before any pattern is
// handed to the library.
TEST(RegExpConstant, TruncatedPatternFailsTheLoadWithoutCompiling) {
  ByteBuffer image = compiled("r = /(/;");
  const size_t at = constantAt(image);
  std::fill_n(image.begin() + static_cast<ptrdiff_t>(at) + 2, 4, 0x7F);
  test::TracedEngine traced;
  auto& engine = traced.engine;
  const auto& lines = traced.lines;
  EXPECT_FALSE(runCompiledImage(*engine, image));
  EXPECT_EQ(engineMessage(*engine), "Runtime error: malformed compiled script: truncated constant");
  EXPECT_TRUE(lines.empty()) << lines.front();
}

// Flag bits beyond global, ignore-case and multi-line are dropped.
TEST(RegExpConstant, UnknownFlagBitsAreDropped) {
  ByteBuffer image = compiled("r = /(/; trace(r);");
  const size_t at = constantAt(image);
  image[at + 1] = 0xFB;  // every bit but multi-line
  image[at + 6] = 'a';
  test::TracedEngine traced;
  auto& engine = traced.engine;
  const auto& lines = traced.lines;
  ASSERT_TRUE(runCompiledImage(*engine, image));
  EXPECT_EQ(lines, std::vector<std::string>{"/a/gi"});
}

}  // namespace
}  // namespace plumet::script
