// encodeURI, decodeURI, encodeURIComponent and decodeURIComponent: UTF-8
// percent escapes. Malformed input is no script error: it writes one trace
// line and the result stays undefined.
#include <bit>
#include <cstdint>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "base/text.h"
#include "script/library/library.h"
#include "script/runtime/conversions.h"
#include "script/runtime/engine.h"
#include "script/runtime/native_class.h"
#include "script/runtime/strings.h"

namespace plumet::script {
namespace {

constexpr std::u16string_view kUnreservedMarks = u"-_.!~*'()";
constexpr std::u16string_view kReserved = u";/?:@&=+$,#";
constexpr std::u16string_view kNoCharacters = u"";
constexpr std::u16string_view kHexDigits = u"0123456789ABCDEF";

bool isAsciiAlphanumeric(char16_t unit) {
  return (unit >= u'0' && unit <= u'9') || (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z');
}

int hexValue(char16_t unit) {
  if (unit >= u'0' && unit <= u'9') return unit - u'0';
  if (unit >= u'a' && unit <= u'f') return unit - u'a' + 10;
  if (unit >= u'A' && unit <= u'F') return unit - u'A' + 10;
  return -1;
}

using UriText = std::optional<std::u16string>;

// `extra` holds the units kept besides the unreserved ones.
UriText encode(std::u16string_view text, std::u16string_view extra) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t k = 0; k < text.size(); ++k) {
    const char16_t unit = text[k];
    if (isAsciiAlphanumeric(unit) || kUnreservedMarks.find(unit) != kUnreservedMarks.npos ||
        extra.find(unit) != extra.npos) {
      out += unit;
      continue;
    }
    if (text::isLowSurrogate(unit)) return std::nullopt;
    size_t units = 1;
    if (text::isHighSurrogate(unit)) {
      if (k + 1 >= text.size() || !text::isLowSurrogate(text[k + 1])) return std::nullopt;
      units = 2;
    }
    for (const char byte : text::utf16ToAnsi(text.substr(k, units))) {
      const auto octet = static_cast<uint8_t>(byte);
      out += u'%';
      out += kHexDigits[octet >> 4];
      out += kHexDigits[octet & 0xF];
    }
    k += units - 1;
  }
  return out;
}

// The byte spelled by "%" and two hexadecimal digits at `at`.
std::optional<uint8_t> escapedByte(std::u16string_view text, size_t at) {
  if (at + 2 >= text.size() || text[at] != u'%') return std::nullopt;
  const int high = hexValue(text[at + 1]);
  const int low = hexValue(text[at + 2]);
  if (high < 0 || low < 0) return std::nullopt;
  return static_cast<uint8_t>(high << 4 | low);
}

void appendCodePoint(std::u16string& out, char32_t point) {
  if (point < 0x10000) {
    out += static_cast<char16_t>(point);
    return;
  }
  point -= 0x10000;
  out += static_cast<char16_t>(0xD800 + (point >> 10));
  out += static_cast<char16_t>(0xDC00 + (point & 0x3FF));
}

// The code point of a multi-byte sequence whose lead byte is escaped at `at`;
// `at` moves to the last unit of the sequence.
std::optional<char32_t> decodeSequence(std::u16string_view text, size_t& at, uint8_t lead) {
  // Five- and six-byte forms only spell values above U+10FFFF.
  const int length = std::countl_one(lead);
  if (length < 2 || length > 4) return std::nullopt;
  constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
  char32_t point = lead & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    const std::optional<uint8_t> byte = escapedByte(text, at + 3 * i);
    if (!byte || (*byte & 0xC0) != 0x80) return std::nullopt;
    point = point << 6 | (*byte & 0x3F);
  }
  // Overlong forms are refused: they would let "%C0%AF" stand for "/" past
  // any check made on the escaped text.
  if (point < kShortest[length] || point > 0x10FFFF) return std::nullopt;
  at += 3 * (length - 1) + 2;
  return point;
}

// `reserved` holds the characters left escaped as written.
UriText decode(std::u16string_view text, std::u16string_view reserved) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t k = 0; k < text.size(); ++k) {
    if (text[k] != u'%') {
      out += text[k];
      continue;
    }
    const std::optional<uint8_t> lead = escapedByte(text, k);
    if (!lead) return std::nullopt;
    if (*lead >= 0x80) {
      const std::optional<char32_t> point = decodeSequence(text, k, *lead);
      if (!point) return std::nullopt;
      appendCodePoint(out, *point);
      continue;
    }
    const auto character = static_cast<char16_t>(*lead);
    if (reserved.find(character) != reserved.npos) {
      out += text.substr(k, 3);
    } else {
      out += character;
    }
    k += 2;
  }
  return out;
}

// `characters`: those the encoder keeps besides the unreserved ones, or
// those the decoder leaves escaped.
using UriOperation = UriText (*)(std::u16string_view text, std::u16string_view characters);

template <UriOperation operation, const std::u16string_view& characters>
void uriFunction(NativeCall& call) {
  Engine& engine = call.engine;
  const Value* subject = call.args.at(1);
  if (!subject) return;
  const Value source = toString(engine, *subject);
  UriText text;
  try {
    text = operation(unitsOf(source), characters);
  } catch (const std::bad_alloc&) {
    return;  // out of memory yields undefined without a message
  }
  if (!text) {
    engine.trace("Invalid URI string");
    return;
  }
  // A string record counts its units in 32 bits.
  if (text->size() > std::numeric_limits<uint32_t>::max()) return;
  call.result = newString(engine, *text);
}

constexpr NativeClass kUriFunctions[] = {
    {.name = "encodeURI", .call = uriFunction<encode, kReserved>},
    {.name = "encodeURIComponent", .call = uriFunction<encode, kNoCharacters>},
    {.name = "decodeURI", .call = uriFunction<decode, kReserved>},
    {.name = "decodeURIComponent", .call = uriFunction<decode, kNoCharacters>},
};

}  // namespace

std::optional<std::u16string> encodeUriText(std::u16string_view text) {
  return encode(text, kReserved);
}

std::optional<std::u16string> decodeUriText(std::u16string_view text) {
  return decode(text, kReserved);
}

void registerUriFunctions(Engine& engine) {
  for (const NativeClass& function : kUriFunctions) registerNativeClass(engine, function);
}

}  // namespace plumet::script
