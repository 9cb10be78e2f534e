// Decoding of a unit's constant section, function table and line table,
// shared by the loader and the disassembler. Each reader is bounded: every
// length is checked against what remains before it is used, and after the
// first failure nothing more is read.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "script/unit/bytes.h"
#include "script/unit/unit_format.h"

namespace plumet::script {

enum class DecodeFailure : uint8_t {
  None,
  CutShort,     // a record runs past the end of its section
  UnknownKind,  // a constant or line record of a kind no reader knows
};

// Text payloads point into the section.
struct Constant {
  ConstantKind kind = ConstantKind::Null;
  bool boolean = false;
  int64_t integer = 0;
  double number = 0;
  uint8_t regExpFlags = 0;
  std::span<const uint8_t> utf16le;  // a string's or a regular expression's text
  std::string_view identifier;
};

class ConstantReader {
 public:
  explicit ConstantReader(std::span<const uint8_t> section) : reader_(section) {}

  // The next constant; false at the end of the section or on a failure.
  bool next(Constant& constant);
  DecodeFailure failure() const { return failure_; }
  uint8_t unknownKind() const { return unknownKind_; }
  // Where the constant read last starts.
  size_t start() const { return start_; }

 private:
  ByteReader reader_;
  DecodeFailure failure_ = DecodeFailure::None;
  uint8_t unknownKind_ = 0;
  size_t start_ = 0;
};

struct FunctionEntry {
  std::string name;
  uint32_t begin;
  uint32_t end;  // where the next function in code order begins, or the code's end
};

struct FunctionTable {
  std::vector<FunctionEntry> entries;  // in code order
  bool cutShort = false;
  // The first function that starts past the code; empty when none does.
  std::string outsideCode;
  // Whether the table lists the functions in code order.
  bool inCodeOrder = true;
  bool ok() const { return !cutShort && outsideCode.empty(); }
};

FunctionTable readFunctionTable(std::span<const uint8_t> section, uint32_t codeSize);

struct LineRecord {
  uint8_t kind = 0;  // kLineSourceName or kLineEntry
  std::string_view sourceName;
  uint32_t offset = 0;  // an entry's: the code offset after the instruction
  uint32_t line = 0;
};

class LineTableReader {
 public:
  explicit LineTableReader(std::span<const uint8_t> table) : reader_(table) {}

  // The next record; false at the end of the table or on a failure.
  bool next(LineRecord& record);
  DecodeFailure failure() const { return failure_; }
  uint8_t unknownKind() const { return unknownKind_; }

 private:
  ByteReader reader_;
  DecodeFailure failure_ = DecodeFailure::None;
  uint8_t unknownKind_ = 0;
};

// Hands out the entries of the line table function by function, reading
// each record once: functions are taken in code order, and the writer lays
// the records out in offset order.
class LineCursor {
 public:
  explicit LineCursor(std::span<const uint8_t> table) : reader_(table) {}

  // The next entry at or before `end` (a function's end); false at the first
  // entry past it, which stays for the next function, at the end of the
  // table and on a failure. Source records on the way set sourceName().
  bool nextEntry(uint32_t end, LineRecord& entry);
  // The name of the last source record passed; none while there is none.
  std::optional<std::string_view> sourceName() const { return sourceName_; }
  DecodeFailure failure() const { return reader_.failure(); }
  uint8_t unknownKind() const { return reader_.unknownKind(); }

 private:
  LineTableReader reader_;
  LineRecord held_;
  bool holding_ = false;
  std::optional<std::string_view> sourceName_;
};

}  // namespace plumet::script
