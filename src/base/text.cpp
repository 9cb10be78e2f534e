/*
 * Converts between UTF-8 byte strings and UTF-16 units, escapes text for display or XML, and
 * compares text ignoring case. decodeUtf8 is the one validator: printable and ansiToUtf16 (and
 * through it foldedText and equalsIgnoringCase) treat any byte it refuses as a single escaped byte
 * or a single Latin-1 unit. utf16ToAnsi writes lone surrogates in the 3-byte form decodeUtf8
 * accepts, so any UTF-16 string converts to UTF-8 and back unchanged. Case folding maps one unit
 * to one unit, so it never changes a length in units.
 */
#include "base/text.h"

namespace plumet::text {

namespace {

// U+00E9 gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9. Input comes from UTF-16, so it is at most
// 0x10FFFF.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Decodes one sequence at bytes[i]; returns its length, or 0 when the byte
// does not start a well-formed, shortest-form sequence. Surrogate code points
// are accepted in their 3-byte form (what utf16ToAnsi writes for lone ones).
size_t decodeUtf8(std::string_view bytes, size_t i, char32_t& cp) {
  const auto b0 = static_cast<unsigned char>(bytes[i]);
  size_t length;
  char32_t minimum;
  // Lead bytes 0xC0, 0xC1 and 0xF5 upward are refused outright; ASCII also returns 0, so callers
  // handle it first or take their fallback.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2, minimum = 0x80, cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3, minimum = 0x800, cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4, minimum = 0x10000, cp = b0 & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of input is refused, not read past the end.
  if (bytes.size() - i < length) return 0;
  for (size_t k = 1; k < length; ++k) {
    const auto b = static_cast<unsigned char>(bytes[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Catches the other overlong forms: E0 80 80 decodes to 0, below the 3-byte minimum 0x800.
  if (cp < minimum || cp > 0x10FFFF) return 0;
  return length;
}

// Code points a terminal would act on or that change how the line reads.
bool isUnsafeToShow(char32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0x2028 || cp == 0x2029 ||
         (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

void appendByteEscapes(std::string& out, std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    out += "\\x";
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
}

}  // namespace

std::string printable(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    char32_t cp = static_cast<unsigned char>(bytes[i]);
    const size_t length = cp < 0x80 ? 1 : decodeUtf8(bytes, i, cp);
    // A refused byte is escaped alone and decoding resumes at the next byte, so one stray byte
    // does not swallow valid text after it.
    if (length == 0) {
      appendByteEscapes(out, bytes.substr(i, 1));
      ++i;
    } else if (cp == '\\') {
      out += "\\\\";
      ++i;
    } else if (isUnsafeToShow(cp)) {
      // Escaped byte by byte: U+202E (E2 80 AE) becomes \xe2\x80\xae.
      appendByteEscapes(out, bytes.substr(i, length));
      i += length;
    } else {
      out += bytes.substr(i, length);
      i += length;
    }
  }
  return out;
}

std::string utf16ToAnsi(std::u16string_view units) {
  std::string out;
  out.reserve(units.size());
  for (size_t i = 0; i < units.size(); ++i) {
    char32_t cp = units[i];
    // Only a high surrogate directly followed by a low one is combined: D83D DE00 gives 0x10000 +
    // (0x3D << 10) + 0x200 = 0x1F600.
    if (isHighSurrogate(cp) && i + 1 < units.size() && isLowSurrogate(units[i + 1])) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    }
    appendUtf8(out, cp);
  }
  return out;
}

std::u16string ansiToUtf16(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    char32_t cp;
    const size_t length = decodeUtf8(bytes, i, cp);
    if (length == 0) {
      // Refused bytes, ASCII among them, become the unit of the same value.
      out += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]));
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
    i += length;
  }
  return out;
}

char16_t foldCase(char16_t u) {
  if (u >= u'A' && u <= u'Z') return u + 0x20;
  if (u < 0xC0) return u;
  if (u <= 0xDE && u != 0xD7) return u + 0x20;                  // Latin-1 capitals
  // 0x3A2 is skipped, so it does not fold to 0x3C2.
  if (u >= 0x391 && u <= 0x3A9 && u != 0x3A2) return u + 0x20;  // Greek
  if (u >= 0x410 && u <= 0x42F) return u + 0x20;                // Cyrillic
  // 0x400 to 0x40F fold 0x50 up, e.g. 0x401 to 0x451.
  if (u >= 0x400 && u <= 0x40F) return u + 0x50;
  return u;
}

std::u16string foldedText(std::string_view text) {
  std::u16string units = ansiToUtf16(text);
  for (char16_t& unit : units) unit = foldCase(unit);
  return units;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a == b) return true;
  const std::u16string wa = ansiToUtf16(a), wb = ansiToUtf16(b);
  // Refused bytes compare as Latin-1, so a lone 0xC9 byte matches both a lone 0xE9 byte and the
  // UTF-8 C3 A9.
  if (wa.size() != wb.size()) return false;
  for (size_t i = 0; i < wa.size(); ++i) {
    if (foldCase(wa[i]) != foldCase(wb[i])) return false;
  }
  return true;
}

// All five predefined entities are replaced, so the result fits in text and in attribute values
// with either quote; every other byte is copied unchanged.
void appendXmlEscaped(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
}

}  // namespace plumet::text
