/*
 * Checks that IniDocument reads INI text as the cases spell out, writes edits that read back the
 * same, refuses names and values it could not write faithfully, and removes sections chosen by a
 * predicate. Lookups ignore case and take the first match, and text() ends every line with CRLF.
 */
#include "platform/ini_document.h"

#include <gtest/gtest.h>

#include <string>

namespace plumet::platform {
namespace {

TEST(IniDocumentTest, ReadsAsTheProfileFunctionsDo) {
  // The input mixes a comment, a CRLF line, padded and quoted values, an unclosed quote, a
  // repeated key, a section name holding ']', a section repeated in another case, and a last line
  // with no newline.
  const IniDocument document = IniDocument::parse(
      "; leading comment\n"
      "[First]\r\n"
      "  Key  =  padded value  \n"
      "quoted=\"  kept blanks \"\n"
      "single=' single '\n"
      "half=\"open\n"
      "key=second key of the same name\n"
      "; comment=not a key\n"
      "[ a]b ]\n"
      "x=1\n"
      "[first]\n"
      "key=the second section of the same name\n"
      "[Empty]");
  // Section names are listed in order of appearance with duplicates kept, and "[ a]b ]" keeps its
  // inner ']' but loses the blanks.
  EXPECT_EQ(document.sectionNames(), (std::vector<std::string>{"First", "a]b", "first", "Empty"}));
  const struct {
    const char* section;
    const char* key;
    std::optional<std::string> value;
  } cases[] = {
      {"FIRST", "KEY", "padded value"},  // the first match wins, in any case
      {"first", "quoted", "  kept blanks "},
      {"first", "single", " single "},
      {"first", "half", "\"open"},
      {"first", "; comment", std::nullopt},
      {"a]b", "x", "1"},
      {"Empty", "x", std::nullopt},
      {"missing", "x", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(document.value(c.section, c.key), c.value) << c.section << "/" << c.key;
}

TEST(IniDocumentTest, WritesWhatItReadsBackTheSame) {
  IniDocument document = IniDocument::parse("top line\n[keep]\n; note\nk=v\n");
  // Each value holds something a plain key=value writer would lose or misread: emptiness, edge
  // blanks, quotes, a lone quote, '=', or a leading '[' or ';'.
  const std::string values[] = {"", " lead", "trail ", "'both'", "\"both\"", "\"", "a=b", "[x]", ";x"};
  for (size_t i = 0; i < std::size(values); ++i) {
    ASSERT_TRUE(document.setValue("data", "v" + std::to_string(i), values[i])) << values[i];
  }
  EXPECT_TRUE(document.setValue("KEEP", "K", "changed"));
  const IniDocument reread = IniDocument::parse(document.text());
  for (size_t i = 0; i < std::size(values); ++i) EXPECT_EQ(reread.value("data", "v" + std::to_string(i)), values[i]);
  // The line before any section and the comment survive, the matched k is replaced in place, and
  // the [data] section added earlier follows the [keep] section.
  EXPECT_TRUE(document.text().starts_with("top line\r\n[keep]\r\n; note\r\nk=changed\r\n[data]\r\n"))
      << document.text();
}

TEST(IniDocumentTest, RefusesWhatCouldNotBeReadBack) {
  IniDocument document;
  const struct {
    std::string section, key, value;
  } refused[] = {
      {"a\nb", "k", "v"},
      {" a", "k", "v"},
      {"a ", "k", "v"},
      {std::string("a\0b", 3), "k", "v"},
      {"a", "k=", "v"},
      {"a", "", "v"},
      {"a", "[k", "v"},
      {"a", ";k", "v"},
      {"a", " k", "v"},
      {"a", "k", "v\r"},
      {"a", "k", std::string("v\0", 2)},
  };
  for (const auto& c : refused) EXPECT_FALSE(document.setValue(c.section, c.key, c.value)) << c.section << c.key;
  // Refused calls leave no section behind.
  EXPECT_TRUE(document.sectionNames().empty());
  EXPECT_TRUE(document.setValue("a]", "k", "v"));
  EXPECT_EQ(IniDocument::parse(document.text()).sectionNames(), std::vector<std::string>{"a]"});
}

TEST(IniDocumentTest, RemovesEveryMatchingSection) {
  IniDocument document = IniDocument::parse("[a]\nk=1\n[b]\nk=2\n[A]\nk=3\n");
  document.removeSections([](std::string_view name) { return name == "a" || name == "A"; });
  EXPECT_EQ(document.text(), "[b]\r\nk=2\r\n");
}

TEST(IniDocumentTest, LongLinesAndOddBytesReadWhole) {
  const std::string longValue(100000, 'x');
  // The length argument keeps the embedded NUL bytes, which a plain literal would cut short.
  const IniDocument document =
      IniDocument::parse("[s]\nk=" + longValue + "\n" + std::string("\0\xff\n[\xff\0]\n=\n", 10));
  EXPECT_EQ(document.value("s", "k"), longValue);
  EXPECT_EQ(document.sectionNames().size(), 2u);
}

}  // namespace
}  // namespace plumet::platform
