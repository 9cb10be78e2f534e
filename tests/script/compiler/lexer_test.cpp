/*
 * Checks the Lexer over text read through CharStream: token kinds, literal values, line numbers,
 * diagnostics, regular expression bodies read on demand, and the keyword table with its hash.
 * lexAll pulls tokens until End and records them together with the diagnostics text, whether a
 * CompileError stopped lexing and the stream's final line. Table-driven cases run through
 * parameterized suites, with each instance named after its case. Kinds are compared as ints, so
 * single-character tokens are their character codes and named kinds are their enum values.
 */
#include "script/compiler/lexer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <variant>
#include <vector>

#include "script/compiler/keywords.h"
#include "script/compiler/name_hash.h"

namespace plumet::script {
namespace {

struct Lexed {
  std::vector<Token> tokens;  // without the end token
  std::string diagnostics;
  bool failed = false;
  // endLine stays -1 when lexing threw, since it is set only after the End token.
  int endLine = -1;
};

// strict is passed on to the Lexer and turns on the warning about line terminators in string
// constants.
Lexed lexAll(std::string_view source, bool strict = false) {
  auto stream = CharStream::openString(source);
  Diagnostics diagnostics;
  Lexer lexer(*stream, diagnostics, strict);
  Lexed lexed;
  try {
    for (Token token = lexer.nextToken(); token.kind != TokenKind::End; token = lexer.nextToken()) {
      lexed.tokens.push_back(token);
    }
    // Read after End, so it counts every line feed consumed, including a trailing one.
    lexed.endLine = stream->line();
  } catch (const CompileError&) {
    lexed.failed = true;
  }
  lexed.diagnostics = diagnostics.text();
  return lexed;
}

std::vector<int> kindsOf(const Lexed& lexed) {
  std::vector<int> kinds;
  for (const Token& token : lexed.tokens) kinds.push_back(static_cast<int>(token.kind));
  return kinds;
}

// Includes both ends: range(168, 191) gives 24 kinds, one for each of the 24 operators in the
// table-order case.
std::vector<int> range(int first, int last) {
  std::vector<int> kinds;
  for (int kind = first; kind <= last; ++kind) kinds.push_back(kind);
  return kinds;
}

constexpr int kId = static_cast<int>(TokenKind::Identifier);
constexpr int kInt = static_cast<int>(TokenKind::Integer);

struct KindsCase {
  const char* name;
  std::string source;
  std::vector<int> kinds;
};

// The numbered kinds follow from the two table-order cases. Operators run from 168 in the order
// written there, so 172 is &&, 175 is --, 177 is /=, 180 is -=, 184 is <<= and 187 is >>>.
// Keywords start at 133, which makes 140 "in". Matching takes the longest operator: ">>>>=" lexes
// as ">>>" then ">=". Bytes above 127 come through as negative kinds, and "09" gives two integers
// because an octal literal stops at 9.
const KindsCase kKindsCases[] = {
    {"Punctuators", "()[]{};,.?:=<>+-*/%&|^!~", {'(', ')', '[', ']', '{', '}', ';', ',', '.', '?', ':', '=',
                                                 '<', '>', '+', '-', '*', '/', '%', '&', '|', '^', '!', '~'}},
    {"OperatorsInTableOrder",
     "== != <= >= && || ++ -- *= /= %= += -= &= ^= |= <<= << >> >>> >>= >>>= === !==", range(168, 191)},
    {"KeywordsInTableOrder",
     "break continue delete else for function if in new return this typeof var void while with case catch class "
     "const debugger default do enum export extends finally import super switch throw try null true false",
     range(133, 167)},
    {"AddedKeywords", "undefined struct dllimport as", range(192, 195)},
    {"NoInstanceofAndCaseMatters", "instanceof If NULL $x _9", {kId, kId, kId, kId, kId}},
    {"SubtractAssign", "a-=b", {kId, 180, kId}},
    {"Decrement", "a--b", {kId, 175, kId}},
    {"LogicalAndBeforeAssign", "&&=", {172, '='}},
    {"LongestShift", ">>>>=", {187, 171}},
    {"ShiftLeftAssign", "a<<=b", {kId, 184, kId}},
    {"OtherCharacters", "@`\\#x", {'@', '`', '\\', '#', kId}},
    {"HighBytesAreNegativeAndMeetNoNamedKind", "\x80\xE9", {-128, -23}},
    {"DotWithoutDigit", "a.b", {kId, '.', kId}},
    {"OctalStopsAtNine", "09", {kInt, kInt}},
    {"NumberThenName", "3in", {kInt, 140}},
    {"BlockComment", "a/* x\n * y */b/**/c", {kId, kId, kId}},
    {"LineComment", "a // b\nc", {kId, kId}},
    {"HashBangAnywhere", "#!first\na #! b c\nd", {kId, kId}},
    {"UnterminatedCommentEndsTheInput", "a /* b", {kId}},
    {"SlashNotComment", "a/b/=c", {kId, '/', kId, 177, kId}},
    {"NulEndsTheInput", std::string("a\0b", 3), {kId}},
};

class LexerKinds : public testing::TestWithParam<KindsCase> {};

TEST_P(LexerKinds, SourceGivesTokenKinds) {
  const Lexed lexed = lexAll(GetParam().source);
  // Each case must lex without failing and without any warning.
  EXPECT_FALSE(lexed.failed) << lexed.diagnostics;
  EXPECT_EQ(kindsOf(lexed), GetParam().kinds);
  EXPECT_EQ(lexed.diagnostics, "");
}

INSTANTIATE_TEST_SUITE_P(LexerTokens, LexerKinds, testing::ValuesIn(kKindsCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The value a literal token carries: an integer, a double or a text.
using Literal = std::variant<int64_t, double, std::string>;

struct LiteralCase {
  const char* name;
  std::string source;
  Literal value;
  // Empty by default, so only the unknown-escape cases expect text.
  std::string warnings = "";
};

const LiteralCase kLiteralCases[] = {
    {"Zero", "0", int64_t{0}},
    {"Octal", "010", int64_t{8}},
    {"Hex", "0x1F", int64_t{31}},
    {"HexUpper", "0XaBc", int64_t{0xABC}},
    {"HexWithoutDigits", "0x", int64_t{0}},
    {"HexWraps", "0x1FFFFFFFFFFFFFFFF", int64_t{-1}},
    {"OctalWraps", "03777777777777777777777", int64_t{-1}},
    {"LargestInteger", "9223372036854775807", int64_t{9223372036854775807}},
    {"TooLargeIsDouble", "9223372036854775808", 9223372036854775808.0},
    {"ManyDigitsIsDouble", "123456789012345678901234567890", 123456789012345678901234567890.0},
    {"Fraction", "0.5", 0.5},
    {"LeadingDot", ".5", 0.5},
    {"TrailingDot", "5.", 5.0},
    {"Exponent", "1e3", 1000.0},
    {"ZeroExponent", "0e0", 0.0},
    {"SignedExponent", "2.5E-1", 0.25},
    {"PlusExponent", "1e+2", 100.0},
    {"Overflow", "1e999", HUGE_VAL},
    {"Character", "#'A'", int64_t{65}},
    {"CharacterEscape", "#'\\n'", int64_t{10}},
    {"CharacterQuote", "#'\\''", int64_t{39}},
    {"CharacterSignExtended", "#'\xE9'", int64_t{-23}},
    {"CharacterHexSignExtended", "#'\\xff'", int64_t{-1}},
    {"CharacterOctal", "#'\\101'", int64_t{65}},
    {"SimpleEscapes", R"("\a\b\f\n\r\t\v\"\'\?\\")", std::string("\a\b\f\n\r\t\v\"'?\\")},
    {"OtherQuoteInside", R"('say "hi"')", std::string("say \"hi\"")},
    {"HexEscape", R"("\x41\x7a")", std::string("Az")},
    {"UnicodeKeepsTheLowByte", R"("\u4e2d")", std::string("\x2D")},
    {"OctalEscape", R"("\101")", std::string("A")},
    {"OctalZeroTakesThreeMore", R"("\01012")", std::string("A2")},
    {"OctalTakesTwoMore", R"("\1234")", std::string("S4")},
    {"OctalReducedToAByte", R"("\777")", std::string("\xFF")},
    {"NulEscape", R"("a\0b")", std::string("a\0b", 3)},
    {"Continuation", "'a\\\nb'", std::string("ab")},
    {"RawLineFeedKept", "'a\nb'", std::string("a\nb")},
    {"HighBytesKept", "'\xE4\xB8\xAD'", std::string("\xE4\xB8\xAD")},
    {"UnknownEscape", R"("\q")", std::string("q"), "warning: line 0: unknown escape sequence '\\q'\r\n"},
    {"EightIsNoOctalDigit", R"("\8")", std::string("8"), "warning: line 0: unknown escape sequence '\\8'\r\n"},
};

class LexerLiterals : public testing::TestWithParam<LiteralCase> {};

TEST_P(LexerLiterals, LiteralHasItsValue) {
  const Lexed lexed = lexAll(GetParam().source);
  ASSERT_FALSE(lexed.failed) << lexed.diagnostics;
  ASSERT_EQ(lexed.tokens.size(), 1u);
  const Token& token = lexed.tokens[0];
  // The alternative held by the expected value decides the check: int64 is compared with an
  // Integer token, double with a Float token and text with a String token.
  if (const auto* integer = std::get_if<int64_t>(&GetParam().value)) {
    EXPECT_EQ(token.kind, TokenKind::Integer);
    EXPECT_EQ(token.integer, *integer);
  } else if (const auto* number = std::get_if<double>(&GetParam().value)) {
    EXPECT_EQ(token.kind, TokenKind::Float);
    // Exact comparison is intended: each expected double is the value its literal converts to,
    // including HUGE_VAL for 1e999.
    EXPECT_EQ(token.number, *number);
  } else {
    EXPECT_EQ(token.kind, TokenKind::String);
    EXPECT_EQ(token.text, std::get<std::string>(GetParam().value));
  }
  EXPECT_EQ(lexed.diagnostics, GetParam().warnings);
}

INSTANTIATE_TEST_SUITE_P(LexerLiteral, LexerLiterals, testing::ValuesIn(kLiteralCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LexerTokens, IdentifierKeepsItsText) {
  const Lexed lexed = lexAll("$a_1 x");
  ASSERT_EQ(lexed.tokens.size(), 2u);
  EXPECT_EQ(lexed.tokens[0].text, "$a_1");
  EXPECT_EQ(lexed.tokens[1].text, "x");
}

// The parser reads every token into one Token: nothing of the token before
// may remain, whatever the kinds that follow each other.
TEST(LexerTokens, ReadingIntoOneTokenGivesWhatFreshTokensGive) {
  // Shorter texts follow longer ones and kinds without text follow kinds with text, so any value
  // left over from the previous token would differ from what a fresh token holds.
  const std::string source = "longer_identifier_name if 12 x 1.5 \"a string\" 077 y #'c' 123456789012345678901 z";
  const Lexed fresh = lexAll(source);
  auto stream = CharStream::openString(source);
  Diagnostics diagnostics;
  Lexer lexer(*stream, diagnostics);
  Token token;
  for (const Token& expected : fresh.tokens) {
    lexer.readToken(token);
    EXPECT_EQ(token.kind, expected.kind);
    EXPECT_EQ(token.integer, expected.integer);
    EXPECT_EQ(token.number, expected.number);
    EXPECT_EQ(token.text, expected.text);
    EXPECT_EQ(token.line, expected.line);
  }
  // After the last token, the same Token must read as End with its text cleared.
  lexer.readToken(token);
  EXPECT_EQ(token.kind, TokenKind::End);
  EXPECT_EQ(token.text, "");
}

// Lines count from 0 and every consumed line feed counts: between tokens, in
// comments, in strings and continuations.
TEST(LexerLines, TokensCarryTheLineTheyStartOn) {
  const Lexed lexed = lexAll("a\nb /* \n\n */ c // x\n'1\n2' d 'e\\\nf' g #! h\ni\n");
  std::vector<int> lines;
  for (const Token& token : lexed.tokens) lines.push_back(token.line);
  EXPECT_EQ(lines, (std::vector<int>{0, 1, 3, 4, 5, 5, 6, 7}));
  EXPECT_EQ(lexed.endLine, 8);
}

struct DiagnosticCase {
  const char* name;
  std::string source;
  bool strict;
  std::string diagnostics;
  // True by default; only the cases that end with warnings set it false.
  bool failed = true;
};

const DiagnosticCase kDiagnosticCases[] = {
    {"UnterminatedString", "'abc", false, "error: line 0: unterminated string constant\r\n"},
    {"UnterminatedStringCountsItsLines", "\n\n'a\nb", false, "error: line 3: unterminated string constant\r\n"},
    {"BackslashAtTheEnd", "'abc\\", false, "error: line 0: unterminated string constant\r\n"},
    {"UnterminatedHexEscape", "'\\x4", false, "error: line 0: unterminated string constant\r\n"},
    {"UnterminatedUnicodeInCharacter", "#'\\u12", false, "error: line 0: unterminated character constant\r\n"},
    {"CharacterWithoutClosingQuote", "\n#'ab'", false, "error: line 1: illegal character\r\n"},
    {"CharacterAtTheEnd", "#'", false, "error: line 0: illegal character\r\n"},
    {"BadHexDigit", "'\\xZ1'", false, "error: line 0: illegal character '\\xZ1'\r\n"},
    {"BadUnicodeDigit", "'\\u12G4'", false, "error: line 0: illegal unicode character '\\u12G4'\r\n"},
    {"ExponentWithoutDigits", "1e", false, "error: line 0: invalid exponent part in a decimal literal\r\n"},
    {"SignedExponentWithoutDigits", "\n2.5e+x", false, "error: line 1: invalid exponent part in a decimal literal\r\n"},
    {"WarningsBeforeTheError", "'\\q' /*\n*/ '\\z", false,
     "warning: line 0: unknown escape sequence '\\q'\r\n"
     "warning: line 1: unknown escape sequence '\\z'\r\n"
     "error: line 1: unterminated string constant\r\n"},
    {"StrictWarnsOncePerLiteral", "'a\nb\nc' 'd\ne'", true,
     "warning: line 0: ECMAScript don't allow line terminators in string constants\r\n"
     "warning: line 2: ECMAScript don't allow line terminators in string constants\r\n",
     false},
    {"StrictAllowsContinuation", "'a\\\nb'", true, "", false},
    {"LineFeedsAllowedOutsideStrict", "'a\nb'", false, "", false},
};

class LexerDiagnostics : public testing::TestWithParam<DiagnosticCase> {};

TEST_P(LexerDiagnostics, ReportsWithTheLine) {
  const Lexed lexed = lexAll(GetParam().source, GetParam().strict);
  // Both the failure flag and the whole diagnostics text are compared, so warnings written before
  // an error count too.
  EXPECT_EQ(lexed.failed, GetParam().failed);
  EXPECT_EQ(lexed.diagnostics, GetParam().diagnostics);
}

INSTANTIATE_TEST_SUITE_P(LexerMessages, LexerDiagnostics, testing::ValuesIn(kDiagnosticCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct RegularExpressionCase {
  const char* name;
  // Begins just after the opening slash, where the parser leaves the stream.
  std::string source;  // what follows the "/" the parser took
  std::string body;
  int flags;
  std::vector<int> after;  // kinds of the tokens that follow
  int line = 0;            // the stream's line after the expression
};

const RegularExpressionCase kRegularExpressionCases[] = {
    {"EscapedSlashEndsTheBody", "a\\/b/", "a\\", 0, {kId, '/'}},
    {"EngineEscapesKeepTheirBackslash", "\\d+\\w\\./", "\\d+\\w\\.", 0, {}},
    {"DoubleBackslash", "\\\\/", "\\\\", 0, {}},
    {"ControlEscapes", "\\f\\n\\r\\t\\v/", "\f\n\r\t\v", 0, {}},
    {"DecodedEscapes", "\\x41\\u0142\\0/", std::string("AB\0", 3), 0, {}},
    {"ControlLetter", "\\cA/", "\\cA", 0, {}},
    {"Flags", "x/gi;", "x", 3, {';'}},
    {"FlagsAnyOrderRepeated", "x/mgigm", "x", 7, {}},
    {"FlagsStopAtOtherLetters", "x/gz", "x", 1, {kId}},
    {"LineFeedKept", "a\nb/", "a\nb", 0, {}, 1},
    {"Continuation", "a\\\nb/", "ab", 0, {}, 1},
};

class LexerRegularExpressions : public testing::TestWithParam<RegularExpressionCase> {};

TEST_P(LexerRegularExpressions, BodyFlagsAndWhatFollows) {
  auto stream = CharStream::openString(GetParam().source);
  Diagnostics diagnostics;
  Lexer lexer(*stream, diagnostics);
  const RegularExpression expression = lexer.readRegularExpression();
  EXPECT_EQ(expression.body, GetParam().body);
  EXPECT_EQ(expression.flags, GetParam().flags);
  // The line number shows how many line feeds the body consumed, including the one inside a
  // continuation.
  EXPECT_EQ(stream->line(), GetParam().line);
  std::vector<int> after;
  for (Token token = lexer.nextToken(); token.kind != TokenKind::End; token = lexer.nextToken()) {
    after.push_back(static_cast<int>(token.kind));
  }
  EXPECT_EQ(after, GetParam().after);
  EXPECT_EQ(diagnostics.text(), "");
}

INSTANTIATE_TEST_SUITE_P(LexerRegularExpression, LexerRegularExpressions, testing::ValuesIn(kRegularExpressionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The parser takes "/" and then asks for the body: the lexer must not have
// read past the slash.
TEST(LexerRegularExpression, ReadAfterTheSlashToken) {
  // Reading tokens up to "/" must leave the stream just after it. readRegularExpression then takes
  // the body and the flags, and ";" is the next token.
  auto stream = CharStream::openString("x = /a+/g;");
  Diagnostics diagnostics;
  Lexer lexer(*stream, diagnostics);
  EXPECT_EQ(lexer.nextToken().kind, TokenKind::Identifier);
  EXPECT_EQ(lexer.nextToken().kind, charToken('='));
  EXPECT_EQ(lexer.nextToken().kind, charToken('/'));
  const RegularExpression expression = lexer.readRegularExpression();
  EXPECT_EQ(expression.body, "a+");
  EXPECT_EQ(expression.flags, kRegExpGlobal);
  EXPECT_EQ(lexer.nextToken().kind, charToken(';'));
}

TEST(LexerRegularExpression, ErrorsNameTheRegularExpression) {
  // Reaching the end inside the body or inside an unfinished escape is reported as unterminated. A
  // complete but invalid \x escape is reported as an illegal character, naming the escape as read,
  // slash included.
  const std::pair<std::string, std::string> cases[] = {
      {"\nabc", "error: line 1: unterminated regular expression constant\r\n"},
      {"a\\", "error: line 0: unterminated regular expression constant\r\n"},
      {"\\x4", "error: line 0: unterminated regular expression constant\r\n"},
      {"\\c", "error: line 0: unterminated regular expression constant\r\n"},
      {"\\x4/", "error: line 0: illegal character '\\x4/'\r\n"},
  };
  for (const auto& [source, expected] : cases) {
    auto stream = CharStream::openString(source);
    Diagnostics diagnostics;
    Lexer lexer(*stream, diagnostics);
    EXPECT_THROW(lexer.readRegularExpression(), CompileError) << source;
    EXPECT_EQ(diagnostics.text(), expected) << source;
  }
}

// The table answers kinds only for exact texts; the hash spreads the
// keywords over its buckets as any reader of the table expects.
TEST(LexerKeywords, LookupIsExact) {
  // Lookup is case-sensitive and needs the whole text. Any other text answers End, including the
  // empty text and a keyword repeated.
  EXPECT_EQ(keywordKind("while"), TokenKind::While);
  EXPECT_EQ(keywordKind("as"), TokenKind::As);
  EXPECT_EQ(keywordKind("While"), TokenKind::End);
  EXPECT_EQ(keywordKind("whil"), TokenKind::End);
  EXPECT_EQ(keywordKind(""), TokenKind::End);
  EXPECT_EQ(keywordKind("dllimport"), TokenKind::DllImport);
  EXPECT_EQ(keywordKind("undefined"), TokenKind::Undefined);
  EXPECT_EQ(keywordKind("whilewhilewhilewhile"), TokenKind::End);
}

// Values worked out by hand from h = (h << 5) ^ (h >> 7) ^ (h >> 16) ^ byte:
// bytes above 127 enter unsigned, and long texts push bits past the top.
TEST(LexerKeywords, NameHashValues) {
  // Traced for "a": h starts at 0, so every shift gives 0 and h becomes 97. The last case checks
  // that bytes above 127 enter as unsigned values, not as negative chars.
  EXPECT_EQ(nameHash(""), 0u);
  EXPECT_EQ(nameHash("a"), 97u);
  EXPECT_EQ(nameHash("break"), 102299730u);
  EXPECT_EQ(nameHash("dllimport"), 2719390638u);
  EXPECT_EQ(nameHash("\xFF\xFE long name to push bits past the top"), 3315501137u);
}

}  // namespace
}  // namespace plumet::script
