// The Number class: the constructor, its constants and one method handler
// for all three numeric kinds (Integer, Float, NaN). The number-to-text rules
// here are the ones every conversion of a number to text uses.
#include <locale.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "script/library/library.h"
#include "script/runtime/conversions.h"
#include "script/runtime/engine.h"
#include "script/runtime/host.h"
#include "script/runtime/strings.h"

namespace plumet::script {
namespace {

// Scripts were written against a C runtime whose exponents have at least
// three digits ("1e+006"); ours prints two.
void widenExponent(std::string& text) {
  const size_t e = text.find_first_of("eE");
  if (e == std::string::npos) return;
  const size_t digits = e + 2;  // past the exponent's sign
  const size_t count = text.size() - digits;
  if (count < 3) text.insert(digits, 3 - count, '0');
}

std::string floatText(double number) {
  if (std::isnan(number)) return "NaN";
  if (std::isinf(number)) return number > 0 ? "1.#INF" : "-1.#INF";
  // to_chars: "%g" without the process locale's decimal separator.
  std::array<char, 32> buffer;
  const auto end =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), number, std::chars_format::general, 6).ptr;
  std::string text(buffer.data(), end);
  widenExponent(text);
  return text;
}

// A negative value prints as its 64-bit two's-complement pattern in every
// radix but 10.
std::string integerText(int64_t number, int radix) {
  std::array<char, 72> buffer;
  char* const first = buffer.data();
  char* const last = first + buffer.size();
  const auto end = radix == 10 ? std::to_chars(first, last, number).ptr
                               : std::to_chars(first, last, static_cast<uint64_t>(number), radix).ptr;
  return std::string(first, end);
}

std::string plainText(const Value& number) {
  switch (number.tag) {
    case Tag::Integer:
      return integerText(number.integer, 10);
    case Tag::Float:
      return floatText(number.number);
    default:
      return "NaN";
  }
}

// ---- format: one checked numeric conversion handed to the C runtime ----

// Width and precision beyond the 255 units the formatted text ever had room
// for are refused, so one conversion stays a few hundred characters.
constexpr int kMaxFieldSize = 255;

struct Conversion {
  std::string flags;
  int width = 0;
  std::optional<int> precision;
  char specifier = 0;
};

struct FormatPlan {
  std::u16string before;  // literal text, "%%" already reduced to "%"
  Conversion conversion;
  std::u16string after;
};

bool isIntegerSpecifier(char16_t c) {
  return std::u16string_view(u"diuoxX").find(c) != std::u16string_view::npos;
}
bool isFloatSpecifier(char16_t c) {
  return std::u16string_view(u"eEfgG").find(c) != std::u16string_view::npos;
}

// Reads a decimal field at `at`; empty when it is larger than the bound.
std::optional<int> readField(std::u16string_view text, size_t& at) {
  int value = 0;
  for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at) {
    value = value * 10 + (text[at] - u'0');
    if (value > kMaxFieldSize) return std::nullopt;
  }
  return value;
}

bool skipPrefix(std::u16string_view text, size_t& at, std::u16string_view prefix) {
  if (text.substr(at, prefix.size()) != prefix) return false;
  at += prefix.size();
  return true;
}

// The conversion after a "%": flags, width, precision, a length the value's
// kind allows (64-bit for integers, "l" for doubles) and the specifier.
std::optional<Conversion> readConversion(std::u16string_view text, size_t& at, bool integer) {
  Conversion conversion;
  for (; at < text.size() && std::u16string_view(u"-+ #0").find(text[at]) != std::u16string_view::npos; ++at) {
    conversion.flags += static_cast<char>(text[at]);
  }
  const auto width = readField(text, at);
  if (!width) return std::nullopt;
  conversion.width = *width;
  if (skipPrefix(text, at, u".")) {
    conversion.precision = readField(text, at);
    if (!conversion.precision) return std::nullopt;
  }
  if (integer) {
    skipPrefix(text, at, u"ll") || skipPrefix(text, at, u"I64");
  } else {
    skipPrefix(text, at, u"l");
  }
  if (at >= text.size()) return std::nullopt;
  const char16_t specifier = text[at++];
  if (!(integer ? isIntegerSpecifier(specifier) : isFloatSpecifier(specifier))) return std::nullopt;
  conversion.specifier = static_cast<char>(specifier);
  return conversion;
}

