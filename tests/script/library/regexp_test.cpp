// Regular-expression constants as the loader reads them from a unit.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "script/compiler/compiler.h"
#include "script/runtime/engine.h"
#include "script/runtime/script_runner.h"

namespace plumet::script {
namespace {

ByteBuffer compiled(std::string_view source) {
  const CompileResult result = compile(source, "test.ems");
  EXPECT_TRUE(result.image.has_value()) << result.diagnostics;
  return result.image.value_or(ByteBuffer{});
}

std::unique_ptr<Engine> tracingEngine(std::vector<std::string>& lines) {
  EngineOptions options;
  options.traceSink = [&lines](std::string_view line) { lines.emplace_back(line); };
  return createEngine(options);
}

// The constant of "/(/": kind 11, flags 0, a byte length of 2, "(" in UTF-16LE.
constexpr uint8_t kBadPatternConstant[] = {11, 0, 0, 0, 0, 2, '(', 0};

size_t constantAt(const ByteBuffer& image) {
  const auto at =
      std::search(image.begin(), image.end(), std::begin(kBadPatternConstant), std::end(kBadPatternConstant));
  EXPECT_NE(at, image.end());
  return static_cast<size_t>(at - image.begin());
}

TEST(RegExpConstant, PatternThatDoesNotCompileLoadsAsNullWithOneTraceLine) {
  std::vector<std::string> lines;
  auto engine = tracingEngine(lines);
  ASSERT_TRUE(runCompiledImage(*engine, compiled("r = /(/; trace(r == null);")));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("RegExp runtime error: ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1], "true");
  destroyEngine(engine);
}

// Nesting beyond the library's limit gives its longest message, which the
// line is cut to fit.
TEST(RegExpConstant, LongLibraryMessageIsCutToTheLine) {
  const std::string pattern = std::string(500, '(') + "a" + std::string(500, ')');
  std::vector<std::string> lines;
  auto engine = tracingEngine(lines);
  ASSERT_TRUE(runCompiledImage(*engine, compiled("r = /" + pattern + "/;")));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].size(), 255u);
  EXPECT_EQ(lines[0].rfind("RegExp runtime error: The complexity", 0), 0u) << lines[0];
  destroyEngine(engine);
}

// A length running past the section fails the load before any pattern is
// handed to the library.
TEST(RegExpConstant, TruncatedPatternFailsTheLoadWithoutCompiling) {
  ByteBuffer image = compiled("r = /(/;");
  const size_t at = constantAt(image);
  std::fill_n(image.begin() + static_cast<ptrdiff_t>(at) + 2, 4, 0x7F);
  std::vector<std::string> lines;
  auto engine = tracingEngine(lines);
  EXPECT_FALSE(runCompiledImage(*engine, image));
  EXPECT_EQ(engineMessage(*engine), "Runtime error: malformed compiled script: truncated constant");
  EXPECT_TRUE(lines.empty()) << lines.front();
  destroyEngine(engine);
}

// Flag bits beyond global, ignore-case and multi-line are dropped.
TEST(RegExpConstant, UnknownFlagBitsAreDropped) {
  ByteBuffer image = compiled("r = /(/; trace(r);");
  const size_t at = constantAt(image);
  image[at + 1] = 0xFB;  // every bit but multi-line
  image[at + 6] = 'a';
  std::vector<std::string> lines;
  auto engine = tracingEngine(lines);
  ASSERT_TRUE(runCompiledImage(*engine, image));
  EXPECT_EQ(lines, std::vector<std::string>{"/a/gi"});
  destroyEngine(engine);
}

}  // namespace
}  // namespace plumet::script
