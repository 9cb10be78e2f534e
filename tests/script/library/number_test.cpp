/*
 * Checks the text that numberToString gives for integer and float values, from zero through the
 * extremes of int64 and double, including signed zero, infinities and NaN. The expected texts show
 * integers printed in full and floats cut to six significant digits. Floats switch to an exponent
 * written with at least three digits once the rounded value reaches 1e6 or falls below 1e-4. All
 * cases share one traced engine, and each failure is labelled with its case name.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "script/library/library.h"
#include "script/runtime/conversions.h"
#include "script/runtime/engine.h"
#include "script/runtime/strings.h"
#include "support/script_engine.h"

namespace plumet::script {
namespace {

// One expectation: the name labels a failing comparison, the number is converted, and text is the
// exact string it must produce.
struct TextCase {
  const char* name;
  Value number;
  const char* text;
};

// A result without the String tag becomes a fixed marker rather than being read as a string, so a
// wrong kind fails the comparison with readable text.
std::string textOf(Engine& engine, const Value& number) {
  const Value text = numberToString(engine, number);
  return text.is(Tag::String) ? ansiFromString(*text.string) : "(not a string)";
}

TEST(NumberToString, GivesTheTextOfEveryNumericKind) {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  // Worked case: 999999.7 rounded to six significant digits is 1000000, which reaches 1e6 and so
  // takes the exponent form "1e+006" instead of "999999".
  const TextCase cases[] = {
      {"zero", Value::fromInteger(0), "0"},
      {"negative integer", Value::fromInteger(-1), "-1"},
      {"largest integer", Value::fromInteger(std::numeric_limits<int64_t>::max()), "9223372036854775807"},
      {"smallest integer", Value::fromInteger(std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
      {"float zero", Value::fromFloat(0.0), "0"},
      {"negative float zero", Value::fromFloat(-0.0), "-0"},
      {"tenth", Value::fromFloat(0.1), "0.1"},
      {"third", Value::fromFloat(1.0 / 3.0), "0.333333"},
      {"whole float", Value::fromFloat(3.0), "3"},
      {"six digits", Value::fromFloat(999999.0), "999999"},
      {"rounds up to a million", Value::fromFloat(999999.7), "1e+006"},
      {"a million", Value::fromFloat(1e6), "1e+006"},
      {"nine digits", Value::fromFloat(123456789.0), "1.23457e+008"},
      {"1e21", Value::fromFloat(1e21), "1e+021"},
      {"three-digit exponent", Value::fromFloat(1e100), "1e+100"},
      {"largest double", Value::fromFloat(std::numeric_limits<double>::max()), "1.79769e+308"},
      {"smallest normal double", Value::fromFloat(std::numeric_limits<double>::min()), "2.22507e-308"},
      {"smallest denormal", Value::fromFloat(std::numeric_limits<double>::denorm_min()), "4.94066e-324"},
      {"fixed down to 1e-4", Value::fromFloat(0.0001), "0.0001"},
      {"exponent below 1e-4", Value::fromFloat(0.00001), "1e-005"},
      {"negative small", Value::fromFloat(-2.5e-5), "-2.5e-005"},
      {"plus infinity", Value::fromFloat(kInfinity), "1.#INF"},
      {"minus infinity", Value::fromFloat(-kInfinity), "-1.#INF"},
      {"NaN", Value::nan(), "NaN"},
      // NaN has its own tag; a stray NaN double still prints as NaN.
      {"NaN double", Value::fromFloat(std::numeric_limits<double>::quiet_NaN()), "NaN"},
  };
  // ASSERT rather than EXPECT, because the loop dereferences the engine and must not run if
  // creation failed.
  test::TracedEngine scoped;
  ASSERT_TRUE(scoped.engine);
  for (const TextCase& c : cases) EXPECT_EQ(textOf(*scoped.engine, c.number), c.text) << c.name;
}

}  // namespace
}  // namespace plumet::script
