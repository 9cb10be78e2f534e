// The value rules scripts depend on: which tag an operation gives, how text
// reads as a number, how long a string may grow.
#include <gtest/gtest.h>

#include <string>

#include "script/library/script_runner.h"
#include "script/runtime/conversions.h"
#include "script/runtime/engine.h"
#include "support/script_engine.h"

namespace plumet::script {
namespace {

struct Expected {
  const char* source;
  Tag tag;
  const char* text;
};

// Only two Integers stay Integer; operands that merely convert to Integers
// give a Float, except under addition.
TEST(Arithmetic, ResultTagFollowsTheOperandTags) {
  const Expected cases[] = {
      {"'255' * 1", Tag::Float, "255"}, {"true * 1000000", Tag::Float, "1e+006"},
      {"'7' - 2", Tag::Float, "5"},     {"null - 3", Tag::Float, "-3"},
      {"'7' % 4", Tag::Float, "3"},     {"'0' % 4", Tag::Integer, "0"},
      {"'6' / 3", Tag::Float, "2"},     {"true + 1", Tag::Integer, "2"},
      {"-'5'", Tag::Integer, "-5"},     {"7 * 6", Tag::Integer, "42"},
      {"7 % 4", Tag::Integer, "3"},     {"'9223372036854775807' - 0 + 1", Tag::Float, "9.22337e+018"},
  };
  test::TracedEngine traced;
  for (const Expected& c : cases) {
    ASSERT_TRUE(runSourceText(*traced.engine, c.source)) << c.source << ": " << engineMessage(*traced.engine);
    const Value result = engineResult(*traced.engine);
    EXPECT_EQ(result.tag, c.tag) << c.source;
    EXPECT_EQ(toAnsi(*traced.engine, result), c.text) << c.source;
  }
}

struct Reading {
  std::u16string_view text;
  Tag tag;
  double value;
};

TEST(Conversions, TextReadsAsANumber) {
  const Reading cases[] = {
      {u"0x1F", Tag::Integer, 31},
      {u"010", Tag::Integer, 8},
      {u"  12abc", Tag::Integer, 12},
      {u" - 50", Tag::Integer, -50},
      {u"", Tag::Integer, 0},
      {u"1e3", Tag::Float, 1000},
      {u" -50.5", Tag::Float, -50.5},
      {u"2.5x", Tag::Float, 2.5},
      // The integer part stops at the point, and the decimal reading of the
      // whole text cannot take a sign set apart by a space.
      {u" - 50.5", Tag::Float, 0},
      {u"+ 1e2", Tag::Float, 0},
      {u".5", Tag::Float, 0.5},
      {u"abc", Tag::NaN, 0},
  };
  for (const Reading& c : cases) {
    const Value number = numberFromText(c.text);
    const std::string text(c.text.begin(), c.text.end());
    EXPECT_EQ(number.tag, c.tag) << '"' << text << '"';
    if (number.tag != c.tag || c.tag == Tag::NaN) continue;
    EXPECT_EQ(asDouble(number), c.value) << '"' << text << '"';
  }
}

TEST(Strings, GrowingPastTheCapFailsBeforeAnythingIsBuilt) {
  test::TracedEngine traced;
  EXPECT_FALSE(runSourceText(*traced.engine, "var s = new String('ab'); s[300000000] = 'x';"));
  EXPECT_EQ(engineMessage(*traced.engine), "Runtime error: Out of memory");
  ASSERT_TRUE(runSourceText(*traced.engine, "var t = new String('ab'); t[9] = 'x'; t.length"));
  EXPECT_EQ(engineResult(*traced.engine).integer, 10);
}

}  // namespace
}  // namespace plumet::script
