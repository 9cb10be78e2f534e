// Arbitrary bytes through the settings and movie record readers: whatever
// is read must be written and read back unchanged.
#include <cstddef>
#include <cstdint>
#include <span>

#include "package/settings.h"

using namespace plumet::package;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> input(data, size);

  const Settings settings = readSettings(input);
  const auto settingsStream = writeSettings(settings);
  if (readSettings(settingsStream) != settings) __builtin_trap();
  if (writeSettings(readSettings(settingsStream)) != settingsStream) __builtin_trap();

  const MovieRecord movie = readMovieRecord(input);
  const auto movieStream = writeMovieRecord(movie);
  if (readMovieRecord(movieStream) != movie) __builtin_trap();
  return 0;
}
