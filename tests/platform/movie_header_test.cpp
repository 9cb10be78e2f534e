/*
 * Tests the movie header readers. readMovieHeader takes stored, zlib-compressed or lzma-compressed
 * bytes and yields the version, stated length, stage rectangle in pixels, frame rate, frame count
 * and background colour, or nothing when the bytes are no movie or end too soon.
 * readMovieHeaderFile reads the same from a file, and readStandaloneMovieHeader reads a movie
 * attached to a player executable, found through the trailer at the file's end. Inputs are built
 * with the movie helpers, so each case names what it breaks.
 */
#include "platform/movie_header.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/movie_bytes.h"
#include "support/scoped.h"

namespace plumet::platform {
namespace {

using test::Bytes;
using test::movieBody;
using test::movieHeaderBytes;
using test::movieTag;

// Tag 9 carries the colour 0x123456 the tests expect, placed after tags that reading must step
// over.
const Bytes kTags = [] {
  Bytes tags = movieTag(69, {0, 0, 0, 0});               // file attributes first
  const Bytes metadata = movieTag(77, Bytes(100, 'x'));  // a long-form tag
  tags.insert(tags.end(), metadata.begin(), metadata.end());
  const Bytes colour = movieTag(9, {0x12, 0x34, 0x56}, true);
  tags.insert(tags.end(), colour.begin(), colour.end());
  return tags;
}();

TEST(MovieHeader, ReadsEachKindOfMovie) {
  // Twips are a twentieth of a pixel: 11000 gives 550 and 8000 gives 400. The stated file length
  // is the body plus the eight bytes ahead of it.
  const Bytes content = movieBody(0, 11000, 0, 8000, kTags);
  for (const Bytes& movie : {test::storedMovie(content), test::zlibMovie(content), test::lzmaMovie(content)}) {
    const auto read = readMovieHeader(movie);
    // The first byte shows which kind of movie failed.
    ASSERT_TRUE(read) << movie[0];
    EXPECT_EQ(read->version, 10);
    EXPECT_EQ(read->fileLength, content.size() + 8);
    EXPECT_EQ(read->width(), 550);
    EXPECT_EQ(read->height(), 400);
    EXPECT_EQ(read->framesPerSecond, 24);
    EXPECT_EQ(read->frameCount, 10);
    EXPECT_EQ(read->backgroundColour, 0x123456);
  }
}

TEST(MovieHeader, StageFieldsAreSignedTwipsTruncatedToPixels) {
  // Division by 20 truncates toward zero: -110 gives -5, 6399 gives 319, -30 gives -1 and 19 gives
  // 0.
  const auto read = readMovieHeader(test::storedMovie(movieBody(-110, 6399, -30, 19, {})));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->xMin, -5);
  EXPECT_EQ(read->xMax, 319);
  EXPECT_EQ(read->yMin, -1);
  EXPECT_EQ(read->yMax, 0);
}

TEST(MovieHeader, BackgroundColourNeedsItsTagWithinTheStatedLength) {
  const Bytes noColour = movieBody(0, 200, 0, 200, movieTag(1, {}));
  EXPECT_EQ(readMovieHeader(test::storedMovie(noColour))->backgroundColour, -1);
  const Bytes endFirst = movieBody(0, 200, 0, 200, [] {
    // Tag 0 before the colour tag ends the search, so the colour is not found.
    Bytes tags = movieTag(0, {});
    const Bytes colour = movieTag(9, {1, 2, 3});
    tags.insert(tags.end(), colour.begin(), colour.end());
    return tags;
  }());
  EXPECT_EQ(readMovieHeader(test::storedMovie(endFirst))->backgroundColour, -1);
  // The stated length ends inside the metadata tag.
  const Bytes content = movieBody(0, 200, 0, 200, kTags);
  EXPECT_EQ(readMovieHeader(test::storedMovie(content, 30))->backgroundColour, -1);
}

TEST(MovieHeader, RefusesWhatIsNoMovieOrIsCutShort) {
  const Bytes content = movieBody(0, 11000, 0, 8000, kTags);
  const Bytes zlib = test::zlibMovie(content);
  const Bytes lzma = test::lzmaMovie(content);
  const Bytes plain = test::storedMovie(content);
  Bytes garbled = zlib;
  // Every byte after the eight-byte header is flipped, which breaks the compressed stream.
  for (size_t i = 8; i < garbled.size(); ++i) garbled[i] ^= 0x5A;
  const struct {
    const char* name;
    Bytes movie;
  } cases[] = {
      {"empty", {}},
      {"not a movie", Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}},
      {"header only", movieHeaderBytes("FWS", 100)},
      {"length below the header", test::storedMovie(content, 4)},
      {"stored rectangle cut short", Bytes(plain.begin(), plain.begin() + 10)},
      {"zlib cut short", Bytes(zlib.begin(), zlib.begin() + 12)},
      {"zlib garbled", garbled},
      {"lzma cut short", Bytes(lzma.begin(), lzma.begin() + 18)},
  };
  for (const auto& c : cases) EXPECT_FALSE(readMovieHeader(c.movie)) << c.name;
}

