/*
 * Converts and compares script values: text to numbers and back, the string, number, boolean,
 * object and primitive conversions, loose and strict equality, ordering, and arithmetic.
 * Converting an array, function, object or host object calls into its type class, the method-call
 * entry point or its host class method. Any such conversion can therefore run other code and can
 * raise runtime errors. Integer arithmetic wraps in 64 bits instead of turning into a Float, and a
 * Float result that is NaN becomes the NaN tag.
 */
#include "script/runtime/conversions.h"

#include <array>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cwctype>
#include <limits>

#include "script/runtime/engine.h"
#include "script/runtime/engine_internals.h"
#include "script/runtime/host.h"
#include "script/runtime/members.h"
#include "script/runtime/property_table.h"
#include "script/runtime/strings.h"

namespace plumet::script {

namespace {

// Fixed texts are built with staticString.
Value fixedText(Engine& engine, std::u16string_view text) {
  return staticString(engine, text);
}

// The type class's method, asked with a pointer to the receiver.
bool callTypeMethod(Engine& engine, const Value& receiver, Atom method, Value& result) {
  const auto tag = static_cast<uint32_t>(receiver.tag);
  // The receiver's tag indexes the type class table. A tag at or beyond kTypeClassCount, or one
  // with no class or method handler, returns false, and the caller falls back to its default.
  ClassRecord* cls = tag < kTypeClassCount ? internals(engine).typeClasses[tag] : nullptr;
  if (cls == nullptr || cls->method == nullptr) return false;
  // A local copy is passed, so nothing the method writes through the pointer reaches the caller's
  // Value.
  Value self = receiver;
  // Each of these calls passes a single argument, the integer 0.
  Value argv[1] = {Value::fromInteger(0)};
  result = Value::undefined();
  return callClassMethod(engine, *cls, &self, method, argv, result);
}

bool callHostMethod(Engine& engine, const Value& receiver, Atom method, Value& result) {
  ClassRecord* cls = receiver.host->cls;
  if (cls->method == nullptr) return false;
  Value argv[1] = {Value::fromInteger(0)};
  result = Value::undefined();
  // Host methods receive the instance's native data pointer rather than the Value.
  return callClassMethod(engine, *cls, receiver.host->data, method, argv, result);
}

// A method of an Object, through the method-call entry point: a failure
// inside it only makes the call count as failed.
bool callObjectMethod(Engine& engine, const Value& object, Atom method, Value& result) {
  const Value argv[1] = {Value::fromInteger(0)};
  if (!callMethod(engine, object, engine.atomText(method), argv)) return false;
  // On success, the method's return value is read from the engine's result slot.
  result = internals(engine).result;
  return true;
}

// The ASCII prefix of a text, for the C library's number readers.
std::string asciiPrefix(std::u16string_view text) {
  // Stops at the first NUL or non-ASCII unit: u"1.5é" gives "1.5".
  std::string ascii;
  for (const char16_t unit : text) {
    if (unit == 0 || unit > 0x7F) break;
    ascii.push_back(static_cast<char>(unit));
  }
  return ascii;
}

// The C library's decimal reader in the C locale; nullopt when it consumed nothing.
std::optional<double> readDouble(std::u16string_view text) {
  // Created once and kept, so parsing never depends on the process locale's decimal separator.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
  const std::string ascii = asciiPrefix(text);
  char* end = nullptr;
  const double value = strtod_l(ascii.c_str(), &end, cLocale);
  // strtod_l reports that nothing was converted by leaving end at the start of the text.
  if (end == ascii.c_str()) return std::nullopt;
  return value;
}

int digitValue(char16_t unit) {
  if (unit >= u'0' && unit <= u'9') return unit - u'0';
  if (unit >= u'a' && unit <= u'z') return unit - u'a' + 10;
  if (unit >= u'A' && unit <= u'Z') return unit - u'A' + 10;
  // 99 is above every radix used here, so any other unit ends a run of digits.
  return 99;
}

size_t skipSpace(std::u16string_view text, size_t at) {
  while (at < text.size() && std::iswspace(static_cast<wint_t>(text[at]))) ++at;
  return at;
}

std::string floatText(double number) {
  if (std::isnan(number)) return "NaN";
  if (std::isinf(number)) return number > 0 ? "1.#INF" : "-1.#INF";
  // to_chars: "%g" without the process locale's decimal separator.
  std::array<char, 32> buffer;
  // Six significant digits in general format: 1234567.0 gives "1.23457e+06", which widenExponent
  // turns into "1.23457e+006".
  const auto end =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), number, std::chars_format::general, 6).ptr;
  std::string text(buffer.data(), end);
  widenExponent(text);
  return text;
}

