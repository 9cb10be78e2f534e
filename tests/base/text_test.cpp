/*
 * Checks the text helpers: conversion between UTF-16 and the byte form, which these expectations
 * show to be UTF-8 with a per-byte Latin-1 fallback on input that is not valid UTF-8. The round
 * trip must hold even for lone surrogates. Names are compared without regard to case, including
 * accented letters. printable escapes every byte that could break or disguise a line.
 */
#include "base/text.h"

#include <gtest/gtest.h>

namespace plumet::text {
namespace {

TEST(Text, RoundTripsUtf16ThroughAnsi) {
  const std::u16string samples[] = {u"",
                                    u"Application",
                                    u"caf\u00e9",
                                    u"\u4e2d\u6587",
                                    u"\U0001F600",
                                    std::u16string(1, u'\xD800'),
                                    std::u16string(1, u'\xDC00') + u"x"};
  for (const auto& sample : samples) EXPECT_EQ(ansiToUtf16(utf16ToAnsi(sample)), sample);
}

TEST(Text, InvalidUtf8BytesDecodeAsLatin1) {
  EXPECT_EQ(ansiToUtf16("a\xe9z"), u"a\u00e9z");
  EXPECT_EQ(ansiToUtf16("\xc0\x80"), u"\u00c0\u0080");  // overlong form is not UTF-8
  EXPECT_EQ(ansiToUtf16("\xe4\xb8"), u"\u00e4\u00b8");  // truncated sequence
  // é encodes as the two UTF-8 bytes C3 A9.
  EXPECT_EQ(utf16ToAnsi(u"\u00e9"), "\xc3\xa9");
}

TEST(Text, ComparesNamesWithoutCase) {
  EXPECT_TRUE(equalsIgnoringCase("APPLICATION", "application"));
  EXPECT_TRUE(equalsIgnoringCase("\xc3\x89t\xc3\xa9", "\xc3\xa9T\xc3\x89"));  // Été / éTÉ
  EXPECT_FALSE(equalsIgnoringCase("movie.swf", "movie.swg"));
  EXPECT_FALSE(equalsIgnoringCase("a", "ab"));
}

TEST(Text, PrintableKeepsEachNameOnOneSafeLine) {
  const struct {
    std::string_view in, out;
  } cases[] = {
      {"movies/intro.swf", "movies/intro.swf"},
      {"caf\xc3\xa9 \xe4\xb8\xad", "caf\xc3\xa9 \xe4\xb8\xad"},  // printable UTF-8 stays
      {"a\nfake.swf", "a\\x0afake.swf"},
      {"\x1b]0;title\x07", "\\x1b]0;title\\x07"},
      {"del\x7f", "del\\x7f"},
      {"c1\xc2\x9b", "c1\\xc2\\x9b"},             // C1 control (CSI)
      {"rlo\xe2\x80\xae", "rlo\\xe2\\x80\\xae"},  // right-to-left override
      {"bad\xe9z", "bad\\xe9z"},                  // invalid UTF-8
      {"cut\xe4\xb8", "cut\\xe4\\xb8"},           // truncated sequence
      {"sur\xed\xa0\x80", "sur\\xed\\xa0\\x80"},  // surrogate
      {"back\\slash", "back\\\\slash"},
  };
  // Each unsafe byte becomes \x and two lowercase hex digits, and a backslash is doubled, so an
  // escaped name cannot be mistaken for a raw one; the raw input is printed on failure.
  for (const auto& c : cases) EXPECT_EQ(printable(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace plumet::text
