/*
 * Decodes a unit's constant section, function table and line table. ConstantReader and
 * LineTableReader each take one record per next() call from a ByteReader, latch the first failure,
 * and return false on every call after it. readFunctionTable reads the whole table in one go; when
 * every entry reads and lies inside the code, it sorts the entries by start and ends each one
 * where the next begins. LineCursor wraps a LineTableReader and holds back the first entry past a
 * function's end, so the next function, asked for in code order, starts with it.
 */
#include "script/unit/unit_decoder.h"

#include <algorithm>

namespace plumet::script {
namespace {

// The raw byte is checked before anything relies on the cast. A byte between or outside the eight
// enum values, such as 6 or 12, falls through the switch and gives false.
bool isConstantKind(uint8_t kind) {
  switch (static_cast<ConstantKind>(kind)) {
    case ConstantKind::Null:
    case ConstantKind::Boolean:
    case ConstantKind::Integer:
    case ConstantKind::String:
    case ConstantKind::Double:
    case ConstantKind::Identifier:
    case ConstantKind::RegExp:
    case ConstantKind::NaN:
      return true;
  }
  return false;
}

// Fills only the field that the kind uses. Integers and lengths are big-endian, while the double
// is little-endian. A regular expression's flag byte comes before its length-prefixed text.
// Running short is not checked here; the caller checks reader.ok() afterwards.
void readPayload(ByteReader& reader, Constant& constant) {
  switch (constant.kind) {
    case ConstantKind::Null:
    case ConstantKind::NaN:
      // Null and NaN carry no payload bytes.
      return;
    case ConstantKind::Boolean:
      constant.boolean = reader.u8() != 0;
      return;
    case ConstantKind::Integer:
      constant.integer = static_cast<int64_t>(reader.big64());
      return;
    case ConstantKind::Double:
      constant.number = reader.littleDouble();
      return;
    case ConstantKind::String:
      constant.utf16le = reader.bytes(reader.big32());
      return;
    case ConstantKind::Identifier:
      constant.identifier = reader.cStringView();
      return;
    case ConstantKind::RegExp:
      constant.regExpFlags = reader.u8();
      constant.utf16le = reader.bytes(reader.big32());
      return;
  }
}

}  // namespace

bool ConstantReader::next(Constant& constant) {
  // Once a failure is latched, nothing more is read. Callers use failure() to tell a clean end
  // from a failure.
  if (failure_ != DecodeFailure::None || reader_.atEnd()) return false;
  start_ = reader_.position();
  const uint8_t kind = reader_.u8();
  if (!isConstantKind(kind)) {
    failure_ = DecodeFailure::UnknownKind;
    unknownKind_ = kind;
    return false;
  }
  // Resetting keeps the fields of the previous constant out of this one.
  constant = Constant{};
  constant.kind = static_cast<ConstantKind>(kind);
  readPayload(reader_, constant);
  // A payload that ran past the section leaves ok() false and is reported as CutShort.
  if (reader_.ok()) return true;
  failure_ = DecodeFailure::CutShort;
  return false;
}

// The count comes first, then each entry as a NUL-terminated name and a big-endian start. For
// example, with codeSize 100 and entries b at 40 then a at 0, inCodeOrder becomes false; after
// sorting, a spans 0–40 and b spans 40–100.
FunctionTable readFunctionTable(std::span<const uint8_t> section, uint32_t codeSize) {
  FunctionTable table;
  ByteReader reader(section);
  // The count is not trusted for a reservation: a short table claiming
  // billions of entries fails at its first missing byte instead.
  const uint32_t count = reader.big32();
  for (uint32_t i = 0; i < count && reader.ok(); ++i) {
    const std::string_view name = reader.cStringView();
    const uint32_t begin = reader.big32();
    // A name or start that was cut short stops the loop before a partial entry is stored.
    if (!reader.ok()) break;
    // A start equal to codeSize still passes. On a start past it, the entries are returned
    // unsorted, with every end left at codeSize.
    if (begin > codeSize) {
      table.outsideCode = name;
      return table;
    }
    if (!table.entries.empty() && begin < table.entries.back().begin) table.inCodeOrder = false;
    // Every end starts as codeSize; after the pass below, only the last entry keeps it.
    table.entries.push_back({std::string(name), begin, codeSize});
  }
  if (!reader.ok()) {
    table.cutShort = true;
    return table;
  }
  // The stable sort keeps table order among equal starts. All but the last of those entries then
  // end where they begin.
  std::stable_sort(table.entries.begin(), table.entries.end(),
                   [](const FunctionEntry& a, const FunctionEntry& b) { return a.begin < b.begin; });
  for (size_t i = 0; i + 1 < table.entries.size(); ++i) table.entries[i].end = table.entries[i + 1].begin;
  return table;
}

bool LineTableReader::next(LineRecord& record) {
  if (failure_ != DecodeFailure::None || reader_.atEnd()) return false;
  record = LineRecord{};
  record.kind = reader_.u8();
  if (record.kind == kLineSourceName) {
    const auto name = reader_.bytes(reader_.big32());
    // The name views the table's own bytes, so it stays valid only as long as the table does.
    record.sourceName = std::string_view(reinterpret_cast<const char*>(name.data()), name.size());
  } else if (record.kind == kLineEntry) {
    record.offset = reader_.big32();
    record.line = reader_.big32();
  } else {
    failure_ = DecodeFailure::UnknownKind;
    unknownKind_ = record.kind;
    return false;
  }
  if (reader_.ok()) return true;
  failure_ = DecodeFailure::CutShort;
  return false;
}

// A record that has been read but not handed out stays in held_. For example, with entries at 10
// and 30 and functions ending at 20 and 50, nextEntry(20) yields 10, then reads 30 and returns
// false while holding it; nextEntry(50) then yields 30.
bool LineCursor::nextEntry(uint32_t end, LineRecord& entry) {
  for (;;) {
    if (!holding_ && !reader_.next(held_)) return false;
    // holding_ is set before the checks so that an entry past `end` survives the early return.
    holding_ = true;
    if (held_.kind == kLineEntry) {
      if (held_.offset > end) return false;
      entry = held_;
      holding_ = false;
      return true;
    }
    // Source records are consumed here and only change sourceName().
    sourceName_ = held_.sourceName;
    holding_ = false;
  }
}

}  // namespace plumet::script