std::string plainText(const Value& number) {
  switch (number.tag) {
    case Tag::Integer:
      return integerText(number.integer, 10);
    case Tag::Float:
      return floatText(number.number);
    default:
      // Any other tag, NaN included, prints as NaN.
      return "NaN";
  }
}

}  // namespace

Value numberFromText(std::u16string_view text) {
  // An empty text is the Integer 0, but whitespace alone reaches the decimal reader with nothing
  // to read and ends as NaN.
  if (text.empty()) return Value::fromInteger(0);
  size_t at = skipSpace(text, 0);
  bool negative = false;
  // A single sign may be followed by whitespace before the digits: " - 12" reads as the Integer
  // -12.
  if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) {
    negative = text[at] == u'-';
    at = skipSpace(text, at + 1);
  }
  int radix = 10;
  // "0x" counts as hex only when a hex digit follows it. Otherwise a leading 0 selects octal, so
  // "017" is 15 and "09" stops at the 9, giving 0.
  if (at + 1 < text.size() && text[at] == u'0' && (text[at + 1] == u'x' || text[at + 1] == u'X') &&
      at + 2 < text.size() && digitValue(text[at + 2]) < 16) {
    radix = 16;
    at += 2;
  } else if (at < text.size() && text[at] == u'0') {
    radix = 8;
  }
  const size_t digitsStart = at;
  uint64_t magnitude = 0;
  double approximate = 0;
  bool overflowed = false;
  for (; at < text.size() && digitValue(text[at]) < radix; ++at) {
    const int digit = digitValue(text[at]);
    // A parallel double keeps an approximate value, which is used when the exact magnitude
    // overflows.
    approximate = approximate * radix + digit;
    // The limit depends on the sign: the magnitude may reach INT64_MAX, or INT64_MAX + 1 when
    // negative, so "-9223372036854775808" stays an Integer.
    if (magnitude > (static_cast<uint64_t>(INT64_MAX) + (negative ? 1 : 0) - digit) / radix) overflowed = true;
    magnitude = magnitude * radix + digit;
  }
  if (at > digitsStart) {
    // The whole text is read again as a decimal number; when that reads
    // nothing (" - 1.5": no sign may stand apart there) it is the Float 0.
    if (at < text.size() &&
        (text[at] == u'.' || text[at] == u'e' || text[at] == u'E' || text[at] == u'd' || text[at] == u'D')) {
      return Value::fromFloat(readDouble(text).value_or(0.0));
    }
    if (overflowed) return Value::fromFloat(negative ? -approximate : approximate);
    // Negating the magnitude in unsigned arithmetic turns 2^63 into INT64_MIN without a signed
    // overflow.
    return Value::fromInteger(negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude));
  }
  // With no run of digits, the text from its first non-space unit goes to the decimal reader,
  // which handles forms such as ".5" or "-.5".
  const auto value = readDouble(text.substr(skipSpace(text, 0)));
  if (!value) return Value::nan();
  // A NaN read from the text becomes the NaN tag rather than a Float.
  return std::isnan(*value) ? Value::nan() : Value::fromFloat(*value);
}

void widenExponent(std::string& text) {
  const size_t e = text.find_first_of("eE");
  if (e == std::string::npos) return;
  // A sign always follows the e in to_chars output. The exponent is padded to at least three
  // digits: "e+06" becomes "e+006".
  const size_t digits = e + 2;  // past the exponent's sign
  const size_t count = text.size() - digits;
  if (count < 3) text.insert(digits, 3 - count, '0');
}

std::string integerText(int64_t number, int radix) {
  std::array<char, 72> buffer;
  char* const first = buffer.data();
  char* const last = first + buffer.size();
  // Radixes other than 10 print the two's complement bits as unsigned: -1 in radix 16 is
  // "ffffffffffffffff". The 72-character buffer fits all 64 binary digits.
  const auto end = radix == 10 ? std::to_chars(first, last, number).ptr
                               : std::to_chars(first, last, static_cast<uint64_t>(number), radix).ptr;
  return std::string(first, end);
}

Value numberToString(Engine& engine, const Value& number) {
  return stringFromAnsi(engine, plainText(number));
}

