/*
 * Turns the character stream input_ into tokens, one per call, reading through get, peek, take and
 * unget. readToken skips whitespace and comments, counts a line at each line feed, and dispatches
 * on the first character to the string, identifier, number, character-literal or operator reader.
 * A 0 character marks the end of input everywhere. Errors go through diagnostics_.error, which
 * throws, so reading stops at the first one; warnings let it continue. readToken never reads a
 * regular expression: readRegularExpression reads a body and its flags when called, starting after
 * the opening '/'.
 */
#include "script/compiler/lexer.h"

#include <array>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "script/compiler/keywords.h"

namespace plumet::script {
namespace {

constexpr bool isDigit(int c) {
  return c >= '0' && c <= '9';
}
constexpr bool isOctalDigit(int c) {
  return c >= '0' && c <= '7';
}
constexpr bool isIdentifierStart(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '$' || c == '_';
}
// A table: identifiers are most of the bytes of a source.
constexpr auto kIdentifierParts = [] {
  std::array<bool, 256> parts{};
  for (int c = 0; c < 256; ++c) parts[static_cast<size_t>(c)] = isIdentifierStart(c) || isDigit(c);
  return parts;
}();
constexpr bool isIdentifierPart(int c) {
  // The table is indexed by the low byte, so negative char values map to their unsigned byte.
  return kIdentifierParts[static_cast<uint8_t>(c)];
}

constexpr int hexDigitValue(int c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The C library's conversion, in the "C" locale whatever the process uses,
// so that "0.5" never depends on the user's decimal separator.
double textToDouble(const std::string& text) {
  // Created once and kept for the process.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
  // If no "C" locale object can be made, the process locale is used instead.
  if (cLocale == locale_t{}) return std::strtod(text.c_str(), nullptr);
  return strtod_l(text.c_str(), nullptr, cLocale);
}

}  // namespace

void Lexer::unterminated(const char* literal) {
  diagnostics_.error(input_.line(), "unterminated %s constant", literal);
}

Token Lexer::nextToken() {
  Token token;
  readToken(token);
  return token;
}

void Lexer::readToken(Token& token) {
  // Clears what an earlier token may have left, since a caller can reuse one Token.
  token.integer = 0;
  token.number = 0;
  token.text.clear();
  for (;;) {
    const int c = input_.get();
    if (c == '\n') {
      input_.countLine();
      continue;
    }
    // Tab, vertical tab, form feed and carriage return are skipped here; a line feed was already
    // handled above.
    if ((c >= 9 && c <= 13) || c == ' ') continue;
    // When it is no comment, skipComment puts the peeked character back and c goes on to the token
    // dispatch below.
    if ((c == '/' || c == '#') && skipComment(c)) continue;

    // Recorded after skipping, so the line is the one where the token starts.
    token.line = input_.line();
    if (c == 0) {
      token.kind = TokenKind::End;
    } else if (c == '"' || c == '\'') {
      token.kind = TokenKind::String;
      readString(c, token.text);
    } else if (isIdentifierStart(c)) {
      readIdentifier(c, token);
    } else if (isDigit(c) || (c == '.' && isDigit(input_.peek()))) {
      readNumber(c, token);
    } else if (c == '#' && input_.take('\'')) {
      token.kind = TokenKind::Integer;
      token.integer = readCharacter();
    } else {
      token.kind = readOperator(c);
    }
    return;
  }
}

// "/*" to "*/", or "//" and "#!" to the line feed, which is left for the
// caller to count. End of input ends any comment.
bool Lexer::skipComment(int c) {
  const int next = input_.get();
  if (c == '/' && next == '*') {
    bool afterStar = false;
    for (int inside = input_.get(); inside != 0; inside = input_.get()) {
      if (inside == '\n') input_.countLine();
      if (afterStar && inside == '/') return true;
      afterStar = inside == '*';
    }
    // Pushing back the 0 lets readToken see the end of input after an unterminated block comment.
    input_.unget(0);
    return true;
  }
  if ((c == '/' && next == '/') || (c == '#' && next == '!')) {
    int inside = input_.get();
    while (inside != '\n' && inside != 0) inside = input_.get();
    // The line feed is put back so readToken counts it exactly once.
    input_.unget(inside);
    return true;
  }
  input_.unget(next);
  return false;
}

// Longest match: "&&" wins over "&=", ">>>=" over ">>>" over ">>".
TokenKind Lexer::readOperator(int c) {
  // The second character is consumed only when it matches.
  auto pick = [this](int second, TokenKind ifSecond, TokenKind otherwise) {
    return input_.take(second) ? ifSecond : otherwise;
  };
  // The single-character kind is the default whenever no longer operator matches.
  TokenKind kind = charToken(static_cast<char>(c));
  switch (c) {
    case '=':
      if (input_.take('=')) kind = pick('=', TokenKind::StrictEqual, TokenKind::Equal);
      break;
    case '!':
      if (input_.take('=')) kind = pick('=', TokenKind::StrictNotEqual, TokenKind::NotEqual);
      break;
    case '<':
      if (input_.take('<')) {
        kind = pick('=', TokenKind::ShiftLeftAssign, TokenKind::ShiftLeft);
      } else {
        kind = pick('=', TokenKind::LessEqual, kind);
      }
      break;
    case '>':
      if (!input_.take('>')) {
        kind = pick('=', TokenKind::GreaterEqual, kind);
      } else if (input_.take('>')) {
        kind = pick('=', TokenKind::UnsignedShiftRightAssign, TokenKind::UnsignedShiftRight);
      } else {
        kind = pick('=', TokenKind::ShiftRightAssign, TokenKind::ShiftRight);
      }
      break;
    case '&':
      // "&&" does not look for a further '=', so "&&=" reads as LogicalAnd followed by an '='
      // token.
      kind = input_.take('&') ? TokenKind::LogicalAnd : pick('=', TokenKind::AndAssign, kind);
      break;
    case '|':
      kind = input_.take('|') ? TokenKind::LogicalOr : pick('=', TokenKind::OrAssign, kind);
      break;
    case '+':
      kind = input_.take('+') ? TokenKind::Increment : pick('=', TokenKind::AddAssign, kind);
      break;
    case '-':
      kind = input_.take('-') ? TokenKind::Decrement : pick('=', TokenKind::SubtractAssign, kind);
      break;
    case '*':
      kind = pick('=', TokenKind::MultiplyAssign, kind);
      break;
    case '/':
      kind = pick('=', TokenKind::DivideAssign, kind);
      break;
    case '%':
      kind = pick('=', TokenKind::ModuloAssign, kind);
      break;
    case '^':
      kind = pick('=', TokenKind::XorAssign, kind);
      break;
  }
  return kind;
}

// A keyword leaves the text empty.
void Lexer::readIdentifier(int c, Token& token) {
  std::string& text = token.text;
  text += static_cast<char>(c);
  // Consumes letters, digits, '$' and '_' as long as they continue.
  input_.appendWhile(text, isIdentifierPart);
  token.kind = keywordKind(text);
  if (token.kind == TokenKind::End) {
    token.kind = TokenKind::Identifier;
  } else {
    text.clear();
  }
}

// After "#'": one character or escape, then the closing quote.
int64_t Lexer::readCharacter() {
  int c = input_.get();
  if (c == '\\') {
    // The escape's letter is read here and passed to readEscape.
    c = readEscape(input_.get(), "character");
  } else if (c == '\n') {
    input_.countLine();
  }
  if (!input_.take('\'')) diagnostics_.error(input_.line(), "illegal character");
  // Truncated to a signed byte, so a value of 0xFF from "#'\xFF'" comes out as -1.
  return static_cast<int8_t>(c);
}

void Lexer::readNumber(int c, Token& token) {
  if (c == '0') {
    const int next = input_.peek();
    // A leading 0 starts a hex or octal integer unless a fraction or exponent follows it, as in
    // "0.5" or "0e3".
    if (next != '.' && next != 'e' && next != 'E') {
      token.kind = TokenKind::Integer;
      token.integer = readRadixInteger();
      return;
    }
  }
  readDecimal(c, token);
  // The digits were gathered in the text, which numbers leave empty.
  token.text.clear();
}

// After a leading "0": hexadecimal after "x", octal otherwise. Both wrap
// silently in 64 bits.
int64_t Lexer::readRadixInteger() {
  uint64_t value = 0;
  int c = 0;
  if (input_.take('x') || input_.take('X')) {
    for (c = input_.get(); hexDigitValue(c) >= 0; c = input_.get()) value = value * 16 + hexDigitValue(c);
  } else {
    for (c = input_.get(); isOctalDigit(c); c = input_.get()) value = value * 8 + (c - '0');
  }
  input_.unget(c);
  return static_cast<int64_t>(value);
}

// Digits only make an integer while the value fits in 64 bits; a fraction,
// an exponent or a larger value make a double.
void Lexer::readDecimal(int c, Token& token) {
  std::string& text = token.text;
  text += static_cast<char>(c);
  auto appendDigits = [&] {
    const size_t before = text.size();
    input_.appendWhile(text, isDigit);
    return text.size() > before;
  };
  // A number that starts with '.' has already passed its point, so no second point is accepted.
  bool isDouble = c == '.';
  appendDigits();
  if (!isDouble && input_.take('.')) {
    text += '.';
    isDouble = true;
    appendDigits();
  }
  const int exponent = input_.get();
  if (exponent == 'e' || exponent == 'E') {
    // The exponent marker is stored as 'e' whichever case was read.
    text += 'e';
    const int sign = input_.get();
    if (sign == '+' || sign == '-') {
      text += static_cast<char>(sign);
    } else {
      input_.unget(sign);
    }
    // At least one digit must follow the 'e' and optional sign; "1e" and "1e+" are errors.
    if (!appendDigits()) diagnostics_.error(input_.line(), "invalid exponent part in a decimal literal");
    isDouble = true;
  } else {
    input_.unget(exponent);
  }

  if (!isDouble) {
    constexpr auto kMax = std::numeric_limits<int64_t>::max();
    int64_t value = 0;
    bool fits = true;
    for (const char digit : text) {
      // Checks value * 10 + digit > max without overflowing. With 922337203685477580 already read,
      // the digit 7 fits ((max - 7) / 10 equals it), while 8 does not ((max - 8) / 10 is one
      // less), so the literal becomes a double.
      if (value > (kMax - (digit - '0')) / 10) {
        fits = false;
        break;
      }
      value = value * 10 + (digit - '0');
    }
    if (fits) {
      token.kind = TokenKind::Integer;
      token.integer = value;
      return;
    }
  }
  token.kind = TokenKind::Float;
  // Reached with the full text, including any point and exponent.
  token.number = textToDouble(text);
}

void Lexer::readString(int quote, std::string& text) {
  bool warnedLineFeed = false;
  for (int c = input_.get(); c != quote; c = input_.get()) {
    // unterminated throws, so the loop never appends the 0.
    if (c == 0) unterminated("string");
    if (c == '\\') {
      const int next = input_.get();
      // A backslash before a line feed continues the string onto the next line and adds no
      // character.
      if (next == '\n') {
        input_.countLine();
        continue;
      }
      c = readEscape(next, "string");
    } else if (c == '\n') {
      // Warns once per string, however many raw line feeds it contains.
      if (strictStrings_ && !warnedLineFeed) {
        diagnostics_.warning(input_.line(), "ECMAScript don't allow line terminators in %s constants", "string");
        warnedLineFeed = true;
      }
      input_.countLine();
    }
    // Escapes give byte values, so every character is stored as one byte.
    text += static_cast<char>(c);
  }
}

// c is the character after the backslash; the answer is a byte value.
int Lexer::readEscape(int c, const char* literal) {
  switch (c) {
    case 'a':
      return 7;
    case 'b':
      return 8;
    case 'f':
      return 12;
    case 'n':
      return 10;
    case 'r':
      return 13;
    case 't':
      return 9;
    case 'v':
      return 11;
    case '"':
    case '\'':
    case '?':
    case '\\':
      return c;
    case 'x':
      return readHexDigits(2, "\\x", literal);
    case 'u':
      return readHexDigits(4, "\\u", literal);
    // End of input right after the backslash; unterminated throws, so nothing falls through.
    case 0:
      unterminated(literal);
  }
  // A digit '0' to '7' starts an octal escape, including "\0".
  if (isOctalDigit(c)) return readOctal(c);
  // An unknown escape keeps just the character, so "\q" becomes 'q'.
  diagnostics_.warning(input_.line(), "unknown escape sequence '%c%c'", '\\', c);
  if (c == '\n') input_.countLine();
  return c;
}

// \xHH and \uHHHH; a \u escape keeps only the byte of its last two digits.
int Lexer::readHexDigits(int count, const char* escape, const char* literal) {
  std::array<int, 4> digits{};
  // All digits are read before any is checked, so the error message can show the whole escape.
  for (int i = 0; i < count; ++i) {
    digits[i] = input_.get();
    if (digits[i] == 0) unterminated(literal);
  }
  for (int i = 0; i < count; ++i) {
    if (hexDigitValue(digits[i]) >= 0) continue;
    // error throws, so a two-digit escape never reaches the four-digit message.
    if (count == 2) {
      diagnostics_.error(input_.line(), "illegal character '%s%c%c'", escape, digits[0], digits[1]);
    }
    diagnostics_.error(input_.line(), "illegal unicode character '%s%c%c%c%c'", escape, digits[0], digits[1], digits[2],
                       digits[3]);
  }
  return hexDigitValue(digits[count - 2]) * 16 + hexDigitValue(digits[count - 1]);
}

// A leading 0 takes up to three more octal digits, 1-7 up to two more.
int Lexer::readOctal(int first) {
  int value = first - '0';
  // "\101" gives 1, then 8 + 0, then 64 + 1 = 65; "\0101" also gives 65 through its extra leading
  // 0.
  for (int more = first == '0' ? 3 : 2; more > 0; --more) {
    const int c = input_.get();
    if (!isOctalDigit(c)) {
      input_.unget(c);
      break;
    }
    value = value * 8 + (c - '0');
  }
  // Three octal digits can exceed a byte: "\777" is 511, kept as 255.
  return value & 0xFF;
}

// Escapes the regular-expression engine understands (\d, \w, \/ …) reach it
// with their backslash: after an unknown letter the backslash is stored and
// the letter read again, so "\/" ends the body and "\\" starts a new escape.
RegularExpression Lexer::readRegularExpression() {
  RegularExpression expression;
  std::string& body = expression.body;
  for (int c = input_.get(); c != '/'; c = input_.get()) {
    if (c == 0) unterminated("regular expression");
    if (c == '\n') input_.countLine();
    if (c != '\\') {
      body += static_cast<char>(c);
      continue;
    }
    const int next = input_.get();
    switch (next) {
      // A backslash before a line feed drops both characters from the body.
      case '\n':
        input_.countLine();
        break;
      case 'f':
      case 'n':
      case 'r':
      case 't':
      case 'v':
      case '0':
      case 'u':
      case 'x':
        // These escapes become the raw byte itself; '0' goes through readOctal and may take up to
        // three more octal digits.
        body += static_cast<char>(readEscape(next, "regular expression"));
        break;
      case 'c': {
        const int control = input_.get();
        if (control == 0) unterminated("regular expression");
        // "\c" and its control letter are kept as written.
        body += "\\c";
        body += static_cast<char>(control);
        if (control == '\n') input_.countLine();
        break;
      }
      default:
        body += '\\';
        input_.unget(next);
    }
  }
  for (int c = input_.get();; c = input_.get()) {
    // regExpFlag gives a flag's bit, or 0 for any other character; a repeated flag letter just
    // sets its bit again.
    if (!regExpFlag(c)) {
      input_.unget(c);
      break;
    }
    expression.flags |= regExpFlag(c);
  }
  return expression;
}

}  // namespace plumet::script
