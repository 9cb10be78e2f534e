/*
 * Checks Diagnostics, which collects warnings and errors as CRLF-ended lines of the form "kind:
 * line N: message" and formats messages printf-style. On an error it also marks the compilation
 * failed and throws a CompileError that carries the line.
 */
#include "script/compiler/diagnostics.h"

#include <gtest/gtest.h>

#include <string>

namespace plumet::script {
namespace {

TEST(Diagnostics, WarningsCollectInOrderWithTheirLines) {
  Diagnostics diagnostics;
  diagnostics.warning(0, "missing ;");
  diagnostics.warning(12, "unknown escape sequence '%c%c'", '\\', 'q');
  EXPECT_EQ(diagnostics.text(),
            "warning: line 0: missing ;\r\n"
            "warning: line 12: unknown escape sequence '\\q'\r\n");
  EXPECT_FALSE(diagnostics.failed());
}

TEST(Diagnostics, ErrorIsWrittenAndAbandonsTheCompilation) {
  Diagnostics diagnostics;
  diagnostics.warning(1, "missing ;");
  try {
    // error() never returns normally. The CompileError carries the line and the bare message,
    // while text() gets the full line with its prefix.
    diagnostics.error(3, "unterminated %s constant", "string");
    FAIL() << "error returned";
  } catch (const CompileError& error) {
    EXPECT_EQ(error.line(), 3);
    EXPECT_STREQ(error.what(), "unterminated string constant");
  }
  EXPECT_TRUE(diagnostics.failed());
  EXPECT_EQ(diagnostics.text(),
            "warning: line 1: missing ;\r\n"
            "error: line 3: unterminated string constant\r\n");
}

TEST(Diagnostics, OnlyTheFirstErrorIsReported) {
  Diagnostics diagnostics;
  EXPECT_THROW(diagnostics.error(0, "illegal character"), CompileError);
  // A second error still throws but adds nothing to the text, so the report names only the first
  // failure.
  EXPECT_THROW(diagnostics.error(5, "syntax error: %s", "invalid statement"), CompileError);
  EXPECT_EQ(diagnostics.text(), "error: line 0: illegal character\r\n");
}

// Long names in messages are cut to the message limit, never written past it.
TEST(Diagnostics, LongMessagesAreCutAtTheLimit) {
  Diagnostics diagnostics;
  const std::string name(1000, 'n');
  diagnostics.warning(7, "unknown type '%s'", name.c_str());
  const std::string expected =
      "warning: line 7: " + ("unknown type '" + name).substr(0, Diagnostics::kMessageLimit) + "\r\n";
  EXPECT_EQ(diagnostics.text(), expected);
}

}  // namespace
}  // namespace plumet::script