Value toString(Engine& engine, const Value& value) {
  Value result;
  switch (value.tag) {
    // Undefined and Null both give "undefined".
    case Tag::Undefined:
    case Tag::Null:
      return fixedText(engine, u"undefined");
    case Tag::String:
      return value;
    case Tag::Integer:
    case Tag::Float:
    case Tag::NaN:
      return numberToString(engine, value);
    case Tag::Boolean:
    case Tag::Array:
    case Tag::Function:
      // Booleans, arrays and functions ask their type class for toString. A failed call or a
      // non-String result falls back to a fixed text.
      if (callTypeMethod(engine, value, kToStringAtom, result) && result.tag == Tag::String) return result;
      return fixedText(engine, value.tag == Tag::Boolean ? (value.integer ? u"true" : u"false") : u"object");
    case Tag::Object:
      if (callObjectMethod(engine, value, kToStringAtom, result) && result.tag == Tag::String) return result;
      return fixedText(engine, u"object");
    case Tag::HostObject:
      if (callHostMethod(engine, value, kToStringAtom, result) && result.tag == Tag::String) return result;
      return fixedText(engine, u"object");
    case Tag::Name:
      // A Name gives its atom's text.
      return stringFromAnsi(engine, engine.atomText(value.atom));
    default:
      return fixedText(engine, u"unknown");
  }
}

std::string toAnsi(Engine& engine, const Value& value) {
  return ansiFromString(*toString(engine, value).string);
}

Value toNumber(Engine& engine, const Value& value) {
  switch (value.tag) {
    case Tag::Null:
      return Value::fromInteger(0);
    case Tag::Boolean:
      return Value::fromInteger(value.integer ? 1 : 0);
    case Tag::Integer:
    case Tag::Float:
    case Tag::NaN:
      return value;
    case Tag::String:
      return numberFromText(value.string->view());
    case Tag::Array:
    case Tag::Object:
    case Tag::HostObject:
    case Tag::Function: {
      // Composite values go through toPrimitive with a Number hint. Only a String, number, Boolean
      // or Null result is converted further; anything else is NaN.
      const Value primitive = toPrimitive(engine, value, Hint::Number);
      return primitive.tag == Tag::String || primitive.isNumber() || primitive.tag == Tag::Boolean ||
                     primitive.tag == Tag::Null
                 ? toNumber(engine, primitive)
                 : Value::nan();
    }
    default:
      // Undefined and every other tag give NaN.
      return Value::nan();
  }
}

int64_t toInteger(Engine& engine, const Value& value) {
  // Integers skip conversion entirely.
  const Value number = value.tag == Tag::Integer ? value : toNumber(engine, value);
  if (number.tag == Tag::Integer) return number.integer;
  if (number.tag != Tag::Float || !std::isfinite(number.number)) return 0;
  const double truncated = std::trunc(number.number);
  // Outside the 64-bit range the conversion is undefined; saturate.
  if (truncated >= 9.2233720368547758e18) return INT64_MAX;
  if (truncated <= -9.2233720368547758e18) return INT64_MIN;
  return static_cast<int64_t>(truncated);
}

int32_t toInt32(Engine& engine, const Value& value) {
  // Keeps the low 32 bits and reads them as signed: 4294967297 gives 1, and 2147483648 gives
  // -2147483648.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(toInteger(engine, value))));
}

bool toBoolean(const Value& value) {
  switch (value.tag) {
    case Tag::Boolean:
    case Tag::Integer:
      return value.integer != 0;
    case Tag::Float:
      return value.number != 0.0;
    case Tag::String:
      // Only an empty String is false.
      return value.string->length != 0;
    case Tag::Array:
    case Tag::Object:
    case Tag::HostObject:
    case Tag::Function:
      return true;
    default:
      // Undefined, Null, NaN and every other tag are false.
      return false;
  }
}

Value toObject(Engine& engine, const Value& value) {
  switch (value.tag) {
    case Tag::String:
      // A String becomes a new String record made from the same text.
      return newString(engine, value.string->view());
    case Tag::Boolean:
    case Tag::Integer:
    case Tag::Float:
    case Tag::Array:
    case Tag::Object:
    case Tag::HostObject:
    case Tag::Function:
    case Tag::NaN:
      return value;
    default:
      // Undefined, Null and every other tag raise a runtime error.
      engine.raiseRuntimeError("Can't convert to object");
  }
}

