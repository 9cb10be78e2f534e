// Arbitrary text through the project file parser: a fault in the text is a
// PackError, anything else (another exception, a crash) is a finding. What
// parses must survive the trip through the records the runtime reads.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pack/pack_error.h"
#include "pack/project_file.h"
#include "package/settings.h"

using namespace plumet;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  pack::ProjectFile project;
  try {
    project = pack::parseProjectFile(text, "project.ini");
  } catch (const pack::PackError&) {
    return 0;
  }
  if (project.registryKey.empty()) __builtin_trap();
  if (package::readSettings(package::writeSettings(project.settings)) != project.settings) __builtin_trap();
  if (package::readMovieRecord(package::writeMovieRecord(project.movie)) != project.movie) __builtin_trap();
  return 0;
}
