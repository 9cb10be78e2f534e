/*
 * Builds line tables, constant sections and function tables byte by byte with the big-endian
 * append helpers. It then checks how LineCursor, ConstantReader and readFunctionTable decode them.
 * The damaged inputs check which DecodeFailure each reader reports, where it stops, and that
 * records before the damage are still handed out.
 */
#include "script/unit/unit_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plumet::script {
namespace {

// A line record: its kind byte, then the code offset and the line number as big-endian 32-bit
// values.
ByteBuffer lineEntry(uint32_t offset, uint32_t line) {
  ByteBuffer bytes{kLineEntry};
  appendBig32(bytes, offset);
  appendBig32(bytes, line);
  return bytes;
}

// A source-name record: its kind byte, a 32-bit length, then the name's bytes with no terminator.
ByteBuffer sourceRecord(std::string_view name) {
  ByteBuffer bytes{kLineSourceName};
  appendBig32(bytes, static_cast<uint32_t>(name.size()));
  appendBytes(bytes, name);
  return bytes;
}

ByteBuffer joined(std::initializer_list<ByteBuffer> parts) {
  ByteBuffer bytes;
  for (const auto& part : parts) bytes.insert(bytes.end(), part.begin(), part.end());
  return bytes;
}

// Drains the cursor up to `end`, returning only the line numbers; it stops as soon as nextEntry
// reports false.
std::vector<uint32_t> linesUpTo(LineCursor& cursor, uint32_t end) {
  std::vector<uint32_t> lines;
  LineRecord entry;
  while (cursor.nextEntry(end, entry)) lines.push_back(entry.line);
  return lines;
}

// Each function takes up the records where the one before it stopped; the
// first record past a function's end is kept, not lost.
TEST(LineCursor, HandsOutEachRecordOnceFunctionByFunction) {
  const ByteBuffer table =
      joined({sourceRecord("a.ems"), lineEntry(3, 1), lineEntry(5, 2), lineEntry(9, 3), lineEntry(12, 4)});
  LineCursor cursor(table);
  // The name is only known once reading has passed its record.
  EXPECT_EQ(cursor.sourceName(), std::nullopt);
  // An entry at exactly `end` belongs to this call, so end 5 takes offsets 3 and 5.
  EXPECT_EQ(linesUpTo(cursor, 5), (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(cursor.sourceName(), "a.ems");
  EXPECT_EQ(linesUpTo(cursor, 8), std::vector<uint32_t>{});
  EXPECT_EQ(linesUpTo(cursor, 12), (std::vector<uint32_t>{3, 4}));
  // Once the table is used up, further calls give nothing and leave no failure behind.
  EXPECT_EQ(linesUpTo(cursor, 20), std::vector<uint32_t>{});
  EXPECT_EQ(cursor.failure(), DecodeFailure::None);
}

TEST(LineCursor, ReportsDamageWhereItIsReached) {
  struct Case {
    const char* name;
    ByteBuffer table;
    DecodeFailure failure;
  };
  const Case cases[] = {
      {"entry cut short", joined({lineEntry(3, 1), ByteBuffer{kLineEntry, 0, 0}}), DecodeFailure::CutShort},
      {"source name longer than the table", joined({lineEntry(3, 1), ByteBuffer{kLineSourceName, 0, 0, 0, 9, 'a'}}),
       DecodeFailure::CutShort},
      {"unknown record", joined({lineEntry(3, 1), ByteBuffer{7}}), DecodeFailure::UnknownKind},
  };
  for (const auto& c : cases) {
    LineCursor cursor(c.table);
    EXPECT_EQ(linesUpTo(cursor, 100), std::vector<uint32_t>{1}) << c.name;
    EXPECT_EQ(cursor.failure(), c.failure) << c.name;
  }
}

// Eight constants, one of each kind. The string carries a 32-bit length before its bytes, the
// identifier ends at its NUL, and the regular expression has a flags byte and then a 32-bit value.
TEST(ConstantReader, DecodesEveryKind) {
  ByteBuffer section{static_cast<uint8_t>(ConstantKind::Null), static_cast<uint8_t>(ConstantKind::Boolean), 1,
                     static_cast<uint8_t>(ConstantKind::Integer)};
  // -5 is written as its 64-bit two's-complement pattern, so the reader must sign it back.
  appendBig64(section, static_cast<uint64_t>(-5));
  section.push_back(static_cast<uint8_t>(ConstantKind::Double));
  appendDouble(section, 1.5);
  section.push_back(static_cast<uint8_t>(ConstantKind::String));
  appendBig32(section, 2);
  appendBytes(section, std::string_view("x\0", 2));
  section.push_back(static_cast<uint8_t>(ConstantKind::Identifier));
  appendBytes(section, std::string_view("name\0", 5));
  section.push_back(static_cast<uint8_t>(ConstantKind::RegExp));
  section.push_back(3);
  appendBig32(section, 0);
  section.push_back(static_cast<uint8_t>(ConstantKind::NaN));

  ConstantReader reader(section);
  std::vector<Constant> constants;
  Constant constant;
  while (reader.next(constant)) constants.push_back(constant);
  ASSERT_EQ(reader.failure(), DecodeFailure::None);
  // A failure of None together with eight constants means the reader ended exactly at the end of
  // the section.
  ASSERT_EQ(constants.size(), 8u);
  EXPECT_TRUE(constants[1].boolean);
  EXPECT_EQ(constants[2].integer, -5);
  EXPECT_EQ(constants[3].number, 1.5);
  // The string keeps its two stored bytes as they are, with no conversion.
  EXPECT_EQ(constants[4].utf16le.size(), 2u);
  EXPECT_EQ(constants[5].identifier, "name");
  EXPECT_EQ(constants[6].regExpFlags, 3);
  EXPECT_EQ(constants[7].kind, ConstantKind::NaN);
}

TEST(ConstantReader, StopsAtTheFirstDamagedConstant) {
  struct Case {
    const char* name;
    ByteBuffer section;
    DecodeFailure failure;
    size_t start;
  };
  const Case cases[] = {
      {"unknown kind", {static_cast<uint8_t>(ConstantKind::Null), 7}, DecodeFailure::UnknownKind, 1},
      {"string longer than the section",
       {static_cast<uint8_t>(ConstantKind::String), 0xFF, 0xFF, 0xFF, 0xFF, 0},
       DecodeFailure::CutShort,
       0},
      {"identifier without its NUL", {static_cast<uint8_t>(ConstantKind::Null), 10, 'a'}, DecodeFailure::CutShort, 1},
      {"integer cut short", {static_cast<uint8_t>(ConstantKind::Integer), 0, 0}, DecodeFailure::CutShort, 0},
  };
  for (const auto& c : cases) {
    ConstantReader reader(c.section);
    Constant constant;
    while (reader.next(constant)) {
    }
    EXPECT_EQ(reader.failure(), c.failure) << c.name;
    // start() is the offset where the damaged constant begins: 1 when a sound Null precedes it, 0
    // when the damage is in the first constant.
    EXPECT_EQ(reader.start(), c.start) << c.name;
    // After a failure, next keeps returning false instead of reading on.
    EXPECT_FALSE(reader.next(constant)) << c.name;
  }
}

// A 32-bit entry count, then for each entry its NUL-terminated name and a 32-bit start offset.
ByteBuffer functionTable(std::initializer_list<std::pair<std::string_view, uint32_t>> entries) {
  ByteBuffer table;
  appendBig32(table, static_cast<uint32_t>(entries.size()));
  for (const auto& [name, begin] : entries) {
    appendBytes(table, name);
    table.push_back(0);
    appendBig32(table, begin);
  }
  return table;
}

TEST(FunctionTable, EntriesComeInCodeOrderWithTheirEnds) {
  // The entries are given out of order, so inCodeOrder is false and they come back sorted by
  // start. Each one ends where the next begins and the last ends at the code size 30: f covers
  // 0–10, g covers 10–25 and .main covers 25–30.
  const FunctionTable table = readFunctionTable(functionTable({{"g", 10}, {"f", 0}, {".main", 25}}), 30);
  ASSERT_TRUE(table.ok());
  EXPECT_FALSE(table.inCodeOrder);
  ASSERT_EQ(table.entries.size(), 3u);
  EXPECT_EQ(table.entries[0].name, "f");
  EXPECT_EQ(table.entries[0].end, 10u);
  EXPECT_EQ(table.entries[1].end, 25u);
  EXPECT_EQ(table.entries[2].end, 30u);
  EXPECT_TRUE(readFunctionTable(functionTable({{"f", 0}, {"g", 10}}), 30).inCodeOrder);
}

TEST(FunctionTable, DamageIsReported) {
  // g starts at 31, past the 30 bytes of code, so its name is reported.
  const FunctionTable outside = readFunctionTable(functionTable({{"f", 0}, {"g", 31}}), 30);
  EXPECT_EQ(outside.outsideCode, "g");
  ByteBuffer claimsMore = functionTable({{"f", 0}});
  claimsMore[0] = 0xFF;  // billions of entries in a few bytes
  EXPECT_TRUE(readFunctionTable(claimsMore, 30).cutShort);
  // An empty table is cut short because it lacks even the entry count.
  EXPECT_TRUE(readFunctionTable({}, 30).cutShort);
}

}  // namespace
}  // namespace plumet::script
