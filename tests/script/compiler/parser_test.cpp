/*
 * Tests the parser's handling of malformed source, semicolon insertion, labels and nesting depth.
 * The parameterized ParserMessages suite feeds each source to generate and expects the exact
 * diagnostics text together with empty code. The plain tests check the warnings for missing
 * semicolons, how line breaks affect return and labeled break, and that very deep nesting is
 * reported as an error while long flat chains still compile.
 */
#include "script/compiler/parser.h"

#include <gtest/gtest.h>

#include <string>

#include "compiler_test_support.h"

namespace plumet::script {
namespace {

using test::generate;

// Pairs a source with the full diagnostics text it must produce, including the trailing "\r\n".
struct MessageCase {
  const char* source;
  const char* diagnostics;
};

class ParserMessages : public testing::TestWithParam<MessageCase> {};

// Empty code proves that an error stops generation completely instead of leaving partly generated
// output.
TEST_P(ParserMessages, StopTheCompilationWithTheirText) {
  const auto generated = generate(GetParam().source);
  EXPECT_EQ(generated.diagnostics, GetParam().diagnostics) << GetParam().source;
  EXPECT_EQ(generated.code, "");
}

#define SYNTAX(source, message)                            \
  MessageCase {                                            \
    source, "error: line 0: syntax error: " message "\r\n" \
  }

// A function expression passed as an argument, used as a property value or placed after a compound
// assignment is rejected, each with the message of the construct that surrounds it.
INSTANTIATE_TEST_SUITE_P(ParserFunctions, ParserMessages,
                         testing::Values(SYNTAX("function 1() {}", "illegal function name"),
                                         SYNTAX("function f(1) {}", "illegal identifier"),
                                         SYNTAX("function f {}", "missing ( before formal parameters"),
                                         SYNTAX("function f(a {}", "missing ) after formal parameters"),
                                         SYNTAX("function f() x", "invalid function body"),
                                         SYNTAX("function f() { x", "missing } after block"),
                                         // Function expressions stand only on the right of a plain "=".
                                         SYNTAX("f(function () {});", "missing ) after argument list"),
                                         SYNTAX("({ m: function () {} });", "invalid expression"),
                                         SYNTAX("x += function () {};", "invalid expression")));

// "if (x) )" shows that a bad statement after a valid condition is reported as an invalid
// statement, not as a condition error.
INSTANTIATE_TEST_SUITE_P(
    ParserStatements, ParserMessages,
    testing::Values(SYNTAX("{ x;", "missing } after block"), SYNTAX(")", "invalid statement"),
                    SYNTAX("L: ", "invalid label"), SYNTAX("return )", "invalid return"),
                    SYNTAX("throw ;", "invalid throw"), SYNTAX("var x = ;", "invalid variable initialization"),
                    SYNTAX("var 1;", "missing variable name"), SYNTAX("var if;", "illegal identifier"),
                    SYNTAX("if x", "missing ( before condition"), SYNTAX("if (x", "missing ) after condition"),
                    SYNTAX("if ()", "invalid condition expression"), SYNTAX("if (x) )", "invalid statement"),
                    SYNTAX("do x; until", "missing while after do-loop body"),
                    SYNTAX("with x", "missing ( before with-statement object"),
                    SYNTAX("with (x", "missing ) after with-statement object"),
                    SYNTAX("with ()", "invalid with-statement object"), SYNTAX("with (x) ", "invalid with block")));

// A for-in may declare only one variable, and its left side must be a plain identifier, so "a.b"
// is rejected.
INSTANTIATE_TEST_SUITE_P(ParserLoops, ParserMessages,
                         testing::Values(SYNTAX("for x", "missing ( after for"),
                                         SYNTAX("for (var i = 0 i", "missing ; after for-loop initializer"),
                                         SYNTAX("for (@", "invalid for-loop initializer or for-in expression"),
                                         SYNTAX("for (x in ;", "invalid for-loop initializer or for-in expression"),
                                         SYNTAX("for (;x x", "missing ; after for-loop condition"),
                                         SYNTAX("for (;)", "invalid for-loop condition expression"),
                                         SYNTAX("for (;;x x", "missing ) after for-loop control"),
                                         SYNTAX("for (x in y;", "missing ) after for-loop control"),
                                         SYNTAX("for (;;@", "invalid for-loop control expression"),
                                         SYNTAX("for (var a, b in c) {}", "more than one variable declaration"),
                                         SYNTAX("for (a.b in c) {}", "illegal identifier")));

INSTANTIATE_TEST_SUITE_P(ParserSwitchAndTry, ParserMessages,
                         testing::Values(SYNTAX("switch x", "missing ( before switch expression"),
                                         SYNTAX("switch (x", "missing ) after switch expression"),
                                         SYNTAX("switch ()", "invalid switch expression"),
                                         SYNTAX("switch (x) x", "missing { before switch body"),
                                         SYNTAX("switch (x) { case : }", "invalid case expression"),
                                         SYNTAX("switch (x) { case 1 x }", "missing : after case label"),
                                         SYNTAX("switch (x) { case 1: x; ", "missing } after switch block"),
                                         SYNTAX("switch (x) { x; }", "missing } after switch block"),
                                         MessageCase{"switch (x) {\ndefault:\ndefault: }",
                                                     "error: line 2: more than one switch default\r\n"},
                                         SYNTAX("try {}", "missing catch or finally after try"),
                                         SYNTAX("try {} catch x", "missing ( before catch"),
                                         SYNTAX("try {} catch (1) {}", "missing identifier in catch"),
                                         SYNTAX("try {} catch (e {}", "missing ) after catch")));

INSTANTIATE_TEST_SUITE_P(
    ParserExpressions, ParserMessages,
    testing::Values(SYNTAX("x = 1 +;", "invalid expression"), SYNTAX("x = (1;", "invalid expression"),
                    SYNTAX("1 = 2;", "invalid expression"), SYNTAX("f()++;", "invalid expression"),
                    SYNTAX("x ? 1 2;", "missing : in conditional expression"),
                    SYNTAX("[1 2]", "missing ] after element list"), SYNTAX("x[1;", "missing ] in index expression"),
                    SYNTAX("({1.5: 2})", "invalid property id"), SYNTAX("({a 1})", "missing : after property id"),
                    SYNTAX("({a: 1 b: 2})", "missing } after property list"),
                    SYNTAX("f(1;", "missing ) after argument list"), SYNTAX("a.if", "illegal identifier")));

INSTANTIATE_TEST_SUITE_P(
    ParserWithoutPrefix, ParserMessages,
    testing::Values(MessageCase{"x = 1 y = 2", "error: line 0: missing ;\r\n"},
                    MessageCase{"x;\ncontinue;", "error: line 1: invalid continue\r\n"},
                    MessageCase{"break;", "error: line 0: invalid break\r\n"},
                    MessageCase{"while (1) { break nowhere; }", "error: line 0: invalid break\r\n"},
                    MessageCase{"switch (x) { case 1: continue; }", "error: line 0: invalid continue\r\n"},
                    MessageCase{"x = 1;\n\ny = (2", "error: line 2: syntax error: invalid expression\r\n"}));

#undef SYNTAX

// When the third argument of generate is true, each left-out semicolon is reported as a warning on
// the line where it is missing; when it is false, the same sources compile with no diagnostics. In
// "x = 1\ny = 2" one semicolon is missing at the line break and one at the end of the input.
TEST(ParserSemicolons, MayBeLeftOutAtALineBreakBeforeABraceAndAtTheEnd) {
  struct Case {
    const char* source;
    const char* warnings;
  };
  const Case cases[] = {
      {"x = 1\ny = 2", "warning: line 0: missing ;\r\nwarning: line 1: missing ;\r\n"},
      {"{ x }", "warning: line 0: missing ;\r\n"},
      {"x;\ny", "warning: line 1: missing ;\r\n"},
      {"x; y;", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(generate(c.source, false, true).diagnostics, c.warnings) << c.source;
    EXPECT_EQ(generate(c.source, false, false).diagnostics, "") << c.source;
  }
}

// The line break ends the return, so the function returns undefined and x becomes a separate
// statement whose value is popped.
TEST(ParserSemicolons, ReturnTakesNoValueFromTheNextLine) {
  const auto generated = generate("function f() { return\nx; }", false, true);
  EXPECT_EQ(generated.diagnostics, "warning: line 0: missing ;\r\n");
  EXPECT_EQ(generated.code,
            "function f; GETARG 1; ADD2; ARGPAD 2; PUSHUNDEF; RETURN; GETGLOBAL x; POP; PUSHUNDEF; RETURN; "
            "function .main; PUSHUNDEF");
}

// A plain break jumps to L3, the loop's end label, while "break L" jumps to L1, the end label of
// the labeled statement.
TEST(ParserLabels, TakeAnIdentifierOnlyOnTheSameLine) {
  // "break\nL;" is a plain break, then the expression statement L.
  EXPECT_EQ(test::mainCode("L: while (1) { break\nL; }"),
            "L0:; L2:; PUSH1; JFALSE L3; GOTO L3; GETGLOBAL L; POP; GOTO L2; L3:; L1:; PUSHUNDEF");
  EXPECT_EQ(test::mainCode("L: while (1) { break L; }"),
            "L0:; L2:; PUSH1; JFALSE L3; GOTO L1; GOTO L2; L3:; L1:; PUSHUNDEF");
  // A label and its colon on different lines are no label.
  EXPECT_EQ(generate("L\n: x;").diagnostics, "error: line 0: syntax error: invalid statement\r\n");
}

// Concatenates count copies of unit; a count of zero or less gives an empty string.
std::string repeated(const std::string& unit, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += unit;
  return text;
}

// Each unit opens one more level and never closes it, so 100000 copies must exceed the depth limit
// and be reported as "nesting too deep".
TEST(ParserNesting, TooDeepEndsInAnErrorNotInAStackOverflow) {
  const char* const units[] = {"(",    "{",       "[",          "-",    "!",        "- ",
                               "~",    "if (x) ", "new ",       "x = ", "a ? b : ", "f(",
                               "({a:", "typeof ", "while (1) ", "try ", "L: ",      "struct { struct {"};
  for (const char* unit : units) {
    EXPECT_EQ(generate(repeated(unit, 100000)).diagnostics, "error: line 0: syntax error: nesting too deep\r\n")
        << unit;
  }
  // Chains of postfix operations build deep trees without deep parsing.
  for (const char* unit : {".a", "()", "[0]"}) {
    // The leading "x" gives each postfix chain a base to apply to.
    EXPECT_EQ(generate("x" + repeated(unit, 100000)).diagnostics, "error: line 0: syntax error: nesting too deep\r\n")
        << unit;
  }
}

// A depth of 150 must stay under the limit for both parentheses and blocks.
TEST(ParserNesting, ReasonableDepthsAndLongChainsCompile) {
  EXPECT_EQ(generate(repeated("(", 150) + "1" + repeated(")", 150)).diagnostics, "");
  EXPECT_EQ(generate(repeated("{", 150) + repeated("}", 150)).diagnostics, "");
  // Binary operators lean left and are generated without recursion.
  EXPECT_EQ(generate("x" + repeated(" + a", 100000)).diagnostics, "");
  EXPECT_EQ(generate("x" + repeated(" || a", 100000)).diagnostics, "");
  EXPECT_EQ(generate("x" + repeated(", a", 100000)).diagnostics, "");
}

}  // namespace
}  // namespace plumet::script
