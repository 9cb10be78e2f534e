// The global values NaN and Infinity and the global functions parseInt,
// parseFloat, escape, unescape, isNaN, isFinite and trace.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cwctype>
#include <limits>
#include <string>
#include <string_view>

#include "script/library/library.h"
#include "script/runtime/conversions.h"
#include "script/runtime/engine.h"
#include "script/runtime/native_class.h"
#include "script/runtime/strings.h"

namespace plumet::script {
namespace {

constexpr std::u16string_view kHexDigits = u"0123456789ABCDEF";

bool isBlank(char16_t unit) {
  return std::iswspace(static_cast<wint_t>(unit)) != 0;
}

// 0-9, a-z and A-Z as digits of radices up to 36; -1 for anything else.
int digitValue(char16_t unit) {
  if (unit >= u'0' && unit <= u'9') return unit - u'0';
  if (unit >= u'a' && unit <= u'z') return unit - u'a' + 10;
  if (unit >= u'A' && unit <= u'Z') return unit - u'A' + 10;
  return -1;
}

int hexValue(char16_t unit) {
  const int value = digitValue(unit);
  return value < 16 ? value : -1;
}

// The code unit spelled by `count` hexadecimal digits at `text`, or -1.
int32_t hexUnit(std::u16string_view text, size_t count) {
  if (text.size() < count) return -1;
  int32_t unit = 0;
  for (size_t i = 0; i < count; ++i) {
    const int digit = hexValue(text[i]);
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

// --- parseInt ---

struct Digits {
  std::u16string_view text;  // the run of digits valid in `radix`
  int32_t radix;
};

// Skips an "0x"/"0X" prefix when the radix is hexadecimal or still to be
// chosen, and chooses an automatic radix from what leads the text.
Digits findDigits(std::u16string_view text, int32_t radix) {
  const bool hexPrefix = text.size() >= 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X');
  if (radix == 0) radix = hexPrefix ? 16 : !text.empty() && text[0] == u'0' ? 8 : 10;
  if (radix == 16 && hexPrefix) text.remove_prefix(2);
  size_t end = 0;
  while (end < text.size()) {
    const int digit = digitValue(text[end]);
    if (digit < 0 || digit >= radix) break;
    ++end;
  }
  return {text.substr(0, end), radix};
}

int bitsPerDigit(int32_t radix) {
  switch (radix) {
    case 2:
      return 1;
    case 4:
      return 2;
    case 8:
      return 3;
    case 16:
      return 4;
    case 32:
      return 5;
    default:
      return 0;
  }
}

// Digits of a power-of-two radix rounded to the nearest double, ties to
// even: the first 53 significant bits, then the next bit with a sticky OR
// of every later bit decides.
double roundedBinary(std::u16string_view digits, int bits) {
  constexpr int kMantissaBits = 53;
  // Beyond this every finite mantissa scales to infinity.
  constexpr int64_t kExponentCap = 4096;
  uint64_t mantissa = 0;
  int taken = 0;
  int64_t dropped = 0;
  bool roundBit = false;
  bool sticky = false;
  for (const char16_t unit : digits) {
    const int digit = digitValue(unit);
    for (int shift = bits - 1; shift >= 0; --shift) {
      const bool bit = (digit >> shift) & 1;
      if (taken == 0 && !bit) continue;
      if (taken < kMantissaBits) {
        mantissa = mantissa << 1 | bit;
        ++taken;
        continue;
      }
      if (dropped == 0) {
        roundBit = bit;
      } else {
        sticky = sticky || bit;
      }
      ++dropped;
    }
  }
  if (roundBit && (sticky || (mantissa & 1))) ++mantissa;
  return std::ldexp(static_cast<double>(mantissa), static_cast<int>(std::min(dropped, kExponentCap)));
}

// Digits whose value does not fit a signed 64-bit integer.
double largeValue(const Digits& digits, double accumulated) {
  if (digits.radix == 10) {
    // Decimal text is rounded correctly by the C library; the digits are ASCII.
    const std::string narrow(digits.text.begin(), digits.text.end());
    return std::strtod(narrow.c_str(), nullptr);
  }
  const int bits = bitsPerDigit(digits.radix);
  return bits ? roundedBinary(digits.text, bits) : accumulated;
}

// The unsigned value of the digits: an Integer while it fits, else a Float.
Value valueOfDigits(const Digits& digits) {
  int64_t integer = 0;
  double accumulated = 0;
  bool overflowed = false;
  for (const char16_t unit : digits.text) {
    const int digit = digitValue(unit);
    overflowed = overflowed || __builtin_mul_overflow(integer, int64_t{digits.radix}, &integer) ||
                 __builtin_add_overflow(integer, int64_t{digit}, &integer);
    accumulated = accumulated * digits.radix + digit;
  }
  return overflowed ? Value::fromFloat(largeValue(digits, accumulated)) : Value::fromInteger(integer);
}

int32_t radixArgument(Engine& engine, const Value* given) {
  if (!given) return 0;
  return given->is(Tag::Integer) ? static_cast<int32_t>(given->integer) : toInt32(engine, *given);
}

void parseIntFunction(NativeCall& call) {
  Engine& engine = call.engine;
  Value& result = call.result;
  const Value* subject = call.args.at(1);
  if (!subject) {
    result = Value::nan();
    return;
  }
  // A copy: converting the radix may run script code and collect the text.
  std::u16string text(unitsOf(toString(engine, *subject)));
  const int32_t radix = radixArgument(engine, call.args.at(2));

  std::u16string_view rest = text;
  const auto skipBlanks = [&rest] {
    while (!rest.empty() && isBlank(rest.front())) rest.remove_prefix(1);
  };
  skipBlanks();
  const bool negative = !rest.empty() && rest.front() == u'-';
  if (!rest.empty() && (rest.front() == u'-' || rest.front() == u'+')) rest.remove_prefix(1);
  // Blanks may also follow the sign: "- 12" reads as -12.
  skipBlanks();

  const Digits digits = findDigits(rest, radix);
  if (digits.text.empty()) {
    result = Value::nan();
    return;
  }
  const Value value = valueOfDigits(digits);
  if (!negative) {
    result = value;
  } else {
    result = value.is(Tag::Integer) ? Value::fromInteger(-value.integer) : Value::fromFloat(-value.number);
  }
}

// --- parseFloat, isNaN, isFinite ---

void parseFloatFunction(NativeCall& call) {
  Engine& engine = call.engine;
  Value& result = call.result;
  const Value* subject = call.args.at(1);
  if (!subject) {
    result = Value::nan();
    return;
  }
  const Value number = toNumber(engine, *subject);
  result = number.is(Tag::Integer) ? Value::fromFloat(static_cast<double>(number.integer)) : number;
}

void isNaNFunction(NativeCall& call) {
  Engine& engine = call.engine;
  Value& result = call.result;
  const Value* subject = call.args.at(1);
  if (!subject) return;
  const Value number = subject->isNumber() ? *subject : toNumber(engine, *subject);
  result = Value::boolean(number.is(Tag::NaN) || (number.is(Tag::Float) && std::isnan(number.number)));
}

void isFiniteFunction(NativeCall& call) {
  Engine& engine = call.engine;
  Value& result = call.result;
  const Value* subject = call.args.at(1);
  if (!subject) return;
  const Value number = subject->isNumber() ? *subject : toNumber(engine, *subject);
  result = Value::boolean(number.is(Tag::Integer) || (number.is(Tag::Float) && std::isfinite(number.number)));
}

// --- escape, unescape ---

bool keptByEscape(char16_t unit) {
  constexpr std::u16string_view kMarks = u"@*_+-./";
  return unit < 128 && (digitValue(unit) >= 0 || kMarks.find(unit) != kMarks.npos);
}

size_t escapedLength(std::u16string_view text) {
  size_t length = text.size();
  for (const char16_t unit : text) {
    if (keptByEscape(unit)) continue;
    length += unit < 256 ? 2 : 5;
  }
  return length;
}

void appendHex(std::u16string& out, char16_t unit, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHexDigits[(unit >> shift) & 0xF];
}

void escapeFunction(NativeCall& call) {
  Engine& engine = call.engine;
  Value& result = call.result;
  const Value* subject = call.args.at(1);
  if (!subject) {
    result = newString(engine, {});
    return;
  }
  const Value source = toString(engine, *subject);
  const std::u16string_view text = unitsOf(source);
  std::u16string out;
  out.reserve(escapedLength(text));
  for (const char16_t unit : text) {
    if (keptByEscape(unit)) {
      out += unit;
    } else if (unit < 256) {
      out += u'%';
      appendHex(out, unit, 2);
    } else {
      out += u"%u";
      appendHex(out, unit, 4);
    }
  }
  result = newString(engine, out);
}

void unescapeFunction(NativeCall& call) {
  Engine& engine = call.engine;
  Value& result = call.result;
  const Value* subject = call.args.at(1);
  if (!subject) return;
  const Value source = toString(engine, *subject);
  const std::u16string_view text = unitsOf(source);
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text[i] != u'%') {
      out += text[i++];
      continue;
    }
    const std::u16string_view after = text.substr(i + 1);
    const int32_t wide = !after.empty() && after[0] == u'u' ? hexUnit(after.substr(1), 4) : -1;
    const int32_t narrow = wide < 0 ? hexUnit(after, 2) : -1;
    if (wide >= 0) {
      out += static_cast<char16_t>(wide);
      i += 6;
    } else if (narrow >= 0) {
      out += static_cast<char16_t>(narrow);
      i += 3;
    } else {
      out += text[i++];
    }
  }
  result = newString(engine, out);
}

// --- trace ---

void traceFunction(NativeCall& call) {
  Engine& engine = call.engine;
  // Without a trace stream the arguments are not even converted, so their
  // toString methods do not run for output nobody reads.
  if (!engine.engineOptions().traceSink) return;
  std::string line;
  for (int64_t i = 1; i <= call.args.count(); ++i) line += toAnsi(engine, *call.args.at(i));
  engine.trace(line);
}

constexpr NativeClass kGlobalFunctions[] = {
    {.name = "parseInt", .call = parseIntFunction}, {.name = "parseFloat", .call = parseFloatFunction},
    {.name = "escape", .call = escapeFunction},     {.name = "unescape", .call = unescapeFunction},
    {.name = "isNaN", .call = isNaNFunction},       {.name = "isFinite", .call = isFiniteFunction},
    {.name = "trace", .call = traceFunction},
};

}  // namespace

void registerGlobalFunctions(Engine& engine) {
  engine.global(engine.intern("NaN")) = Value::nan();
  engine.global(engine.intern("Infinity")) = Value::fromFloat(std::numeric_limits<double>::infinity());
  for (const NativeClass& function : kGlobalFunctions) registerNativeClass(engine, function);
}

}  // namespace plumet::script
