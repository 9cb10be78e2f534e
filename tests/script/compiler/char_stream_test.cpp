#include "script/compiler/char_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/files.h"
#include "support/scoped.h"

namespace plumet::script {
namespace {

// Stops at the first 0, so a NUL in the source ends the text just as the end of input does.
std::string readAll(CharStream& stream) {
  std::string text;
  for (int c = stream.get(); c != 0; c = stream.get()) text += static_cast<char>(c);
  return text;
}

// Only lowercase ASCII letters: digits, punctuation and the 0 end marker all end a run.
bool isLetter(int c) {
  return c >= 'a' && c <= 'z';
}

TEST(CharStreamRead, StringGivesItsBytesThenTheEndMarkerForEver) {
  auto stream = CharStream::openString("ab");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->kind(), StreamKind::StringSource);
  EXPECT_EQ(stream->name(), "string");
  EXPECT_EQ(stream->get(), 'a');
  EXPECT_EQ(stream->get(), 'b');
  // A byte pushed back after being read comes out again before the rest of the source.
  stream->unget('b');
  EXPECT_EQ(stream->get(), 'b');
  EXPECT_EQ(stream->get(), 0);
  EXPECT_EQ(stream->get(), 0);
}

TEST(CharStreamRead, PushBackIsLastInFirstOut) {
  auto stream = CharStream::openString("z");
  // 'y' is pushed last, so it is the first out; peek shows it without consuming it.
  stream->unget('x');
  stream->unget('y');
  EXPECT_EQ(stream->peek(), 'y');
  EXPECT_EQ(stream->get(), 'y');
  EXPECT_EQ(stream->get(), 'x');
  EXPECT_EQ(stream->get(), 'z');
}

// 0xE9 comes out as 233, not a negative char; the embedded NUL reads as the end marker, so 'x' is
// never reached.
TEST(CharStreamRead, BytesAboveSevenBitsAreUnsignedAndNulEndsTheInput) {
  auto stream = CharStream::openString(std::string("\xE9\0x", 3));
  EXPECT_EQ(stream->get(), 0xE9);
  EXPECT_EQ(stream->get(), 0);
}

// Pushed-back bytes come first; a NUL ends the run like any other byte.
TEST(CharStreamRead, AppendWhileTakesTheRunAndLeavesTheByteAfterIt) {
  struct Case {
    std::string source;
    std::string pushedBack;  // last pushed comes out first
    std::string run;
    int next;
  };
  // For "cd1" with "ba" pushed back, 'b' is pushed first and 'a' last, so the stream gives a, b,
  // c, d and the run is "abcd" with '1' next. In the last case the pushed-back '1' is not a
  // letter, so the run is empty and '1' is still unread. On empty input the run is empty and 0
  // follows; a NUL in the source ends the run and reads as 0.
  const std::vector<Case> cases{
      {"abc;d", "", "abc", ';'}, {"cd1", "ba", "abcd", '1'}, {"", "", "", 0}, {std::string("ab\0cd", 5), "", "ab", 0},
      {"x", "1", "", '1'},
  };
  for (const Case& test : cases) {
    auto stream = CharStream::openString(test.source);
    for (const char c : test.pushedBack) stream->unget(c);
    // Starting with "<" checks that appendWhile adds to the text instead of replacing it.
    std::string text = "<";
    stream->appendWhile(text, isLetter);
    EXPECT_EQ(text, "<" + test.run) << test.source;
    EXPECT_EQ(stream->get(), test.next) << test.source;
  }
}

TEST(CharStreamRead, TakeAndPeekLeaveOtherBytesUnread) {
  auto stream = CharStream::openString("ab");
  // A take that does not match consumes nothing, so 'a' is still next.
  EXPECT_FALSE(stream->take('b'));
  EXPECT_EQ(stream->peek(), 'a');
  EXPECT_TRUE(stream->take('a'));
  // The pushed-back 'z' hides 'b' until it is taken.
  stream->unget('z');
  EXPECT_FALSE(stream->take('b'));
  EXPECT_TRUE(stream->take('z'));
  EXPECT_TRUE(stream->take('b'));
  // At the end take fails and peek gives the end marker 0.
  EXPECT_FALSE(stream->take('b'));
  EXPECT_EQ(stream->peek(), 0);
  EXPECT_EQ(stream->get(), 0);
}

TEST(CharStreamRead, RewindRestartsWithLineZeroAndNoPushBack) {
  auto stream = CharStream::openString("ab");
  EXPECT_EQ(stream->line(), 0);
  stream->get();
  // Moves the line count off 0 so that rewind is seen to reset it.
  stream->countLine();
  stream->unget('q');
  // Rewind drops the pushed-back 'q' as well, so reading starts again with 'a'.
  ASSERT_TRUE(stream->rewind());
  EXPECT_EQ(stream->line(), 0);
  EXPECT_EQ(readAll(*stream), "ab");
}

TEST(CharStreamFile, ReadsAFileLargerThanItsBufferAndRewinds) {
  test::TempDir dir;
  std::string content;
  // 10000 bytes cycling a to z, so a lost, repeated or reordered chunk shows as a mismatch.
  for (int i = 0; i < 10000; ++i) content += static_cast<char>('a' + i % 26);
  test::writeFile(dir / "source.ems", content);

  auto stream = CharStream::openRead((dir / "source.ems").string());
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->kind(), StreamKind::ReadFile);
  EXPECT_EQ(stream->name(), (dir / "source.ems").string());
  EXPECT_EQ(readAll(*stream), content);
  // After the end the file stream keeps giving 0 like a string stream.
  EXPECT_EQ(stream->get(), 0);
  // A stream opened for reading a file can be rewound and read again in full.
  ASSERT_TRUE(stream->rewind());
  EXPECT_EQ(readAll(*stream), content);
}

