// Arbitrary bytes through the movie-header reader, as given and behind each
// of the three signatures, so the inflaters and the tag walk see them too.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/movie_header.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  plumet::platform::readMovieHeader(std::span(data, size));
  for (const char* signature : {"FWS", "CWS", "ZWS"}) {
    std::vector<uint8_t> movie(signature, signature + 3);
    movie.insert(movie.end(), data, data + size);
    plumet::platform::readMovieHeader(movie);
  }
  return 0;
}