namespace {

[[noreturn]] void noPrimitive(Engine& engine) {
  engine.raiseRuntimeError("Can't convert to primitive type");
}

Value objectToPrimitive(Engine& engine, const Value& value, Hint hint) {
  Value result;
  // With a String hint, toString is tried first and valueOf second. If neither yields a primitive,
  // the conversion raises an error.
  if (hint == Hint::String) {
    if (callObjectMethod(engine, value, kToStringAtom, result) && result.isPrimitive()) return result;
    if (!callObjectMethod(engine, value, kValueOfAtom, result) || !result.isPrimitive()) noPrimitive(engine);
    return result;
  }
  // With a Number hint, valueOf is tried first; otherwise toString converts the object, and that
  // gives "object" when the object's own toString fails.
  if (callObjectMethod(engine, value, kValueOfAtom, result) && result.isPrimitive()) return result;
  return toString(engine, value);
}

Value hostToPrimitive(Engine& engine, const Value& value, Hint hint) {
  // A host class with no method handler cannot be converted at all.
  if (value.host->cls->method == nullptr) noPrimitive(engine);
  Value result;
  if (hint == Hint::String) {
    // With a String hint, whichever of toString or valueOf succeeds first is returned as it is.
    if (callHostMethod(engine, value, kToStringAtom, result) || callHostMethod(engine, value, kValueOfAtom, result)) {
      return result;
    }
    noPrimitive(engine);
  }
  if (callHostMethod(engine, value, kValueOfAtom, result)) return result;
  return toString(engine, value);
}

}  // namespace

Value toPrimitive(Engine& engine, const Value& value, Hint hint) {
  if (value.isPrimitive()) return value;
  switch (value.tag) {
    case Tag::Object:
      return objectToPrimitive(engine, value, hint);
    case Tag::Array:
    case Tag::Function:
      // Arrays and functions convert through toString whatever the hint.
      return toString(engine, value);
    case Tag::HostObject:
      return hostToPrimitive(engine, value, hint);
    default:
      noPrimitive(engine);
  }
}

Value typeOf(Engine& engine, const Value& value) {
  // Indexed by tag value; a tag past the end of the table gives an empty text, as do the empty
  // entries.
  static constexpr std::u16string_view kNames[] = {
      u"undefined", u"object", u"boolean", u"number", u"string", u"number",   u"object",
      u"object",    u"",       u"",        u"",       u"object", u"function", u"number",
  };
  const auto tag = static_cast<uint32_t>(value.tag);
  return fixedText(engine, tag < std::size(kNames) ? kNames[tag] : u"");
}

std::string_view typeName(Tag tag) {
  static constexpr std::string_view kNames[] = {"boolean", "integer", "string", "float", "array", "object"};
  const auto t = static_cast<uint32_t>(tag);
  // Only tag values 2 through 7 have names, taken in table order; every other tag is "unknown".
  return t >= 2 && t <= 7 ? kNames[t - 2] : "unknown";
}

namespace {

bool sameRecord(const Value& a, const Value& b) {
  // Called only when both tags match, so b's fields are read under a's tag.
  switch (a.tag) {
    case Tag::Integer:
    case Tag::Boolean:
      return a.integer == b.integer;
    case Tag::Float:
      return a.number == b.number;
    case Tag::String:
      return a.string->view() == b.string->view();
    case Tag::HostObject:
      // Two host values are the same when they are the same instance, or when they share a class
      // and a non-null native data pointer.
      return a.host == b.host ||
             (a.host->cls == b.host->cls && a.host->data == b.host->data && a.host->data != nullptr);
    case Tag::Name:
      return a.atom == b.atom;
    default:
      // Arrays, Objects and Functions compare by record identity.
      return a.pointer == b.pointer;
  }
}

bool isLooseOperand(Tag tag) {
  return tag == Tag::String || tag == Tag::Boolean || tag == Tag::Integer || tag == Tag::Float || tag == Tag::NaN;
}

bool numbersEqual(const Value& a, const Value& b) {
  // NaN is never equal, not even to itself.
  if (a.tag == Tag::NaN || b.tag == Tag::NaN) return false;
  if (a.tag == Tag::Integer && b.tag == Tag::Integer) return a.integer == b.integer;
  return asDouble(a) == asDouble(b);
}

}  // namespace