// A run that crosses the end of the file buffer comes whole, and the byte
// that ended it is read next.
TEST(CharStreamFile, AppendWhileCrossesTheBufferEnd) {
  test::TempDir dir;
  // 10000 letters between two brackets that are not letters.
  const std::string run(10000, 'x');
  test::writeFile(dir / "source.ems", "(" + run + ")");
  auto stream = CharStream::openRead((dir / "source.ems").string());
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->get(), '(');
  std::string text;
  stream->appendWhile(text, isLetter);
  EXPECT_EQ(text, run);
  EXPECT_EQ(stream->get(), ')');
  EXPECT_EQ(stream->get(), 0);
}

TEST(CharStreamFile, AFileThatCannotBeOpenedGivesNoStream) {
  test::TempDir dir;
  // Neither a missing file nor a missing directory throws; both just give no stream.
  EXPECT_EQ(CharStream::openRead((dir / "missing.ems").string()), nullptr);
  EXPECT_EQ(CharStream::openWrite((dir / "no/such/folder/out.emc").string()), nullptr);
}

// Small writes are collected, a large one goes out directly: whatever the
// mix, the file holds the bytes in the order written.
TEST(CharStreamFile, WritesKeepTheirOrderAcrossBufferAndDirectChunks) {
  test::TempDir dir;
  const std::string path = (dir / "out.emc").string();
  std::string expected;
  {
    auto stream = CharStream::openWrite(path);
    ASSERT_NE(stream, nullptr);
    // A stream opened for writing cannot be rewound.
    EXPECT_FALSE(stream->rewind());
    // Chunk sizes run from 1 to 9000 bytes, small and large mixed.
    for (const size_t size : {10u, 2047u, 2048u, 1u, 4000u, 4096u, 9000u, 3u}) {
      // The fill letter comes from the running total, 'A' for the first chunk and 'K' after its 10
      // bytes, so neighbouring chunks mostly differ and a swap would show.
      const std::string chunk(size, static_cast<char>('A' + expected.size() % 26));
      stream->writeText(chunk);
      expected += chunk;
    }
    // After flush the file already holds every byte while the stream is still open.
    ASSERT_TRUE(stream->flush());
    EXPECT_EQ(test::readText(path), expected);
    // This last write is left for the stream's destruction at the end of the block to put in the
    // file.
    stream->write("s", "tail");
    expected += "tail";
  }
  EXPECT_EQ(test::readText(path), expected);
}

