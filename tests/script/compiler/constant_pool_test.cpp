/*
 * Checks ConstantPool's interning. Each call returns the id of an equal constant of the same kind
 * if one exists, and otherwise appends a new entry. section() writes the entries' payloads in id
 * order.
 */
#include "script/compiler/constant_pool.h"

#include <gtest/gtest.h>

#include <limits>

#include "script/compiler/instruction_list.h"

namespace plumet::script {
namespace {

TEST(ConstantPool, EqualConstantsOfOneKindShareAnEntry) {
  ConstantPool pool;
  // Ids are handed out in order of first use across all kinds, so the same text given as a string
  // and as an identifier takes two entries.
  EXPECT_EQ(pool.string("hello"), 0u);
  EXPECT_EQ(pool.identifier("hello"), 1u);
  EXPECT_EQ(pool.integer(1), 2u);
  EXPECT_EQ(pool.number(1.0), 3u);
  EXPECT_EQ(pool.string("hello"), 0u);
  EXPECT_EQ(pool.identifier("hello"), 1u);
  EXPECT_EQ(pool.integer(1), 2u);
  EXPECT_EQ(pool.number(1.0), 3u);
  EXPECT_EQ(pool.size(), 4u);
}

TEST(ConstantPool, DistinctValuesThatLookAlikeStayApart) {
  ConstantPool pool;
  // Equality needs the same kind and the exact value: 0.0 and -0.0 differ, and regexps with
  // different flags differ even when body and flags spell the same text. A NaN still finds its
  // earlier entry.
  EXPECT_NE(pool.number(0.0), pool.number(-0.0));
  EXPECT_NE(pool.regExp("ag", 0), pool.regExp("a", kRegExpGlobal));
  EXPECT_NE(pool.regExp("a", kRegExpGlobal), pool.regExp("a", kRegExpIgnoreCase));
  EXPECT_NE(pool.integer(-1), pool.string("-1"));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(pool.number(nan), pool.number(nan));
}

TEST(ConstantPool, ManyEntriesInEveryBucketKeepTheirIds) {
  ConstantPool pool;
  for (int i = 0; i < 2000; ++i) EXPECT_EQ(pool.identifier("name" + std::to_string(i)), uint32_t(i));
  // Looking up all 2000 names again must return their first ids, so collisions in the pool's
  // buckets never merge or renumber entries.
  for (int i = 0; i < 2000; ++i) EXPECT_EQ(pool.identifier("name" + std::to_string(i)), uint32_t(i));
}

TEST(ConstantPool, SectionHoldsEachPayloadInIdOrder) {
  ConstantPool pool;
  pool.integer(0x0102030405060708);
  pool.string("a\xC3\xA9");  // "aé"
  pool.number(1.5);
  pool.identifier("x");
  pool.regExp("b", kRegExpGlobal | kRegExpMultiline);
  // The repeated integer adds no entry, so the section ends with the regexp.
  pool.integer(0x0102030405060708);
  const ByteBuffer expected = {
      3,  0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // integer, big-endian
      4,  0,    0,    0,    4,    'a',  0,    0xE9, 0,     // string, UTF-16LE
      5,  0,    0,    0,    0,    0,    0,    0xF8, 0x3F,  // double, little-endian
      10, 'x',  0,                                         // identifier
      11, 5,    0,    0,    0,    2,    'b',  0,           // regexp: flags, length, UTF-16LE
  };
  EXPECT_EQ(pool.section(), expected);
}

}  // namespace
}  // namespace plumet::script
