// The lexer: Ember Script source text (8-bit) to tokens, and regular
// expression bodies on the parser's request. It counts lines in the stream
// and reports through the compilation's diagnostics; errors throw
// CompileError.
#pragma once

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
  // After the parser took a "/" in operand position: the body up to the
  // closing "/", then the flag letters g, i and m.
  RegularExpression readRegularExpression();

 private:
  bool skipComment(int c);
  Token readOperator(int c);
  Token readIdentifier(int c);
  Token readCharacter();
  Token readNumber(int c);
  Token readRadixInteger();
  Token readDecimal(int c);
  Token readString(int quote);
  int readEscape(int c, const char* literal);
  int readHexDigits(int count, const char* escape, const char* literal);
  int readOctal(int first);
  bool take(int expected);
  [[noreturn]] void unterminated(const char* literal);

  CharStream& input_;
  Diagnostics& diagnostics_;
  bool strictStrings_;
};

}  // namespace plumet::script