// A claimed length of 4 GB costs nothing: the body is read as far as needed.
TEST(MovieHeader, HugeStatedLengthIsReadLazily) {
  const Bytes content = movieBody(0, 2000, 0, 2000, kTags);
  Bytes movie = test::zlibMovie(content);
  // Bytes 4 to 7 hold the stated length, so all 0xFF claims 4294967295 bytes.
  movie[4] = movie[5] = movie[6] = movie[7] = 0xFF;
  const auto read = readMovieHeader(movie);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->backgroundColour, 0x123456);
}

TEST(MovieHeader, ReadsFromAFile) {
  test::TempDir folder;
  const Bytes movie = test::lzmaMovie(movieBody(0, 6400, 0, 4800, kTags));
  test::writeFile(folder / "movie.swf", movie);
  const auto read = readMovieHeaderFile(folder / "movie.swf");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->width(), 320);
  EXPECT_FALSE(readMovieHeaderFile(folder / "missing.swf"));
}

// A player executable with a movie attached: the movie, then a trailer whose
// last four bytes give the movie's length.
Bytes standalonePlayer(const Bytes& movie, uint32_t statedLength) {
  // The file begins with the ELF magic bytes, so the movie does not start at offset 0.
  Bytes file = {0x7F, 'E', 'L', 'F', 0, 0, 0, 0};
  file.insert(file.end(), movie.begin(), movie.end());
  // A fixed marker word comes before the length in the trailer.
  test::appendU32(file, 0xFA123456);
  test::appendU32(file, statedLength);
  return file;
}

TEST(MovieHeader, ReadsTheMovieAttachedToAStandalonePlayer) {
  const Bytes body = movieBody(0, 6400, 0, 4800, kTags);
  const Bytes stored = test::storedMovie(body);
  const Bytes zlib = test::zlibMovie(body);
  const Bytes lzma = test::lzmaMovie(body);
  struct Case {
    std::string name;
    Bytes file;
    bool readable;
  };
  // Only the stored and zlib movies are found. A length reaching before the file start, a length
  // one byte short, an empty movie, and a file smaller than the trailer all fail.
  const std::vector<Case> cases = {
      {"stored", standalonePlayer(stored, static_cast<uint32_t>(stored.size())), true},
      {"zlib", standalonePlayer(zlib, static_cast<uint32_t>(zlib.size())), true},
      {"lzma was never attached", standalonePlayer(lzma, static_cast<uint32_t>(lzma.size())), false},
      {"length past the start", standalonePlayer(stored, 0xFFFFFFF0), false},
      {"length off by one", standalonePlayer(stored, static_cast<uint32_t>(stored.size() - 1)), false},
      {"no movie", standalonePlayer({}, 0), false},
      {"shorter than the trailer", Bytes{0x56, 0x34, 0x12}, false},
  };
  test::TempDir folder;
  for (const Case& c : cases) {
    // Each case overwrites the same file, and the trace names the case on failure.
    SCOPED_TRACE(c.name);
    test::writeFile(folder / "player", c.file);
    const auto read = readStandaloneMovieHeader(folder / "player");
    ASSERT_EQ(read.has_value(), c.readable);
    if (c.readable) {
      EXPECT_EQ(read->width(), 320);
    }
  }
  EXPECT_FALSE(readStandaloneMovieHeader(folder / "missing"));
}

}  // namespace
}  // namespace plumet::platform
