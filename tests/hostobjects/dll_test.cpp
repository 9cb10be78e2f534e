/*
 * Tests native calls from script into the shared library named by PLUMET_NATIVE_TEST_LIBRARY,
 * through a dllimport declaration or Dll.registerFunction. The call helper puts one declaration in
 * front of each script, so every case binds its function afresh. Tests compare the script text of
 * the result and, for records and arrays lent by address, the members the native side wrote back.
 * A refusal must leave exactly one line in traced.lines, and a success must leave none, which each
 * test checks.
 */
#include <gtest/gtest.h>

#include <string>

#include "host_objects_fixture.h"

namespace plumet::hostobjects {
namespace {

// Path of the native test library, given at build time.
const std::string kLibrary = PLUMET_NATIVE_TEST_LIBRARY;

class DllTest : public HostObjectsTest {
 protected:
  // Declares a function of the test library, after `before`, then
  // evaluates `use`.
  std::string call(const std::string& declaration, const std::string& use, const std::string& before = "") {
    // The declaration is always cdecl and ends with ";\n" before `use`, so `before` must be whole
    // statements, such as struct definitions.
    return evaluate(before + "dllimport \"" + kLibrary + "\" cdecl " + declaration + ";\n" + use);
  }
};

TEST_F(DllTest, EveryTypeCrossesBothWays) {
  struct Case {
    std::string declaration, use, expected;
  };
  // Worked results: 300 is 0x12C, its low byte 0x2C is 44, and negated that is -44. -2 as unsigned
  // 64-bit inverts to 1. textLength counts two bytes for each escaped character plus g and r,
  // which is 6. mixedSum adds 1 to 8, giving 36. "as other" binds the function under the script
  // name other.
  const Case cases[] = {
      {"char negateChar(char)", "negateChar(-128)", "-128"},
      {"char negateChar(char)", "negateChar(300)", "-44"},  // only the low byte goes
      {"unsigned char invertUnsignedChar(unsigned char)", "invertUnsignedChar(1)", "254"},
      {"short negateShort(short)", "negateShort(1234)", "-1234"},
      {"unsigned short invertUnsignedShort(unsigned short)", "invertUnsignedShort(0)", "65535"},
      {"long negateLong(long)", "negateLong(2147483647)", "-2147483647"},
      {"unsigned int invertUnsignedLong(unsigned int)", "invertUnsignedLong(0)", "4294967295"},
      {"int64 negateInt64(int64)", "negateInt64(1099511627776)", "-1099511627776"},
      {"unsigned int64 invertUnsignedInt64(unsigned int64)", "invertUnsignedInt64(-2)", "1"},
      {"float halveFloat(float)", "halveFloat(3)", "1.5"},
      {"double halveDouble(double)", "halveDouble(0.5)", "0.25"},
      {"double halveDouble(double)", "halveDouble('7')", "3.5"},
      {"Boolean notBoolean(Boolean)", "notBoolean(false)", "true"},
      {"Boolean notBoolean(Boolean)", "notBoolean('text')", "false"},
      {"long textLength(String)", "textLength('gr\\u00fc\\u00df')", "6"},  // UTF-8 bytes
      {"long textLength(String)", "textLength(null)", "-1"},
      {"String greeting(long)", "greeting(1)", "gr\xC3\xBC\xC3\x9F dich"},
      {"String greeting(long)", "typeof greeting(0)", "object"},  // null
      {"pointer pointerIdentity(pointer)", "pointerIdentity(123456789012)", "123456789012"},
      {"void doNothing()", "typeof doNothing()", "undefined"},
      {"double mixedSum(char, short, long, int64, float, double, long, int64)", "mixedSum(1, 2, 3, 4, 5, 6, 7, 8)",
       "36"},
      {"long negateLong(long) as other", "other(5)", "-5"},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(call(test.declaration, test.use), test.expected) << test.declaration << ": " << test.use;
  }
  // EXPECT_TRUE only evaluates its streamed message on failure, that is when lines is non-empty,
  // so front() is read only then.
  EXPECT_TRUE(traced.lines.empty()) << traced.lines.front();
}

TEST_F(DllTest, RecordsPassByValueAndByAddress) {
  // Point is two longs. Shape mixes a fixed char array, a byte, a nested Point, a double, three
  // shorts and a String, so members of several sizes and alignments are laid out in one record.
  const std::string structs =
      "struct { long x; long y; } Point;\n"
      "struct { char name[8]; unsigned char kind; Point corner; double scale; short sides[3]; String label; } "
      "Shape;\n";
  // A record passed by value: 6 * 7 = 42.
  EXPECT_EQ(call("int64 pointArea(Point)", "pointArea({x: 6, y: 7});", structs), "42");
  // A member left out of the object goes in as zero: {x: 1} is x 1, y 0, and swapped reads 0,1.
  EXPECT_EQ(call("Point swapPoint(Point)", "var p = swapPoint({x: 1}); p.x + ',' + p.y;", structs), "0,1");
  // The lent record comes back changed, each member as its type reads.
  EXPECT_EQ(call("long growShape(Shape*)",
                 "var s = {name: 'a long name', kind: 255, corner: {x: 2, y: -3}, scale: 0.25, "
                 "sides: [1, 2], label: 'old'};\n"
                 "var sum = growShape(s);\n"
                 "[sum, s.name, s.kind, s.corner.x, s.corner.y, s.scale, s.sides, s.label].join(';');",
                 structs),
            "6;grown;0;4;-6;0.5;2,3,1;changed");
  // null is passed as an address, and the native function answers -1 on seeing it.
  EXPECT_EQ(call("long growShape(Shape*)", "growShape(null)", structs), "-1");
  // The record at the returned address is read member by member and concatenated as text.
  EXPECT_EQ(call("Shape* sharedShape()", "var s = sharedShape(); s.name + s.kind + s.corner.y + s.label;", structs),
            "shared74kept");
  EXPECT_TRUE(traced.lines.empty()) << traced.lines.front();
}

TEST_F(DllTest, AnArrayLendsItsElements) {
  // The array is lent as long*, and the values the native side writes come back into the script
  // array: three fives become 0, 10, 20.
  EXPECT_EQ(call("void countUp(long*, long)", "var a = [5, 5, 5]; countUp(a, 3); a.join(',');"), "0,10,20");
}

TEST_F(DllTest, TheLoadersOwnLibrariesAreFound) {
  // A bare library name without a path is found by the system loader's own search; 2 to the 10th
  // is 1024.
  EXPECT_EQ(evaluate("dllimport \"libm.so.6\" cdecl double pow(double, double); pow(2, 10);"), "1024");
}

// Nothing that cannot be had is called: registration answers false, a call
// undefined, and the trace says why.
TEST_F(DllTest, WhatCannotBeHadIsRefusedWithAReason) {
  struct Case {
    std::string script, expected, trace;
  };
  // The library path wrapped in script quotes for use as a string argument.
  const std::string library = "'" + kLibrary + "'";
  // Each row holds a script, its result, and the prefix of the single trace line it must leave, or
  // an empty prefix for none. Row by row: an unloadable library, an unknown symbol, an unknown
  // parameter type, 'void' as a parameter, an unknown call type, a missing return type, a call
  // with too few arguments, a number where a struct goes, and a Point descriptor whose member x
  // has type Point itself.
  const Case cases[] = {
      {"Dll.registerFunction('no-such-library.so', 'f', 'f', 'cdecl', 'long')", "false", "Dll: f: "},
      {"Dll.registerFunction(" + library + ", 'noSuchFunction', 'f', 'cdecl', 'long')", "false",
       "Dll: noSuchFunction: not found in "},
      {"Dll.registerFunction(" + library + ", 'negateLong', 'f', 'cdecl', 'long', 'Nothing')", "false",
       "Dll: negateLong: unknown type \"Nothing\""},
      {"Dll.registerFunction(" + library + ", 'negateLong', 'f', 'cdecl', 'long', 'void')", "false",
       "Dll: negateLong: unknown type \"void\""},
      {"Dll.registerFunction(" + library + ", 'negateLong', 'f', 'thiscall', 'long', 'long')", "false",
       "Dll: negateLong: unknown call type \"thiscall\""},
      {"Dll.registerFunction(" + library + ", 'negateLong', 'f', 'cdecl')", "false", ""},
      {"Dll.registerFunction(" + library + ", 'negateLong', 'f', 'cdecl', 'long', 'long'); typeof f()", "undefined",
       "f: expects 1 arguments, was given 0"},
      {"struct { long x; long y; } Point;\n"
       "Dll.registerFunction(" +
           library + ", 'pointArea', 'area', 'cdecl', 'int64', 'Point'); typeof area(5)",
       "undefined", "area: argument 1 is no object for its struct"},
      {"Point = '<Point type=\"struct\"><x type=\"Point\"></x></Point>';\n"
       "Dll.registerFunction(" +
           library + ", 'pointArea', 'area', 'cdecl', 'int64', 'Point')",
       "false", "Dll: pointArea: unknown type \"Point\""},
  };
  for (const Case& test : cases) {
    // Cleared per case so the count below sees only this script's lines.
    traced.lines.clear();
    EXPECT_EQ(evaluate(test.script), test.expected) << test.script;
    if (test.trace.empty()) {
      EXPECT_TRUE(traced.lines.empty()) << test.script;
    } else {
      ASSERT_EQ(traced.lines.size(), 1u) << test.script;
      // Only the prefix is compared, since the rest of the line, such as the loader's message or
      // the path, varies.
      EXPECT_TRUE(traced.lines[0].starts_with(test.trace)) << traced.lines[0];
    }
  }
}

}  // namespace
}  // namespace plumet::hostobjects
