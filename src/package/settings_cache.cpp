#include "package/settings_cache.h"

namespace plumet::package {

namespace {

constexpr std::string_view kSection = "Settings";
constexpr std::string_view kFingerprintValue = "crc";
constexpr std::string_view kOptionsValue = "Options";

using Bytes = std::vector<uint8_t>;

// Fills the cache from settings read out of "ST". Each write is atomic, and
// the order makes any interruption leave a cache the next start sees as
// stale: a stored fingerprint is invalidated first, "Options" written, and
// only then the fingerprint that declares it current. Without "CS" the
// fingerprint stays invalid, so these settings can never pass for those of
// a build that has one.
void refreshCache(platform::ProfileStore& store, const std::optional<Bytes>& stored,
                  const std::optional<Bytes>& fingerprint, const Settings& settings) {
  if (stored && !stored->empty() && !store.writeBinary(kSection, kFingerprintValue, {})) return;
  if (!storeSettings(store, settings)) return;
  if (fingerprint) store.writeBinary(kSection, kFingerprintValue, *fingerprint);
}

}  // namespace

ProjectRecords loadProjectRecords(ApplicationPackage& package, platform::ProfileStore* store) {
  ProjectRecords records;
  const auto fingerprint = package.readPackedResourceRaw("CS", kResourceTypePlumet);
  const auto stored = store ? store->readBinary(kSection, kFingerprintValue) : std::nullopt;
  const bool current = fingerprint && stored == fingerprint;
  const auto options = current ? store->readBinary(kSection, kOptionsValue) : std::nullopt;

  if (options) {
    records.settings = readSettings(*options);
  } else if (const auto stream = package.openPackedResource("ST", kResourceTypePlumet)) {
    records.settings = readSettings(*stream);
    if (store) refreshCache(*store, stored, fingerprint, records.settings);
  }
  // An "ST" that cannot be unpacked leaves the record zero and the cache as
  // it was: caching zeros would outlive a passing read failure.

  package.loadMaskList();

  // Nothing can have named a main movie yet at this point of start-up, so
  // the movie record always comes from "ML".
  if (const auto stream = package.openPackedResource("ML", kResourceTypePlumet)) {
    records.movie = readMovieRecord(*stream);
  }
  return records;
}

bool storeSettings(platform::ProfileStore& store, const Settings& settings) {
  return store.writeBinary(kSection, kOptionsValue, writeSettings(settings));
}

}  // namespace plumet::package
