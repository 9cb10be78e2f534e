// Regular-expression values: what literals load as and what the String
// methods match, replace, search and split with. The matcher itself stays
// behind this header.
#pragma once

#include <cstdint>
#include <string_view>

#include "script/runtime/value.h"

namespace plumet::script {

class Engine;
struct RegExp;

// A RegExp value compiled from a literal's pattern and flag bits; null, with
// one trace line giving the reason, when the pattern does not compile.
Value createRegExp(Engine& engine, std::u16string_view pattern, uint8_t flags);

// The compiled expression a value holds, or null when it is no RegExp value.
RegExp* regExpOf(const Value& value);

// The String methods' forms for a RegExp argument. They run no script code,
// so the units they are handed stay valid throughout.
Value matchRegExp(Engine& engine, RegExp& regExp, const Value& subject);
Value searchRegExp(Engine& engine, RegExp& regExp, std::u16string_view subject);
Value replaceRegExp(Engine& engine, RegExp& regExp, std::u16string_view subject, std::u16string_view text);
Value splitRegExp(Engine& engine, RegExp& regExp, std::u16string_view subject, int64_t limit);

}  // namespace plumet::script
