// The Number class: the constructor, its constants and one method handler
// for all three numeric kinds (Integer, Float, NaN).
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
#include "script/runtime/native_class.h"
#include "script/runtime/strings.h"

namespace plumet::script {
namespace {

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
void toStringMethod(NativeCall& call) {
  const Value number = call.receiver();
  const auto radix = call.args.integer(1);
  if (!number.is(Tag::Integer) || !radix || *radix < 2 || *radix > 36) {
    call.result = numberToString(call.engine, number);
    return;
  }
  call.result = stringFromAnsi(call.engine, integerText(number.integer, static_cast<int>(*radix)));
}

// A float with no 64-bit integer part (the infinities, magnitudes from 2^63)
// gives NaN, like NaN itself.
void toIntegerMethod(NativeCall& call) {
  const Value number = call.receiver();
  if (!number.is(Tag::Float)) {
    call.result = number.is(Tag::Integer) ? number : Value::nan();
    return;
  }
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  const double truncated = std::trunc(number.number);
  call.result =
      truncated >= -kLimit && truncated < kLimit ? Value::fromInteger(static_cast<int64_t>(truncated)) : Value::nan();
}

void formatMethod(NativeCall& call) {
  const Value number = call.receiver();
  const auto format = call.args.string(1);
  const auto text = format && !number.is(Tag::NaN) ? formatNumber(*format, number) : std::nullopt;
  call.result = text ? newString(call.engine, *text) : numberToString(call.engine, number);
}

void classToString(NativeCall& call) {
  call.result = staticString(call.engine, u"[type Function]");
}

void classToInteger(NativeCall& call) {
  call.result = Value::nan();
}

Value maxValue() {
  return Value::fromFloat(std::numeric_limits<double>::max());
}
Value minValue() {
  return Value::fromFloat(std::numeric_limits<double>::min());
}
Value negativeInfinity() {
  return Value::fromFloat(-std::numeric_limits<double>::infinity());
}
Value positiveInfinity() {
  return Value::fromFloat(std::numeric_limits<double>::infinity());
}

template <Value (*constant)()>
void getConstant(NativeCall& call) {
  call.result = constant();
}

Value numberFromArguments(NativeCall& call) {
  const Value* first = call.args.at(1);
  return first ? toNumber(call.engine, *first) : Value::fromInteger(0);
}

// `new Number(x)` gives the same primitive as the call, not an object.
void numberOf(NativeCall& call) {
  call.result = numberFromArguments(call);
}

constexpr Tag kValueTags[] = {Tag::Integer, Tag::Float, Tag::NaN};
constexpr MethodEntry kMethods[] = {
    {"toString", toStringMethod},
    {"toInteger", toIntegerMethod},
    {"format", formatMethod},
    {"valueOf", valueOfReceiver},
};
constexpr MethodEntry kClassMethods[] = {
    {"toString", classToString},
    {"toInteger", classToInteger},
    {"valueOf", valueOfReceiver},
};

// Writes to the constants are accepted and ignored.
constexpr PropertyEntry kClassProperties[] = {
    {"MAX_VALUE", getConstant<maxValue>},
    {"MIN_VALUE", getConstant<minValue>},
    {"NaN", getConstant<Value::nan>},
    {"NEGATIVE_INFINITY", getConstant<negativeInfinity>},
    {"POSITIVE_INFINITY", getConstant<positiveInfinity>},
};

constexpr NativeClass kNumberClass{
    .name = "Number",
    .valueTags = kValueTags,
    .methods = kMethods,
    .classMethods = kClassMethods,
    .classProperties = kClassProperties,
    .call = numberOf,
    .construct = numberOf,
};

}  // namespace

void registerNumberClass(Engine& engine) {
  registerNativeClass(engine, kNumberClass);
}

}  // namespace plumet::script
