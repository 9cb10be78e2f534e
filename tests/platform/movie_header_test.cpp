#include "platform/movie_header.h"

#include <gtest/gtest.h>
#include <lzma.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/scoped.h"

namespace plumet::platform {
namespace {

using Bytes = std::vector<uint8_t>;

void appendU16(Bytes& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void appendU32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The stage rectangle with 15-bit fields, frame rate 24.5, 10 frames, then
// the given tags.
Bytes body(int32_t xMin, int32_t xMax, int32_t yMin, int32_t yMax, const Bytes& tags) {
  std::vector<bool> bits;
  const auto put = [&bits](uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) bits.push_back((value >> i) & 1);
  };
  put(15, 5);
  for (int32_t field : {xMin, xMax, yMin, yMax}) put(static_cast<uint32_t>(field), 15);
  Bytes out((bits.size() + 7) / 8);
  for (size_t i = 0; i < bits.size(); ++i) out[i / 8] |= static_cast<uint8_t>(bits[i] << (7 - i % 8));
  appendU16(out, 0x1880);
  appendU16(out, 10);
  out.insert(out.end(), tags.begin(), tags.end());
  return out;
}

Bytes tag(uint16_t code, const Bytes& data, bool longForm = false) {
  Bytes out;
  if (longForm || data.size() >= 63) {
    appendU16(out, static_cast<uint16_t>(code << 6 | 63));
    appendU32(out, static_cast<uint32_t>(data.size()));
  } else {
    appendU16(out, static_cast<uint16_t>(code << 6 | data.size()));
  }
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

const Bytes kTags = [] {
  Bytes tags = tag(69, {0, 0, 0, 0});               // file attributes first
  const Bytes metadata = tag(77, Bytes(100, 'x'));  // a long-form tag
  tags.insert(tags.end(), metadata.begin(), metadata.end());
  const Bytes colour = tag(9, {0x12, 0x34, 0x56}, true);
  tags.insert(tags.end(), colour.begin(), colour.end());
  return tags;
}();

Bytes header(const char* signature, uint32_t length) {
  Bytes out(signature, signature + 3);
  out.push_back(10);
  appendU32(out, length);
  return out;
}

Bytes stored(const Bytes& content, uint32_t length = 0) {
  Bytes out = header("FWS", length ? length : static_cast<uint32_t>(content.size() + 8));
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

Bytes zlibCompressed(const Bytes& content) {
  uLongf size = compressBound(content.size());
  Bytes packed(size);
  compress(packed.data(), &size, content.data(), content.size());
  packed.resize(size);
  Bytes out = header("CWS", static_cast<uint32_t>(content.size() + 8));
  out.insert(out.end(), packed.begin(), packed.end());
  return out;
}

// The .lzma form liblzma writes (properties, u64 size, data) rearranged as
// the movie format stores it (u32 compressed size, properties, data).
Bytes lzmaCompressed(const Bytes& content) {
  lzma_options_lzma options;
  lzma_lzma_preset(&options, 6);
  lzma_stream stream = LZMA_STREAM_INIT;
  EXPECT_EQ(lzma_alone_encoder(&stream, &options), LZMA_OK);
  Bytes packed(content.size() + 1024);
  stream.next_in = content.data();
  stream.avail_in = content.size();
  stream.next_out = packed.data();
  stream.avail_out = packed.size();
  EXPECT_EQ(lzma_code(&stream, LZMA_FINISH), LZMA_STREAM_END);
  packed.resize(packed.size() - stream.avail_out);
  lzma_end(&stream);
  Bytes out = header("ZWS", static_cast<uint32_t>(content.size() + 8));
  appendU32(out, static_cast<uint32_t>(packed.size() - 13));
  out.insert(out.end(), packed.begin(), packed.begin() + 5);
  out.insert(out.end(), packed.begin() + 13, packed.end());
  return out;
}

TEST(MovieHeader, ReadsEachKindOfMovie) {
  const Bytes content = body(0, 11000, 0, 8000, kTags);
  for (const Bytes& movie : {stored(content), zlibCompressed(content), lzmaCompressed(content)}) {
    const auto read = readMovieHeader(movie);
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
  const auto read = readMovieHeader(stored(body(-110, 6399, -30, 19, {})));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->xMin, -5);
  EXPECT_EQ(read->xMax, 319);
  EXPECT_EQ(read->yMin, -1);
  EXPECT_EQ(read->yMax, 0);
}

TEST(MovieHeader, BackgroundColourNeedsItsTagWithinTheStatedLength) {
  const Bytes noColour = body(0, 200, 0, 200, tag(1, {}));
  EXPECT_EQ(readMovieHeader(stored(noColour))->backgroundColour, -1);
  const Bytes endFirst = body(0, 200, 0, 200, [] {
    Bytes tags = tag(0, {});
    const Bytes colour = tag(9, {1, 2, 3});
    tags.insert(tags.end(), colour.begin(), colour.end());
    return tags;
  }());
  EXPECT_EQ(readMovieHeader(stored(endFirst))->backgroundColour, -1);
  // The stated length ends inside the metadata tag.
  const Bytes content = body(0, 200, 0, 200, kTags);
  EXPECT_EQ(readMovieHeader(stored(content, 30))->backgroundColour, -1);
}

TEST(MovieHeader, RefusesWhatIsNoMovieOrIsCutShort) {
  const Bytes content = body(0, 11000, 0, 8000, kTags);
  const Bytes zlib = zlibCompressed(content);
  const Bytes lzma = lzmaCompressed(content);
  const Bytes plain = stored(content);
  Bytes garbled = zlib;
  for (size_t i = 8; i < garbled.size(); ++i) garbled[i] ^= 0x5A;
  const struct {
    const char* name;
    Bytes movie;
  } cases[] = {
      {"empty", {}},
      {"not a movie", Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}},
      {"header only", header("FWS", 100)},
      {"length below the header", stored(content, 4)},
      {"stored rectangle cut short", Bytes(plain.begin(), plain.begin() + 10)},
      {"zlib cut short", Bytes(zlib.begin(), zlib.begin() + 12)},
      {"zlib garbled", garbled},
      {"lzma cut short", Bytes(lzma.begin(), lzma.begin() + 18)},
  };
  for (const auto& c : cases) EXPECT_FALSE(readMovieHeader(c.movie)) << c.name;
}

// A claimed length of 4 GB costs nothing: the body is read as far as needed.
TEST(MovieHeader, HugeStatedLengthIsReadLazily) {
  const Bytes content = body(0, 2000, 0, 2000, kTags);
  Bytes movie = zlibCompressed(content);
  movie[4] = movie[5] = movie[6] = movie[7] = 0xFF;
  const auto read = readMovieHeader(movie);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->backgroundColour, 0x123456);
}

TEST(MovieHeader, ReadsFromAFile) {
  test::TempDir folder;
  const Bytes movie = lzmaCompressed(body(0, 6400, 0, 4800, kTags));
  test::writeFile(folder / "movie.swf", movie);
  const auto read = readMovieHeaderFile(folder / "movie.swf");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->width(), 320);
  EXPECT_FALSE(readMovieHeaderFile(folder / "missing.swf"));
}

}  // namespace
}  // namespace plumet::platform
