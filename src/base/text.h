// Text crossing between UTF-16 (inside scripts and archive strings) and the
// 8-bit form used for file names, platform calls and source files (UTF-8).
#pragma once

#include <string>
#include <string_view>

namespace plumet::text {

inline bool isHighSurrogate(char32_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
inline bool isLowSurrogate(char32_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

// UTF-16 to UTF-8. A lone surrogate is written as its 3-byte form so that
// ansiToUtf16 gives the same unit back and nothing is lost.
std::string utf16ToAnsi(std::u16string_view units);

// UTF-8 to UTF-16. A byte that does not start a valid sequence stands for the
// code point of the same value (Latin-1), so any byte string converts.
std::u16string ansiToUtf16(std::string_view bytes);

// Case-insensitive equality of two 8-bit texts, as names in archives and
// resource directories are matched. Folds ASCII, Latin-1, Greek and Cyrillic.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

// The same folding applied to one UTF-16 unit.
char16_t foldCase(char16_t unit);
// The text widened and folded: texts equal without regard to case share it,
// so it can key a hash table.
std::u16string foldedText(std::string_view text);

// Appends the text as XML character data or an attribute value: "&", "<",
// ">", '"' and "'" become their predefined entities, ampersands first.
void appendXmlEscaped(std::string& out, std::string_view text);

// The text as one safe line for a terminal or a log: control characters
// (line breaks and escape sequences among them), bidirectional overrides,
// line separators, bytes outside valid UTF-8 and the backslash itself become
// "\xNN" escapes of their bytes ("\\" for a backslash); printable UTF-8 stays.
std::string printable(std::string_view bytes);

}  // namespace plumet::text
