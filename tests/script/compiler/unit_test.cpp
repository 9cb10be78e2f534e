/*
 * Checks the compiled-unit format from both sides. writeUnit's output for the shared sample
 * program is compared byte for byte with a hand-built image. readUnit and readUnitFile are checked
 * to split such images into sections, to skip a leading '#' line and to reject short or
 * inconsistent headers. An image is a four-byte magic, twelve-byte directory entries of tag,
 * offset and size, an end mark, then the section bodies. The high three bytes of each tag change
 * between compilations, so comparisons either copy those bytes over or look only past the
 * directory.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "script/compiler/unit_image.h"
#include "script/compiler/unit_writer.h"
#include "script/unit/unit_reader.h"
#include "support/files.h"
#include "support/scoped.h"

namespace plumet::script {
namespace {

using test::sampleUnit;

// Assembles four bytes least significant first, so the bytes 56, 0, 0, 0 give 56. operator[] is
// unchecked, so offset + 4 must not exceed the image size.
uint32_t little32At(const ByteBuffer& image, size_t offset) {
  return image[offset] | uint32_t{image[offset + 1]} << 8 | uint32_t{image[offset + 2]} << 16 |
         uint32_t{image[offset + 3]} << 24;
}

// The tag words' bits above the kind byte are random; take them from the image.
void copyTagBits(const ByteBuffer& from, ByteBuffer& to) {
  // The tag words of the four directory entries start at 4, 16, 28 and 40, one every 12 bytes
  // after the magic. Byte `entry` is the kind and is kept; only the three bytes above it are
  // copied.
  for (size_t entry = 4; entry < 52; entry += 12) std::copy_n(from.begin() + entry + 1, 3, to.begin() + entry + 1);
}

TEST(UnitWriter, WritesHeaderSectionsAndLineTable) {
  const ByteBuffer image = sampleUnit();
  // The directory offsets are running sums. 4 magic + 4 × 12 entry + 4 end-mark bytes put the code
  // at 56; 56 + 35 = 91, 91 + 21 = 112 and 112 + 20 = 132 place the next sections, and 132 + 55
  // gives a 187-byte image.
  ByteBuffer expected = {
      'E',  'M',  '1',  'b',                                           // magic
      0,    0,    0,    0,    56,   0,   0,   0,    35,   0,    0, 0,  // code
      1,    0,    0,    0,    91,   0,   0,   0,    21,   0,    0, 0,  // constants
      2,    0,    0,    0,    112,  0,   0,   0,    20,   0,    0, 0,  // function table
      3,    0,    0,    0,    132,  0,   0,   0,    55,   0,    0, 0,  // line table
      0xFF, 0xFF, 0xFF, 0xFF,                                          // end mark
      0x56, 2,                                                         // 0000 GETARG 2
      0x59, 1,    2,    3,    4,                                       // 0002 PUSHINT 0x01020304
      0x67,                                                            // 0007 POP
      0x54, 0x01, 0x2C,                                                // 0008 GETLOCAL 300
      0x37, 0xFF, 0xFF, 0xFF, 0xF2,                                    // 000b JTRUE back to 0002
      0x62, 0,    0,    0,    0,                                       // 0010 PUSHCONST #0
      0x33,                                                            // 0015 RETURN
      0x62, 0,    0,    0,    1,                                       // 0016 PUSHCONST #1
      0x58, 0,    0,    0,    2,                                       // 001b GETGLOBAL #2
      0x34,                                                            // 0020 CALL
      0x65, 3,                                                         // 0021 COLLAPSE 3
      5,    0,    0,    0,    0,    0,   0,   0xF8, 0x3F,              // #0 double 1.5, little-endian
      4,    0,    0,    0,    4,    'h', 0,   'i',  0,                 // #1 string "hi"
      10,   'f',  0,                                                   // #2 identifier f
      0,    0,    0,    2,                                             // two functions
      'f',  0,    0,    0,    0,    0,                                 // f at 0
      '.',  'm',  'a',  'i',  'n',  0,   0,   0,    0,    0x16,        // .main at 0x16
      1,    0,    0,    0,    5,    't', '.', 'e',  'm',  's',         // source name
      2,    0,    0,    0,    2,    0,   0,   0,    1,                 // line 1 up to 0002
      2,    0,    0,    0,    7,    0,   0,   0,    2,                 // line 2 up to 0007
      2,    0,    0,    0,    11,   0,   0,   0,    3,                 // line 3 up to 000b
      2,    0,    0,    0,    22,   0,   0,   0,    4,                 // line 4 up to 0016
      2,    0,    0,    0,    27,   0,   0,   0,    5,                 // line 5 up to 001b
  };
  // Sizes are asserted first so that the tag copy and the byte comparison below run only on images
  // of the same length.
  ASSERT_EQ(image.size(), expected.size());
  // Without this copy the random tag bits would make the comparison fail on every run.
  copyTagBits(image, expected);
  EXPECT_EQ(image, expected);
}

TEST(UnitWriter, WithoutLinesEntryThreeIsEmpty) {
  const ByteBuffer image = sampleUnit(false);
  // Byte 40 is the kind byte of the fourth entry (4 + 3 × 12), so the line-table entry is still
  // written when there are no lines.
  EXPECT_EQ(image[40], 3);
  // The empty section's offset is the end of the image, so offset plus size still lies inside the
  // buffer.
  EXPECT_EQ(little32At(image, 44), image.size());
  EXPECT_EQ(little32At(image, 48), 0u);
  // The end mark follows the fourth entry at 4 + 4 × 12 = 52.
  EXPECT_EQ(little32At(image, 52), 0xFFFFFFFFu);
}

TEST(UnitWriter, TagWordsDifferBetweenCompilations) {
  const ByteBuffer first = sampleUnit();
  const ByteBuffer second = sampleUnit();
  // The bytes up to 52 hold the magic and the four directory entries, which carry the random tag
  // bits, so at least one of them must differ.
  EXPECT_NE(ByteBuffer(first.begin(), first.begin() + 52), ByteBuffer(second.begin(), second.begin() + 52));
  // From the end mark on, two compilations of the same program must be identical.
  EXPECT_EQ(ByteBuffer(first.begin() + 52, first.end()), ByteBuffer(second.begin() + 52, second.end()));
}

// The label is created but never placed. writeUnit reports this as std::logic_error rather than
// emitting a jump with no target.
TEST(UnitWriter, JumpToAnUnplacedLabelIsAGeneratorFault) {
  InstructionList list;
  list.functionStart(".main");
  list.emit(Opcode::Goto, 0, list.newLabel());
  EXPECT_THROW(writeUnit(list), std::logic_error);
}

// The high tag bits are random, so the reader must index sections by the low byte alone; here
// sections[k].kind equals k for all four.
TEST(UnitReader, ReadsTheSectionsByTheLowByteOfTheirTags) {
  const ByteBuffer image = sampleUnit();
  const auto unit = readUnit(image);
  ASSERT_TRUE(unit);
  ASSERT_EQ(unit->sections.size(), 4u);
  for (uint8_t kind = 0; kind < 4; ++kind) EXPECT_EQ(unit->sections[kind].kind, kind);
  EXPECT_EQ(unit->section(SectionKind::Code).size(), 35u);
  EXPECT_EQ(unit->section(SectionKind::Code)[0], 0x56);
  EXPECT_EQ(unit->section(SectionKind::Constants).size(), 21u);
  // Byte 3 of the function table is the low byte of its count, 2 for f and .main.
  EXPECT_EQ(unit->section(SectionKind::Functions)[3], 2);
  EXPECT_EQ(unit->section(SectionKind::Lines).size(), 55u);
}

// The stored image starts after the first newline, so it equals the unit without the '#' line.
TEST(UnitReader, SkipsAHashFirstLine) {
  const ByteBuffer image = sampleUnit();
  ByteBuffer withLine = {'#', '!', '/', 'b', 'i', 'n', '/', 'e', 'm', 'b', 'e', 'r', '\n'};
  withLine.insert(withLine.end(), image.begin(), image.end());
  const auto unit = readUnit(withLine);
  ASSERT_TRUE(unit);
  EXPECT_EQ(unit->image, image);
  EXPECT_EQ(unit->sections.size(), 4u);
}

// A file that does not exist gives a falsy result, not an exception.
TEST(UnitReader, ReadsFromAFile) {
  const plumet::test::TempDir folder;
  const ByteBuffer image = sampleUnit();
  plumet::test::writeFile(folder / "t.emc", image);
  const auto unit = readUnitFile(folder / "t.emc");
  ASSERT_TRUE(unit);
  EXPECT_EQ(unit->image, image);
  EXPECT_FALSE(readUnitFile(folder / "missing.emc"));
}

// Builds a header with a single directory entry and an end mark, which comes to 20 bytes,
// zero-padded to 64. Only the chosen offset and size decide whether the reader accepts it.
ByteBuffer withEntry(uint32_t tag, uint32_t offset, uint32_t size) {
  ByteBuffer image = {'E', 'M', '1', 'b'};
  appendLittle32(image, tag);
  appendLittle32(image, offset);
  appendLittle32(image, size);
  appendLittle32(image, kSectionEndMark);
  // With 64 bytes, offset 56 and size 8 end exactly at the image end, while size 9 runs one byte
  // past it.
  image.resize(64, 0);
  return image;
}

// Each case breaks the header a different way. Seven bytes cut the end mark short. A '#' line
// without '\n' never reaches the magic. 0xFFFFFFF8 + 0x10 wraps to 8 in 32 bits, so the reader
// must not trust a wrapped sum. Twelve bytes leave only eight for a twelve-byte entry. Cutting the
// good image to 40 bytes keeps three entries but drops the fourth and the end mark.
TEST(UnitReader, RejectsWhatIsNoUnit) {
  const ByteBuffer good = sampleUnit();
  ByteBuffer wrongMagic = good;
  wrongMagic[3] = 'a';
  ByteBuffer noEndMark = good;
  noEndMark.resize(40);
  const struct {
    std::string_view name;
    ByteBuffer image;
  } cases[] = {
      {"empty", {}},
      {"wrong magic", wrongMagic},
      {"seven bytes", {'E', 'M', '1', 'b', 0xFF, 0xFF, 0xFF}},
      {"unterminated first line", {'#', '!', 'E', 'M', '1', 'b', 0xFF, 0xFF, 0xFF, 0xFF}},
      {"first line then nothing", {'#', '\n'}},
      {"section past the end", withEntry(0, 56, 9)},
      {"offset and size wrap around", withEntry(0, 0xFFFFFFF8, 0x10)},
      {"entry cut short", {'E', 'M', '1', 'b', 0, 0, 0, 0, 8, 0, 0, 0}},
      {"no end mark", noEndMark},
  };
  for (const auto& c : cases) EXPECT_FALSE(readUnit(c.image)) << c.name;
  // Tag 0x12345600 has kind 0 and arbitrary high bits, and 56 + 8 = 64 fits, so the high tag bits
  // alone must not cause a rejection.
  EXPECT_TRUE(readUnit(withEntry(0x12345600, 56, 8)));
  // Magic followed directly by the end mark is a valid unit with no sections.
  EXPECT_TRUE(readUnit(ByteBuffer{'E', 'M', '1', 'b', 0xFF, 0xFF, 0xFF, 0xFF}));
}

}  // namespace
}  // namespace plumet::script
