// Conversions, comparisons and the arithmetic rules every part of the engine
// and every native function shares.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "script/runtime/value.h"

namespace plumet::script {

class Engine;

enum class Hint { String, Number };

Value toString(Engine& engine, const Value& value);
Value toNumber(Engine& engine, const Value& value);
int64_t toInteger(Engine& engine, const Value& value);
int32_t toInt32(Engine& engine, const Value& value);
bool toBoolean(const Value& value);
Value toObject(Engine& engine, const Value& value);
Value toPrimitive(Engine& engine, const Value& value, Hint hint);
Value typeOf(Engine& engine, const Value& value);
// toString, then the 8-bit form.
std::string toAnsi(Engine& engine, const Value& value);
// The type names of host interfaces: tags 2..7 give "boolean", "integer",
// "string", "float", "array", "object"; anything else "unknown".
std::string_view typeName(Tag tag);
// Case-insensitive reverse lookup; 0 for an unknown name.
int typeFromName(std::string_view name);

// The number a text reads as (Integer, Float or NaN).
Value numberFromText(std::u16string_view text);

bool strictEquals(const Value& a, const Value& b);
bool looseEquals(Engine& engine, const Value& a, const Value& b);
enum class Relation { Less, LessOrEqual, Greater, GreaterOrEqual };
bool compare(Engine& engine, const Value& a, const Value& b, Relation relation);

Value add(Engine& engine, const Value& a, const Value& b);
Value subtract(Engine& engine, const Value& a, const Value& b);
Value multiply(Engine& engine, const Value& a, const Value& b);
Value divide(Engine& engine, const Value& a, const Value& b);
Value remainder(Engine& engine, const Value& a, const Value& b);
Value negate(Engine& engine, const Value& value);
enum class BitOperation { And, Or, Xor, ShiftLeft, ShiftRight, UnsignedShiftRight };
Value bitwise(Engine& engine, const Value& a, const Value& b, BitOperation operation);

// A Float, or the Integer it equals when `integral` results are wanted.
inline double asDouble(const Value& v) {
  return v.tag == Tag::Integer ? static_cast<double>(v.integer) : v.number;
}

}  // namespace plumet::script
