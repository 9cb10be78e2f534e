/*
 * Builds string records in the engine heap. newRecord allocates one block with room for inline
 * units after the record, and concatStrings fills that room from two views. staticString wraps
 * units owned elsewhere and reserves no inline room, while growString moves a string's units into
 * a block of their own. The flags word records which case holds: with kInlineUnits the units sit
 * just past the record and are never released apart from it. newRecord and growString both check
 * the unit count with requireStringUnits before they allocate, so an oversized length raises "Out
 * of memory" first.
 */
#include "script/runtime/strings.h"

#include <cstring>

#include "base/text.h"
#include "script/runtime/engine.h"
#include "script/runtime/engine_internals.h"

namespace plumet::script {

namespace {

// The length starts as the inline unit count, and the units pointer stays null until the caller
// aims it, so a string built with zero units keeps flags 0 and a null pointer.
StringRecord* newRecord(Engine& engine, size_t inlineUnits) {
  requireStringUnits(engine, inlineUnits);
  auto* record = static_cast<StringRecord*>(
      internals(engine).heap.allocate(sizeof(StringRecord) + inlineUnits * sizeof(char16_t)));
  record->flags = 0;
  record->length = static_cast<uint32_t>(inlineUnits);
  record->units = nullptr;
  record->properties = nullptr;
  return record;
}

}  // namespace

void requireStringUnits(Engine& engine, size_t units) {
  if (units > kMaxStringUnits) engine.raiseRuntimeError("Out of memory");
}

Value newString(Engine& engine, std::u16string_view units) {
  return concatStrings(engine, units, {});
}

// One block for record and units: strings are the most frequent allocation.
Value concatStrings(Engine& engine, std::u16string_view first, std::u16string_view second) {
  StringRecord* record = newRecord(engine, first.size() + second.size());
  // An empty result copies nothing and leaves the units pointer null, which is what the header
  // promises for length 0.
  if (record->length != 0) {
    record->flags = StringRecord::kInlineUnits;
    // record + 1 is the first address after the record, where newRecord reserved inlineUnits code
    // units.
    record->units = reinterpret_cast<char16_t*>(record + 1);
    if (!first.empty()) std::memcpy(record->units, first.data(), first.size() * sizeof(char16_t));
    if (!second.empty()) std::memcpy(record->units + first.size(), second.data(), second.size() * sizeof(char16_t));
  }
  return Value::fromString(record);
}

Value staticString(Engine& engine, std::u16string_view units) {
  StringRecord* record = newRecord(engine, 0);
  record->flags = StringRecord::kStatic;
  // newRecord(0) reserved no inline room, so the length is set here from the outside units the
  // record points at.
  record->length = static_cast<uint32_t>(units.size());
  record->units = const_cast<char16_t*>(units.data());
  return Value::fromString(record);
}

Value stringFromAnsi(Engine& engine, std::string_view text) {
  return newString(engine, text::ansiToUtf16(text));
}

std::string ansiFromString(const StringRecord& string) {
  return text::utf16ToAnsi(string.view());
}

// A request no longer than the current length returns at once. Otherwise the units move to a fresh
// block and the new tail is padded; for example, a 3-unit string grown to 5 keeps its 3 units and
// gets two spaces after them.
void growString(Engine& engine, StringRecord& string, uint32_t length) {
  if (length <= string.length) return;
  requireStringUnits(engine, length);
  auto* units = static_cast<char16_t*>(internals(engine).heap.allocate(size_t{length} * sizeof(char16_t)));
  if (string.length != 0) std::memcpy(units, string.units, size_t{string.length} * sizeof(char16_t));
  for (uint32_t i = string.length; i < length; ++i) units[i] = u' ';
  // Units in a separate block are released once copied, but inline units share the record's block
  // and stay where they are.
  if (!(string.flags & StringRecord::kInlineUnits)) internals(engine).heap.release(string.units);
  // The units now live apart from the record, so the inline flag is cleared and a later grow
  // releases this block.
  string.flags &= ~StringRecord::kInlineUnits;
  string.units = units;
  string.length = length;
}

}  // namespace plumet::script
