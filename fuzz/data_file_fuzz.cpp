// Arbitrary bytes as a script data file: read as an INI document, loaded
// into the globals of an engine, and the globals it named saved again.
// Nothing may crash or hang; a document must read back with the same
// sections after it is written out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "hostobjects/data_file.h"
#include "platform/ini_document.h"
#include "script/library/library.h"

namespace {

// Enough globals to reach every kind of value without making saving the
// slow part.
constexpr size_t kMaxSavedGlobals = 32;

void requireSameSections(const plumet::platform::IniDocument& document) {
  const auto reread = plumet::platform::IniDocument::parse(document.text());
  if (reread.sectionNames() != document.sectionNames()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace plumet;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const platform::IniDocument document = platform::IniDocument::parse(text);
  requireSameSections(document);

  auto engine = script::createEngine();
  if (!engine) return 0;
  hostobjects::loadGlobals(*engine, document);

  std::set<std::string> names;
  for (const std::string& section : document.sectionNames()) {
    if (names.size() == kMaxSavedGlobals) break;
    names.insert(section.substr(0, section.find_first_of(". ")));
  }
  platform::IniDocument saved;
  hostobjects::saveGlobals(*engine, saved, std::vector<std::string>(names.begin(), names.end()));
  requireSameSections(saved);
  return 0;
}
