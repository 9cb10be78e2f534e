// Flag bits of a regular-expression literal, as the lexer reads them and the
// unit stores them, and the letters they are written with.
#pragma once

#include <cstdint>
#include <string>

namespace plumet::script {

inline constexpr uint8_t kRegExpGlobal = 1;      // g
inline constexpr uint8_t kRegExpIgnoreCase = 2;  // i
inline constexpr uint8_t kRegExpMultiline = 4;   // m

// The bit a flag letter sets; 0 for any other character.
constexpr uint8_t regExpFlag(int letter) {
  return letter == 'g' ? kRegExpGlobal : letter == 'i' ? kRegExpIgnoreCase : letter == 'm' ? kRegExpMultiline : 0;
}

// The letters of the flags that are set, always in the order g, i, m.
inline std::string regExpFlagLetters(uint8_t flags) {
  std::string letters;
  if (flags & kRegExpGlobal) letters += 'g';
  if (flags & kRegExpIgnoreCase) letters += 'i';
  if (flags & kRegExpMultiline) letters += 'm';
  return letters;
}

}  // namespace plumet::script
