// The lexer: Ember Script source text (8-bit) to tokens, and regular
// expression bodies on the parser's request. It counts lines in the stream
// and reports through the compilation's diagnostics; errors throw
// CompileError.
#pragma once

#include <cstdint>
#include <string>

#include "script/compiler/char_stream.h"
#include "script/compiler/diagnostics.h"
#include "script/compiler/token.h"
#include "script/unit/regexp_flags.h"

namespace plumet::script {

struct RegularExpression {
  std::string body;
  int flags = 0;
};

class Lexer {
 public:
  // strictStrings: warn about line feeds inside string literals, which
  // ECMAScript does not allow.
  Lexer(CharStream& input, Diagnostics& diagnostics, bool strictStrings = false)
      : input_(input), diagnostics_(diagnostics), strictStrings_(strictStrings) {}

  Token nextToken();
  // The same into token, whose text keeps its buffer from token to token.
  void readToken(Token& token);
  // After the parser took a "/" in operand position: the body up to the
  // closing "/", then the flag letters g, i and m.
  RegularExpression readRegularExpression();

 private:
  bool skipComment(int c);
  TokenKind readOperator(int c);
  void readIdentifier(int c, Token& token);
  int64_t readCharacter();
  void readNumber(int c, Token& token);
  int64_t readRadixInteger();
  void readDecimal(int c, Token& token);
  void readString(int quote, std::string& text);
  int readEscape(int c, const char* literal);
  int readHexDigits(int count, const char* escape, const char* literal);
  int readOctal(int first);
  [[noreturn]] void unterminated(const char* literal);

  CharStream& input_;
  Diagnostics& diagnostics_;
  bool strictStrings_;
};

}  // namespace plumet::script
