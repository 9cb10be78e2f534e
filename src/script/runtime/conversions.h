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
// Text of an Integer, Float or NaN as every number-to-text conversion gives it.
Value numberToString(Engine& engine, const Value& number);
// Scripts were written against a C runtime whose exponents have at least
// three digits ("1e+006"); ours prints two.
void widenExponent(std::string& text);
// A negative value prints as its 64-bit two's-complement pattern in every
// radix but 10.
std::string integerText(int64_t number, int radix);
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

inline int64_t integerBitwise(int64_t x, int64_t y, BitOperation operation) {
  const auto ux = static_cast<uint64_t>(x);
  const auto count = static_cast<uint64_t>(y);
  switch (operation) {
    case BitOperation::And:
      return x & y;
    case BitOperation::Or:
      return x | y;
    case BitOperation::Xor:
      return x ^ y;
    case BitOperation::ShiftLeft:
      // The count is taken AND 255; counts of 64 and more shift everything out.
      return (count & 255) >= 64 ? 0 : static_cast<int64_t>(ux << (count & 255));
    case BitOperation::ShiftRight:
      return count >= 64 ? (x < 0 ? -1 : 0) : (x >> count);
    case BitOperation::UnsignedShiftRight:
      return count >= 64 ? 0 : static_cast<int64_t>(ux >> count);
  }
  return 0;
}

// The double an Integer or a Float stands for.
inline double asDouble(const Value& v) {
  return v.tag == Tag::Integer ? static_cast<double>(v.integer) : v.number;
}

}  // namespace plumet::script