bool strictEquals(const Value& a, const Value& b) {
  if (a.tag == b.tag) {
    // Undefined and Null equal their own tag. NaN, Name and the reserved tags are never strictly
    // equal, even to the same tag.
    switch (a.tag) {
      case Tag::Undefined:
      case Tag::Null:
        return true;
      case Tag::Reserved8:
      case Tag::Reserved9:
      case Tag::Name:
      case Tag::NaN:
        return false;
      default:
        return sameRecord(a, b);
    }
  }
  // Integer and Float compare by value: 1 === 1.0 is true.
  if ((a.tag == Tag::Integer && b.tag == Tag::Float) || (a.tag == Tag::Float && b.tag == Tag::Integer)) {
    return asDouble(a) == asDouble(b);
  }
  return false;
}

bool looseEquals(Engine& engine, const Value& a, const Value& b) {
  if (a.tag == b.tag) {
    if (a.tag == Tag::Undefined || a.tag == Tag::Null) return true;
    if (a.tag == Tag::NaN) return false;
    return sameRecord(a, b);
  }
  const auto isNothing = [](Tag t) { return t == Tag::Undefined || t == Tag::Null; };
  // Undefined and Null are loosely equal to each other.
  if (isNothing(a.tag) && isNothing(b.tag)) return true;
  if (a.isNumber() && b.isNumber()) return numbersEqual(a, b);
  // Mixed primitives compare as numbers: "10" == 10 and true == 1 hold, and "" converts to 0, so
  // "" == false holds too.
  if (isLooseOperand(a.tag) && isLooseOperand(b.tag)) return numbersEqual(toNumber(engine, a), toNumber(engine, b));
  // Only Objects are converted here; an Array, Function or host object equals only a value of its
  // own tag.
  if (a.tag == Tag::Object && isLooseOperand(b.tag))
    return looseEquals(engine, toPrimitive(engine, a, Hint::Number), b);
  if (b.tag == Tag::Object && isLooseOperand(a.tag))
    return looseEquals(engine, a, toPrimitive(engine, b, Hint::Number));
  return false;
}

bool compare(Engine& engine, const Value& a, const Value& b, Relation relation) {
  int order;
  if (a.tag == Tag::String && b.tag == Tag::String) {
    // Strings order by UTF-16 code unit.
    const int c = a.string->view().compare(b.string->view());
    order = c < 0 ? -1 : (c > 0 ? 1 : 0);
  } else if (a.tag == Tag::Integer && b.tag == Tag::Integer) {
    order = a.integer < b.integer ? -1 : (a.integer > b.integer ? 1 : 0);
  } else {
    const Value x = toNumber(engine, a);
    const Value y = toNumber(engine, b);
    // NaN makes every relation false.
    if (x.tag == Tag::NaN || y.tag == Tag::NaN) return false;
    if (x.tag == Tag::Integer && y.tag == Tag::Integer) {
      order = x.integer < y.integer ? -1 : (x.integer > y.integer ? 1 : 0);
    } else {
      const double dx = asDouble(x), dy = asDouble(y);
      if (std::isnan(dx) || std::isnan(dy)) return false;
      order = dx < dy ? -1 : (dx > dy ? 1 : 0);
    }
  }
  switch (relation) {
    case Relation::Less:
      return order < 0;
    case Relation::LessOrEqual:
      return order <= 0;
    case Relation::Greater:
      return order > 0;
    case Relation::GreaterOrEqual:
      return order >= 0;
  }
  return false;
}