// Accepts exactly one numeric conversion of the value's kind; anything else
// ("%s", "%n", "*" fields, a second conversion) would let a script steer the
// C runtime through memory that was never passed.
std::optional<FormatPlan> planFormat(std::u16string_view text, bool integer) {
  FormatPlan plan;
  bool converted = false;
  for (size_t at = 0; at < text.size();) {
    const char16_t unit = text[at++];
    std::u16string& literal = converted ? plan.after : plan.before;
    if (unit != u'%') {
      literal += unit;
    } else if (skipPrefix(text, at, u"%")) {
      literal += u'%';
    } else {
      if (converted) return std::nullopt;
      auto conversion = readConversion(text, at, integer);
      if (!conversion) return std::nullopt;
      plan.conversion = std::move(*conversion);
      converted = true;
    }
  }
  if (!converted) return std::nullopt;
  return plan;
}

// printf-family output in the "C" locale, whatever the process has chosen.
template <typename... Args>
std::string formatInCLocale(const std::string& format, Args... args) {
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
  const locale_t previous = uselocale(cLocale);
  std::array<char, 1024> buffer;
  const int length = std::snprintf(buffer.data(), buffer.size(), format.c_str(), args...);
  uselocale(previous);
  if (length < 0) return {};
  return std::string(buffer.data(), std::min(static_cast<size_t>(length), buffer.size() - 1));
}

std::string precisionText(const Conversion& conversion) {
  std::string text;
  if (conversion.precision) text.append(".").append(std::to_string(*conversion.precision));
  return text;
}

std::string formatInteger(const Conversion& c, int64_t number) {
  const std::string format = "%" + c.flags + std::to_string(c.width) + precisionText(c) + "ll" + c.specifier;
  if (c.specifier == 'd' || c.specifier == 'i') return formatInCLocale(format, static_cast<long long>(number));
  return formatInCLocale(format, static_cast<unsigned long long>(number));
}

// The width is applied after the exponent has been widened, so a field keeps
// the size the script asked for.
std::string formatFloat(const Conversion& c, double number) {
  std::string text = formatInCLocale("%" + c.flags + precisionText(c) + c.specifier, number);
  widenExponent(text);
  if (text.size() >= static_cast<size_t>(c.width)) return text;
  const size_t padding = static_cast<size_t>(c.width) - text.size();
  if (c.flags.find('-') != std::string::npos) return text.append(padding, ' ');
  if (c.flags.find('0') == std::string::npos) return text.insert(0, padding, ' ');
  const size_t signLength = text.find_first_of("+- ") == 0 ? 1 : 0;
  return text.insert(signLength, padding, '0');
}

// Empty when the format is refused (then the caller gives the plain text).
std::optional<std::u16string> formatNumber(std::u16string_view format, const Value& number) {
  const bool integer = number.is(Tag::Integer);
  if (!integer && !std::isfinite(number.number)) return std::nullopt;
  const auto plan = planFormat(format, integer);
  if (!plan) return std::nullopt;
  const std::string converted =
      integer ? formatInteger(plan->conversion, number.integer) : formatFloat(plan->conversion, number.number);
  return plan->before + std::u16string(converted.begin(), converted.end()) + plan->after;
}

// ---- the class ----

// The radix counts only as an Integer from 2 to 36; any other value is taken
// as absent.
void toStringMethod(Engine& engine, const Value& number, Value& result, const Value* argv) {
  const Value* radix = argument(argv, 1);
  const bool validRadix = radix && radix->is(Tag::Integer) && radix->integer >= 2 && radix->integer <= 36;
  if (!number.is(Tag::Integer) || !validRadix) {
    result = numberToString(engine, number);
    return;
  }
  result = stringFromAnsi(engine, integerText(number.integer, static_cast<int>(radix->integer)));
}

// A float with no 64-bit integer part (the infinities, magnitudes from 2^63)
// gives NaN, like NaN itself.
void toIntegerMethod(Engine&, const Value& number, Value& result, const Value*) {
  if (!number.is(Tag::Float)) {
    result = number.is(Tag::Integer) ? number : Value::nan();
    return;
  }
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  const double truncated = std::trunc(number.number);
  result =
      truncated >= -kLimit && truncated < kLimit ? Value::fromInteger(static_cast<int64_t>(truncated)) : Value::nan();
}

void formatMethod(Engine& engine, const Value& number, Value& result, const Value* argv) {
  const Value* format = argument(argv, 1);
  if (!format || !format->is(Tag::String) || number.is(Tag::NaN)) {
    result = numberToString(engine, number);
    return;
  }
  const auto text = formatNumber(unitsOf(*format), number);
  result = text ? newString(engine, *text) : numberToString(engine, number);
}

