// Tokens of Ember Script. A single-character token's kind is the
// character's code (sign-extended, so bytes above 127 are negative and never
// meet the named kinds); the named kinds keep their fixed numbers.
#pragma once

#include <cstdint>
#include <string>

namespace plumet::script {

enum class TokenKind : int {
  // The single characters the grammar uses, named so that a switch over
  // kinds may list them as cases.
  LeftParen = '(',
  RightParen = ')',
  LeftBracket = '[',
  RightBracket = ']',
  LeftBrace = '{',
  RightBrace = '}',
  Semicolon = ';',
  Comma = ',',
  Dot = '.',
  Question = '?',
  Colon = ':',
  Assign = '=',
  Less = '<',
  Greater = '>',
  Plus = '+',
  Minus = '-',
  Star = '*',
  Slash = '/',
  Percent = '%',
  Ampersand = '&',
  Bar = '|',
  Caret = '^',
  Bang = '!',
  Tilde = '~',

  End = 128,
  Integer = 129,
  Float = 130,
  String = 131,
  Identifier = 132,
  // Keywords, 133..167.
  Break = 133,
  Continue,
  Delete,
  Else,
  For,
  Function,
  If,
  In,
  New,
  Return,
  This,
  Typeof,
  Var,
  Void,
  While,
  With,
  Case,
  Catch,
  Class,
  Const,
  Debugger,
  Default,
  Do,
  Enum,
  Export,
  Extends,
  Finally,
  Import,
  Super,
  Switch,
  Throw,
  Try,
  Null,
  True,
  False,
  // Operators, 168..191.
  Equal = 168,               // ==
  NotEqual,                  // !=
  LessEqual,                 // <=
  GreaterEqual,              // >=
  LogicalAnd,                // &&
  LogicalOr,                 // ||
  Increment,                 // ++
  Decrement,                 // --
  MultiplyAssign,            // *=
  DivideAssign,              // /=
  ModuloAssign,              // %=
  AddAssign,                 // +=
  SubtractAssign,            // -=
  AndAssign,                 // &=
  XorAssign,                 // ^=
  OrAssign,                  // |=
  ShiftLeftAssign,           // <<=
  ShiftLeft,                 // <<
  ShiftRight,                // >>
  UnsignedShiftRight,        // >>>
  ShiftRightAssign,          // >>=
  UnsignedShiftRightAssign,  // >>>=
  StrictEqual,               // ===
  StrictNotEqual,            // !==
  // Keywords added to the language, 192..195.
  Undefined = 192,
  Struct,
  DllImport,
  As,
};

static_assert(static_cast<int>(TokenKind::False) == 167 && static_cast<int>(TokenKind::StrictNotEqual) == 191 &&
              static_cast<int>(TokenKind::As) == 195);

constexpr TokenKind charToken(char c) {
  return static_cast<TokenKind>(static_cast<signed char>(c));
}

struct Token {
  TokenKind kind = TokenKind::End;
  int64_t integer = 0;  // integer and character literals
  double number = 0;    // floating literals
  std::string text;     // identifiers and strings, 8-bit
  int line = 0;         // the stream's line when the token started
};

}  // namespace plumet::script
