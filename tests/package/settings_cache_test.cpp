/*
 * Tests loadProjectRecords, which unpacks a projector's ST settings, ML movie and RG mask-list
 * blocks and caches the settings in a ProfileStore under Settings/Options, tied to the build by
 * the raw CS fingerprint kept in Settings/crc. A matching crc makes the cached Options win over
 * ST; a different or missing crc, or unreadable Options, makes ST win and rewrites the cache. The
 * tests require the crc to be cleared before Options are written and stored only afterwards,
 * nothing to be cached when a block fails to unpack, and starts without CS to ignore the cache.
 */
#include "package/settings_cache.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "package/packed_block.h"
#include "package/stream.h"
#include "platform/headless/headless_platform.h"
#include "support/file_size_limit.h"
#include "support/scoped.h"

namespace plumet::package {
namespace {

using Bytes = std::vector<uint8_t>;

const Bytes kFingerprint(16, 0xC5);
// Differs from kFingerprint, so a cache written with it is out of date for projector().
const Bytes kOtherFingerprint(16, 0x5C);

// Differs from settingsOfUser in caption, shape, size and build values, so each test can tell
// which source won.
Settings settingsFromSt() {
  Settings s;
  s.productTexts[0] = "Shipped product";
  s.caption = "From ST";
  s.windowShape = kWsTransparent;
  s.windowSize = kSsCustomized;
  s.customWidth = 800;
  s.buildValues = {1, 2};
  return s;
}

Settings settingsOfUser() {
  Settings s;
  s.productTexts[0] = "Shipped product";
  s.caption = "Changed by the user";
  s.windowSize = kSsFullScreen;
  s.buildValues = {3, 4};
  return s;
}

MovieRecord movieFromMl() {
  MovieRecord movie;
  movie.movieOptions = 7;
  movie.mainMovie = "main.swf";
  movie.movieExtra[259] = 0xEE;
  return movie;
}

// One mask: count 1, then the name "round" and four data bytes behind their length; loading
// exposes the name through maskNames.
Bytes maskList() {
  Bytes list;
  appendU32(list, 1);
  appendArchiveString(list, "round");
  appendU32(list, 4);
  list.insert(list.end(), {1, 2, 3, 4});
  return list;
}

class SettingsCacheTest : public ::testing::Test {
 protected:
  // A projector with every record; pass a resource name to leave it out
  // and replacements to change one.
  ApplicationPackage& projector(std::vector<Resource> changes = {}, std::string_view without = "") {
    // CS holds the raw fingerprint; the other records are packed blocks.
    std::vector<Resource> resources = {
        {"PLUMET", "CS", kFingerprint},
        {"PLUMET", "ST", packBlock(writeSettings(settingsFromSt()))},
        {"PLUMET", "ML", packBlock(writeMovieRecord(movieFromMl()))},
        {"PLUMET", "RG", packBlock(maskList())},
    };
    for (Resource& change : changes) {
      for (Resource& resource : resources) {
        // Matched by name only, so a change replaces the record of that name.
        if (resource.name == change.name) resource = std::move(change);
      }
    }
    // With the default empty name, nothing is removed.
    std::erase_if(resources, [&](const Resource& r) { return r.name == without; });
    package_.emplace("/nonexistent/projector", ResourceDirectory::fromResources(resources), platform);
    return *package_;
  }

  void cache(const Bytes& fingerprint, const Settings& settings) {
    ASSERT_TRUE(store.writeBinary("Settings", "crc", fingerprint));
    ASSERT_TRUE(storeSettings(store, settings));
  }