void valueOfMethod(Engine&, const Value& number, Value& result, const Value*) {
  result = number;
}

constexpr size_t kMethodCount = 4;
struct NumberClassData;
using NumberMethod = void (*)(Engine&, const Value& number, Value& result, const Value* argv);
using ClassValueMethod = void (*)(Engine&, const NumberClassData&, Value& result);

struct MethodEntry {
  std::string_view name;
  NumberMethod onNumber;
  ClassValueMethod onClass;  // null: not found on the class value
};

struct ConstantEntry {
  std::string_view name;
  Value (*value)();
};

constexpr std::array kConstants = {
    ConstantEntry{"MAX_VALUE", [] { return Value::fromFloat(std::numeric_limits<double>::max()); }},
    ConstantEntry{"MIN_VALUE", [] { return Value::fromFloat(std::numeric_limits<double>::min()); }},
    ConstantEntry{"NaN", [] { return Value::nan(); }},
    ConstantEntry{"NEGATIVE_INFINITY", [] { return Value::fromFloat(-std::numeric_limits<double>::infinity()); }},
    ConstantEntry{"POSITIVE_INFINITY", [] { return Value::fromFloat(std::numeric_limits<double>::infinity()); }},
};

struct NumberClassData {
  Atom className;
  std::array<Atom, kMethodCount> methods;
  std::array<Atom, kConstants.size()> constants;
};

constexpr std::array<MethodEntry, kMethodCount> kMethods = {
    MethodEntry{"toString", toStringMethod,
                [](Engine& engine, const NumberClassData&, Value& result) {
                  result = staticString(engine, u"[type Function]");
                }},
    MethodEntry{"toInteger", toIntegerMethod,
                [](Engine&, const NumberClassData&, Value& result) { result = Value::nan(); }},
    MethodEntry{"format", formatMethod, nullptr},
    MethodEntry{
        "valueOf", valueOfMethod,
        [](Engine& engine, const NumberClassData& names, Value& result) { result = engine.global(names.className); }},
};

const NumberClassData& classData(const ClassRecord& cls) {
  return *static_cast<const NumberClassData*>(cls.classData);
}

Value numberFromArguments(Engine& engine, const Value* argv) {
  const Value* first = argument(argv, 1);
  return first ? toNumber(engine, *first) : Value::fromInteger(0);
}

void callNumber(Engine& engine, ClassRecord&, void*, Value& result, Value* argv) {
  result = numberFromArguments(engine, argv);
}

// `new Number(x)` gives the same primitive as the call, not an object.
void constructNumber(Engine& engine, ClassRecord&, Value* argv, Value& result) {
  result = numberFromArguments(engine, argv);
}

bool numberMethod(Engine& engine, ClassRecord& cls, void* receiver, Atom method, Value& result, Value* argv) {
  const NumberClassData& names = classData(cls);
  const auto index = findAtom(names.methods, method);
  if (!index) return false;
  const MethodEntry& entry = kMethods[*index];
  if (!receiver) {
    if (!entry.onClass) return false;
    entry.onClass(engine, names, result);
    return true;
  }
  // A copy: the result slot may be the receiver's own slot.
  const Value number = *static_cast<const Value*>(receiver);
  entry.onNumber(engine, number, result, argv);
  return true;
}

// The constants are read on the class value; writes to them are accepted and
// ignored.
bool numberProperty(Engine&, ClassRecord& cls, void* receiver, Atom member, bool write, Value& value) {
  if (!write) value = Value::undefined();
  if (receiver) return false;
  const auto index = findAtom(classData(cls).constants, member);
  if (!index) return false;
  if (!write) value = kConstants[*index].value();
  return true;
}

}  // namespace

Value numberToString(Engine& engine, const Value& number) {
  return stringFromAnsi(engine, plainText(number));
}

void registerNumberClass(Engine& engine) {
  ClassRecord* cls = newClass(engine);
  auto* names = new NumberClassData;
  cls->classData = names;
  cls->classDataFinalizer = [](void* data) { delete static_cast<NumberClassData*>(data); };
  names->className = engine.intern("Number");
  internNames(engine, names->methods, kMethods);
  internNames(engine, names->constants, kConstants);
  cls->call = callNumber;
  cls->construct = constructNumber;
  cls->method = numberMethod;
  cls->property = numberProperty;
  for (const Tag tag : {Tag::Integer, Tag::Float, Tag::NaN}) engine.typeClasses[static_cast<size_t>(tag)] = cls;
  registerClass(engine, "Number", cls);
}

}  // namespace plumet::script