namespace {

int64_t wrappingAdd(int64_t a, int64_t b) {
  // Wraps through unsigned arithmetic: INT64_MAX + 1 gives INT64_MIN.
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
int64_t wrappingSub(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
int64_t wrappingMul(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}

Value floatResult(double d) {
  return std::isnan(d) ? Value::nan() : Value::fromFloat(d);
}

bool isZero(const Value& v) {
  return v.tag == Tag::Integer ? v.integer == 0 : v.number == 0.0;
}
bool isInfinite(const Value& v) {
  return v.tag == Tag::Float && std::isinf(v.number);
}

}  // namespace

Value add(Engine& engine, const Value& a, const Value& b) {
  if (a.tag == Tag::Integer && b.tag == Tag::Integer) return Value::fromInteger(wrappingAdd(a.integer, b.integer));
  // A String on either side makes + concatenate: 1 + "2" is "12".
  if (a.tag == Tag::String || b.tag == Tag::String) {
    const Value left = toString(engine, a);
    // The left text stays on the stack while the right side converts. That conversion may run
    // other code, and a collection during it still finds left as a root.
    engine.push(left);
    const Value right = toString(engine, b);
    engine.pop(1);
    return concatStrings(engine, left.string->view(), right.string->view());
  }
  const Value x = toNumber(engine, a), y = toNumber(engine, b);
  if (x.tag == Tag::NaN || y.tag == Tag::NaN) return Value::nan();
  // Integers produced by conversion stay Integers: true + 1 is the Integer 2.
  if (x.tag == Tag::Integer && y.tag == Tag::Integer) return Value::fromInteger(wrappingAdd(x.integer, y.integer));
  return floatResult(asDouble(x) + asDouble(y));
}

Value subtract(Engine& engine, const Value& a, const Value& b) {
  if (a.tag == Tag::Integer && b.tag == Tag::Integer) return Value::fromInteger(wrappingSub(a.integer, b.integer));
  const Value x = toNumber(engine, a), y = toNumber(engine, b);
  if (x.tag == Tag::NaN || y.tag == Tag::NaN) return Value::nan();
  return floatResult(asDouble(x) - asDouble(y));
}

Value multiply(Engine& engine, const Value& a, const Value& b) {
  if (a.tag == Tag::Integer && b.tag == Tag::Integer) return Value::fromInteger(wrappingMul(a.integer, b.integer));
  const Value x = toNumber(engine, a), y = toNumber(engine, b);
  if (x.tag == Tag::NaN || y.tag == Tag::NaN) return Value::nan();
  // Infinity times zero is NaN.
  if ((isInfinite(x) && isZero(y)) || (isZero(x) && isInfinite(y))) return Value::nan();
  return floatResult(asDouble(x) * asDouble(y));
}

Value divide(Engine& engine, const Value& a, const Value& b) {
  const Value x = toNumber(engine, a), y = toNumber(engine, b);
  if (x.tag == Tag::NaN || y.tag == Tag::NaN) return Value::nan();
  // Division always goes through doubles, so 1 / 2 is the Float 0.5. 0 / 0 and Infinity / Infinity
  // are NaN, and Infinity / 0 returns the infinity unchanged.
  if ((isInfinite(x) && isInfinite(y)) || (isZero(x) && isZero(y))) return Value::nan();
  if (isInfinite(x) && isZero(y)) return x;
  return floatResult(asDouble(x) / asDouble(y));
}

Value remainder(Engine& engine, const Value& a, const Value& b) {
  if (a.tag == Tag::Integer && b.tag == Tag::Integer) {
    // An Integer remainder by 0 is NaN.
    if (b.integer == 0) return Value::nan();
    if (b.integer == -1) return Value::fromInteger(0);  // INT64_MIN % -1 traps
    return Value::fromInteger(a.integer % b.integer);
  }
  const Value x = toNumber(engine, a), y = toNumber(engine, b);
  // For doubles, an infinite dividend or a zero divisor gives NaN, while an infinite divisor or a
  // zero dividend returns the dividend.
  if (x.tag == Tag::NaN || y.tag == Tag::NaN || isInfinite(x) || isZero(y)) return Value::nan();
  if (isInfinite(y) || isZero(x)) return x;
  return floatResult(std::fmod(asDouble(x), asDouble(y)));
}

Value negate(Engine& engine, const Value& value) {
  // Non-numbers go through toNumber, so -"3" is -3. Negating INT64_MIN wraps back to INT64_MIN.
  const Value x = value.isNumber() ? value : toNumber(engine, value);
  if (x.tag == Tag::Integer) return Value::fromInteger(wrappingSub(0, x.integer));
  if (x.tag == Tag::Float) return Value::fromFloat(-x.number);
  return Value::nan();
}

Value bitwise(Engine& engine, const Value& a, const Value& b, BitOperation operation) {
  // An unsigned shift by 0 gives its left operand back unconverted.
  if (operation == BitOperation::UnsignedShiftRight && b.tag == Tag::Integer && b.integer == 0) return a;
  // A non-Integer operand goes through toInteger, which truncates Floats and turns NaN and
  // infinities into 0.
  const int64_t x = a.tag == Tag::Integer ? a.integer : toInteger(engine, a);
  const int64_t y = b.tag == Tag::Integer ? b.integer : toInteger(engine, b);
  return Value::fromInteger(integerBitwise(x, y, operation));
}

}  // namespace plumet::script