  std::string storeContent() const {
    std::ifstream in(store.file(), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

  test::TempDir temp;
  test::ScopedEnv tmp{"TMP", temp.path().string()};
  platform::HeadlessPlatform platform{{.quiet = true}};
  platform::ProfileStore store{temp.path() / "config" / "Vendor" / "App.ini"};

 private:
  // Optional so that projector() can rebuild the package on every call; emplace destroys the
  // previous one first.
  std::optional<ApplicationPackage> package_;
};

TEST_F(SettingsCacheTest, FreshUserGetsStAndTheCacheIsFilled) {
  ApplicationPackage& package = projector();
  const ProjectRecords records = loadProjectRecords(package, &store);
  EXPECT_EQ(records.settings, settingsFromSt());
  EXPECT_EQ(records.movie, movieFromMl());
  EXPECT_EQ(package.maskNames(), std::vector<std::string>{"round"});
  EXPECT_EQ(store.readBinary("Settings", "crc"), kFingerprint);
  // Options holds writeSettings' bytes, the same stream that ST packs.
  EXPECT_EQ(store.readBinary("Settings", "Options"), writeSettings(settingsFromSt()));
}

TEST_F(SettingsCacheTest, CurrentCacheIsUsedAndLeftAlone) {
  cache(kFingerprint, settingsOfUser());
  const std::string before = storeContent();
  EXPECT_EQ(loadProjectRecords(projector(), &store).settings, settingsOfUser());
  // Comparing the whole file shows that nothing was rewritten.
  EXPECT_EQ(storeContent(), before);
}

TEST_F(SettingsCacheTest, RebuiltProjectorDiscardsTheCachedOptions) {
  cache(kOtherFingerprint, settingsOfUser());
  EXPECT_EQ(loadProjectRecords(projector(), &store).settings, settingsFromSt());
  EXPECT_EQ(store.readBinary("Settings", "crc"), kFingerprint);
  EXPECT_EQ(store.readBinary("Settings", "Options"), writeSettings(settingsFromSt()));
  // The next start finds the refreshed cache current.
  ASSERT_TRUE(storeSettings(store, settingsOfUser()));
  // storeSettings saves Options alone, and the crc stored just before makes them current.
  EXPECT_EQ(loadProjectRecords(projector(), &store).settings, settingsOfUser());
}

TEST_F(SettingsCacheTest, WithoutCsSettingsAlwaysComeFromSt) {
  cache(kFingerprint, settingsOfUser());
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start);
    // The second pass checks that settings stored during the first are still ignored.
    EXPECT_EQ(loadProjectRecords(projector({}, "CS"), &store).settings, settingsFromSt());
    ASSERT_TRUE(storeSettings(store, settingsOfUser()));
  }
  // The fingerprint was invalidated: a build that has a "CS" again cannot
  // take the settings cached meanwhile for its own.
  EXPECT_EQ(store.readBinary("Settings", "crc"), Bytes{});
  // An empty crc never matches, so ST wins even with CS back.
  EXPECT_EQ(loadProjectRecords(projector(), &store).settings, settingsFromSt());
}

TEST_F(SettingsCacheTest, WithoutStoreSettingsComeFromSt) {
  // With no store, the records come straight from ST and ML.
  const ProjectRecords records = loadProjectRecords(projector(), nullptr);
  EXPECT_EQ(records.settings, settingsFromSt());
  EXPECT_EQ(records.movie, movieFromMl());
}

TEST_F(SettingsCacheTest, ShortOptionsYieldZerosForTheMissingFields) {
  ASSERT_TRUE(store.writeBinary("Settings", "crc", kFingerprint));
  const Bytes full = writeSettings(settingsOfUser());
  // The last two bytes hold buildValues[1], so only that field reads as zero; a short stream still
  // counts as readable and is not rebuilt.
  ASSERT_TRUE(store.writeBinary("Settings", "Options", std::span(full).first(full.size() - 2)));
  const Settings settings = loadProjectRecords(projector(), &store).settings;
  EXPECT_EQ(settings.caption, "Changed by the user");
  EXPECT_EQ(settings.windowSize, kSsFullScreen);
  EXPECT_EQ(settings.buildValues[0], 3);
  EXPECT_EQ(settings.buildValues[1], 0);
}

TEST_F(SettingsCacheTest, UnreadableOptionsAreRebuiltFromSt) {
  // Text that is not hex, hex of odd length, and a missing value; each case gets its own store so
  // that one rebuild cannot hide the next case.
  for (const char* hex : {static_cast<const char*>("not hex"), "abc", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(hex ? hex : "missing");
    test::TempDir config;
    platform::ProfileStore fresh(config.path() / "App.ini");
    ASSERT_TRUE(fresh.writeBinary("Settings", "crc", kFingerprint));
    if (hex) {
      ASSERT_TRUE(fresh.writeString("Settings", "Options", hex));
    }
    EXPECT_EQ(loadProjectRecords(projector(), &fresh).settings, settingsFromSt());
    EXPECT_EQ(fresh.readBinary("Settings", "Options"), writeSettings(settingsFromSt()));
    EXPECT_EQ(fresh.readBinary("Settings", "crc"), kFingerprint);
  }
}

TEST_F(SettingsCacheTest, BadPackedBlocksLeaveZerosSilentlyAndTheCacheAlone) {
  // The header's magic is right but its sizes are not, so unpacking fails and the records stay
  // zero.
  const Bytes corrupt = {'S', 'M', 1, 0, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
  // An out-of-date crc would otherwise trigger a refresh.
  cache(kOtherFingerprint, settingsOfUser());
  const std::string before = storeContent();
  const ProjectRecords records =
      loadProjectRecords(projector({{"PLUMET", "ST", corrupt}, {"PLUMET", "ML", corrupt}}), &store);
  EXPECT_EQ(records.settings, Settings{});
  EXPECT_EQ(records.movie, MovieRecord{});
  EXPECT_TRUE(platform.messageBoxes().empty());
  // Zeros cached now would outlive a read failure that may pass.
  EXPECT_EQ(storeContent(), before);
}

TEST_F(SettingsCacheTest, RefreshCutShortNeverLeavesOldOptionsLookingCurrent) {
  cache(kOtherFingerprint, settingsOfUser());
  Settings large = settingsFromSt();
  // A 2000-byte product text makes the new Options too large for the eight spare bytes allowed
  // below.
  large.productTexts[1] = std::string(2000, 'x');
  const std::vector<Resource> rebuilt = {{"PLUMET", "ST", packBlock(writeSettings(large))}};
  {
    // Room to invalidate the fingerprint, none to write the new "Options".
    test::ScopedFileSizeLimit limit(storeContent().size() + 8);
    // The failed write still leaves the settings read from ST in use.
    EXPECT_EQ(loadProjectRecords(projector(rebuilt), &store).settings, large);
  }
  // The old Options remain, but with an empty crc they cannot pass for current.
  EXPECT_EQ(store.readBinary("Settings", "Options"), writeSettings(settingsOfUser()));
  EXPECT_EQ(store.readBinary("Settings", "crc"), Bytes{});
  // Had the fingerprint been stored first, the user's old settings would
  // now pass for this build's; instead the next start refreshes.
  EXPECT_EQ(loadProjectRecords(projector(rebuilt), &store).settings, large);
  // The unlimited start completes the refresh and stores the fingerprint.
  EXPECT_EQ(store.readBinary("Settings", "crc"), kFingerprint);
}

}  // namespace
}  // namespace plumet::package
