// Test helpers that build movie files in memory: the body (stage rectangle,
// frame rate and count, tags) and the stored, zlib and LZMA forms around it.
#pragma once

#include <gtest/gtest.h>
#include <lzma.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

namespace plumet::test {

using Bytes = std::vector<uint8_t>;

inline void appendU16(Bytes& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void appendU32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The stage rectangle in twips with 15-bit fields, frame rate 24.5, 10
// frames, then the given tags.
inline Bytes movieBody(int32_t xMin, int32_t xMax, int32_t yMin, int32_t yMax, const Bytes& tags) {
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

inline Bytes movieTag(uint16_t code, const Bytes& data, bool longForm = false) {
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

inline Bytes backgroundColourTag(uint32_t rgb) {
  return movieTag(9, {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb)});
}

inline Bytes movieHeaderBytes(const char* signature, uint32_t length) {
  Bytes out(signature, signature + 3);
  out.push_back(10);
  appendU32(out, length);
  return out;
}

// length 0: the true length.
inline Bytes storedMovie(const Bytes& content, uint32_t length = 0) {
  Bytes out = movieHeaderBytes("FWS", length ? length : static_cast<uint32_t>(content.size() + 8));
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

inline Bytes zlibMovie(const Bytes& content) {
  uLongf size = compressBound(content.size());
  Bytes packed(size);
  compress(packed.data(), &size, content.data(), content.size());
  packed.resize(size);
  Bytes out = movieHeaderBytes("CWS", static_cast<uint32_t>(content.size() + 8));
  out.insert(out.end(), packed.begin(), packed.end());
  return out;
}

// The .lzma form liblzma writes (properties, u64 size, data) rearranged as
// the movie format stores it (u32 compressed size, properties, data).
inline Bytes lzmaMovie(const Bytes& content) {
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
  Bytes out = movieHeaderBytes("ZWS", static_cast<uint32_t>(content.size() + 8));
  appendU32(out, static_cast<uint32_t>(packed.size() - 13));
  out.insert(out.end(), packed.begin(), packed.begin() + 5);
  out.insert(out.end(), packed.begin() + 13, packed.end());
  return out;
}

}  // namespace plumet::test
