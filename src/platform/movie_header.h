// The header of a movie file: stage size, frame rate and count, background
// colour. Uncompressed ("FWS"), zlib ("CWS") and LZMA ("ZWS") movies are
// read; the body is inflated only as far as the header walk needs, so a
// movie that claims a huge length costs no more memory than a small one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

namespace plumet::platform {

struct MovieHeader {
  uint8_t version = 0;
  uint32_t fileLength = 0;  // as the header states it, header included
  // Stage rectangle in whole pixels (twips * 0.05, truncated).
  int32_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;
  uint8_t framesPerSecond = 0;  // the high byte of the 8.8 frame rate
  uint16_t frameCount = 0;
  // 0xRRGGBB from the background-colour tag; -1 without one, or when a tag
  // runs past the stated length.
  int32_t backgroundColour = -1;

  int32_t width() const { return xMax - xMin; }
  int32_t height() const { return yMax - yMin; }
};

// nullopt for data that is not a movie (no "FWS", "CWS" or "ZWS"), or whose
// header is cut short or does not decompress.
std::optional<MovieHeader> readMovieHeader(std::span<const uint8_t> file);
std::optional<MovieHeader> readMovieHeaderFile(const std::filesystem::path& path);
// The movie attached to a standalone player executable: the movie, then an
// 8-byte trailer whose last 4 bytes give the movie's length. nullopt when
// the file is not one.
std::optional<MovieHeader> readStandaloneMovieHeader(const std::filesystem::path& path);

}  // namespace plumet::platform