// One write case: a name for the generated test name, a function that writes through the stream
// and returns its contents, and the exact bytes expected.
struct FormatCase {
  const char* name;
  std::vector<uint8_t> (*write)(CharStream&);
  std::vector<uint8_t> expected;
};

std::vector<uint8_t> bytesOf(std::string_view text) {
  return {text.begin(), text.end()};
}

const FormatCase kFormatCases[] = {
    {"BigEndianLongAndShort", [](CharStream& s) { return s.write("li", 1, 2), s.contents(); }, {0, 0, 0, 1, 0, 2}},
    {"UpperCaseLetters", [](CharStream& s) { return s.write("LI", 1, 2), s.contents(); }, {0, 0, 0, 1, 0, 2}},
    {"LongKeepsAllBits",
     [](CharStream& s) { return s.write("l", 0xDEADBEEFu), s.contents(); },
     {0xDE, 0xAD, 0xBE, 0xEF}},
    {"ShortTruncates", [](CharStream& s) { return s.write("i", -1), s.contents(); }, {0xFF, 0xFF}},
    {"Decimal", [](CharStream& s) { return s.write("aca", -42, ' ', 7), s.contents(); }, bytesOf("-42 7")},
    {"DoubleIsLittleEndian",
     [](CharStream& s) { return s.write("d", 1.0), s.contents(); },
     {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
    {"FixedTextEndsInNul", [](CharStream& s) { return s.write("f", 1.5), s.contents(); },
     bytesOf(std::string_view("1.500000\0", 9))},
    {"FixedNegativeAndLarge", [](CharStream& s) { return s.write("F", -1e10), s.contents(); },
     bytesOf(std::string_view("-10000000000.000000\0", 20))},
    {"TextWithoutTerminator", [](CharStream& s) { return s.write("ss", "ab", std::string("c")), s.contents(); },
     bytesOf("abc")},
    {"RawBytes", [](CharStream& s) { return s.write("b", std::string_view("\0x", 2)), s.contents(); }, {0, 'x'}},
    {"CountedBytes",
     [](CharStream& s) {
       // The two-byte buffer gives the count 0, 0, 0, 2 followed by 9 and 8.
       return s.write("x", ByteBuffer{9, 8}), s.contents();
     },
     {0, 0, 0, 2, 9, 8}},
    {"CountedText", [](CharStream& s) { return s.write("X", "hi"), s.contents(); }, {0, 0, 0, 2, 'h', 'i'}},
};

class CharStreamWrite : public testing::TestWithParam<FormatCase> {};

TEST_P(CharStreamWrite, FormatLetterGivesItsBytes) {
  auto stream = CharStream::openBuffer();
  ASSERT_NE(stream, nullptr);
  // A buffer stream reports the same name as a string stream.
  EXPECT_EQ(stream->name(), "string");
  EXPECT_EQ(GetParam().write(*stream), GetParam().expected);
}

// Each case's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(CharStreamLetters, CharStreamWrite, testing::ValuesIn(kFormatCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CharStreamWriteFile, FormatsReachTheFileUnchanged) {
  test::TempDir dir;
  const std::string path = (dir / "unit.emc").string();
  {
    auto stream = CharStream::openWrite(path);
    ASSERT_NE(stream, nullptr);
    // The same letters written to a file must give the same bytes as in a buffer; x here takes
    // text and prefixes its length 2.
    stream->write("lix", 1, 2, "ab");
  }
  EXPECT_EQ(test::readFile(path), (std::vector<uint8_t>{0, 0, 0, 1, 0, 2, 0, 0, 0, 2, 'a', 'b'}));
}

TEST(CharStreamRead, AGrowingBufferReadsBackWhatWasWritten) {
  auto stream = CharStream::openBuffer();
  stream->write("s", "xy");
  // Reading starts at the first written byte without a rewind, and rewind then gives the same
  // bytes again.
  EXPECT_EQ(readAll(*stream), "xy");
  ASSERT_TRUE(stream->rewind());
  EXPECT_EQ(readAll(*stream), "xy");
}

}  // namespace
}  // namespace plumet::script
