// String records: UTF-16 code units in the engine heap, or static units
// owned elsewhere (constants, fixed texts) that must never be changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "script/runtime/value.h"

namespace plumet::script {

class Engine;

// The longest string the engine builds, in code units. Growing past it
// fails at once with "Out of memory" instead of after gigabytes of copies.
inline constexpr size_t kMaxStringUnits = size_t{1} << 28;

// Raises "Out of memory" when a string of `units` code units would exceed
// kMaxStringUnits; call it before building a text that may grow that long.
void requireStringUnits(Engine& engine, size_t units);

struct StringRecord {
  static constexpr uint32_t kStatic = 1;       // units not owned, not to be changed
  static constexpr uint32_t kInlineUnits = 2;  // units share the record's block

  uint32_t flags;
  uint32_t length;
  char16_t* units;
  PropertyTable* properties;

  bool isStatic() const { return flags & kStatic; }
  std::u16string_view view() const { return {units, length}; }
};

// A non-static copy of the units; length 0 gives a null unit pointer.
Value newString(Engine& engine, std::u16string_view units);
// A new string of both texts, built in place. The views may point into
// engine strings: allocation never moves or collects them.
Value concatStrings(Engine& engine, std::u16string_view first, std::u16string_view second);
// A string over units that outlive the engine's use of it (constants, literals).
Value staticString(Engine& engine, std::u16string_view units);
Value stringFromAnsi(Engine& engine, std::string_view text);
std::string ansiFromString(const StringRecord& string);
inline std::u16string_view unitsOf(const Value& v) {
  return v.string->view();
}

// Grows a non-static string to at least `length` units, filling with spaces.
void growString(Engine& engine, StringRecord& string, uint32_t length);

}  // namespace plumet::script
