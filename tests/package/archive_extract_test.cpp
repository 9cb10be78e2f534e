/*
 * Tests extractAdditionalFile end to end. Each test builds a projector file in one of two ways: an
 * external Python writer fed a JSON tree description, or the in-process archive_testing builders.
 * It then extracts requested entries below the run folder's "_extra/" folder and inspects what
 * landed on disk. dir_ holds every path a test touches. The tests cover request resolution (case
 * and separators), whole-folder extraction, extract-once behaviour, paths that try to leave the
 * root, CRC and zlib failures, and serving files beside the projector when no archive is located.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>

#include "package/archive.h"
#include "package/archive_builder.h"
#include "package/exceptions.h"

namespace plumet::package {
namespace {

namespace fs = std::filesystem;
using namespace archive_testing;

// Every file below root, relative path -> content; folders as "path/" -> "".
std::map<std::string, std::string> treeOf(const fs::path& root) {
  // The map is ordered and folder keys carry a trailing "/", so whole-tree comparisons such as the
  // one in NeverWritesOutsideTheExtractionRoot are deterministic and a folder never collides with
  // a file of the same name.
  std::map<std::string, std::string> tree;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    const std::string relative = fs::relative(item.path(), root).string();
    if (item.is_directory()) {
      tree[relative + "/"] = "";
    } else {
      tree[relative] = readText(item.path());
    }
  }
  return tree;
}

class ArchiveExtract : public ::testing::Test {
 protected:
  fs::path writeProjector(const Bytes& bytes) {
    // Uses the same app/projector location as pythonProjector, so the fallback tests can place
    // neighbour files in app/ whichever way the projector was built.
    const fs::path path = dir_.path() / "app" / "projector";
    fs::create_directories(path.parent_path());
    writeFile(path, bytes);
    return path;
  }

  // Runs the independent fixture writer; returns the projector it wrote.
  fs::path pythonProjector(const std::string& tree, const std::string& switches = "") {
    const fs::path description = dir_.path() / "description.json";
    // The tree text is spliced in verbatim, so callers must pass valid JSON such as kSampleTree.
    std::ofstream(description) << "{\"prefix\": 300, \"tree\": " << tree << "}";
    const fs::path output = dir_.path() / "app" / "projector";
    fs::create_directories(output.parent_path());
    // Paths are wrapped in single quotes, while the switches are appended unquoted so the shell
    // splits them into separate arguments; PLUMET_FIXTURES_DIR is joined to the neighbouring
    // literals at compile time.
    const std::string command = "python3 '" PLUMET_FIXTURES_DIR "/make_archive.py' '" + output.string() + "' '" +
                                description.string() + "' " + switches;
    // EXPECT rather than ASSERT, so a failing writer is reported with its full command line and
    // the test still runs against whatever file exists.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return output;
  }

  std::string extract(const fs::path& projector, std::string_view entryPath) {
    // Every request in this fixture uses dir_.runFolder() as the run folder, so results land under
    // extraRoot().
    return extractAdditionalFile(projector, entryPath, dir_.runFolder());
  }

  // Plain string concatenation: the tree checked in NeverWritesOutsideTheExtractionRoot shows
  // run/_extra/, so runFolder() already ends with a separator.
  std::string extraRoot() const { return dir_.runFolder() + "_extra/"; }

  TempDir dir_;
};

// The tree most tests share, written by the independent writer.
const std::string kSampleTree = R"({
  "Movie.swf": "FWS movie",
  "empty.txt": "",
  "Sub": {
    "a.txt": "alpha",
    "Deep": {"b.bin": {"random": 20000, "seed": 3}, "text.txt": {"repeat": "line\n", "count": 3000}}
  },
  "\u00c9t\u00e9.txt": "summer"
})";

TEST_F(ArchiveExtract, EmptyPathExtractsTheWholeTopFolder) {
  const fs::path projector = pythonProjector(kSampleTree);
  EXPECT_EQ(extract(projector, ""), extraRoot());
  const auto tree = treeOf(extraRoot());
  // Eight keys: five files plus the "Sub/" and "Sub/Deep/" folders, with Été.txt counted once.
  EXPECT_EQ(tree.size(), 8u);
  EXPECT_EQ(tree.at("Movie.swf"), "FWS movie");
  EXPECT_EQ(tree.at("empty.txt"), "");
  EXPECT_EQ(tree.at("Sub/a.txt"), "alpha");
  EXPECT_EQ(tree.at("Sub/Deep/b.bin").size(), 20000u);
  // The text file repeats the 5-byte "line\n" 3000 times, giving 15000 bytes.
  EXPECT_EQ(tree.at("Sub/Deep/text.txt").size(), 15000u);
  EXPECT_EQ(tree.at("\xc3\x89t\xc3\xa9.txt"), "summer");
}

// The returned path keeps the request's spelling rather than the stored case. Backslashes become
// "/", leading and doubled separators are dropped, case folding also covers the accented letters,
// and anything after a file component is ignored.
TEST_F(ArchiveExtract, ResolvesCaseAndSeparatorsKeepingTheRequestCase) {
  const fs::path projector = pythonProjector(kSampleTree);
  const struct {
    std::string_view request;
    std::string_view path;  // below the extraction root
    std::string_view content;
  } cases[] = {
      {"Sub/a.txt", "Sub/a.txt", "alpha"},
      {"SUB\\A.TXT", "SUB/A.TXT", "alpha"},
      {"\\sub//a.txt", "sub/a.txt", "alpha"},
      {"movie.swf", "movie.swf", "FWS movie"},
      {"Movie.swf/not/a/folder", "Movie.swf", "FWS movie"},
      {"\xc3\xa9T\xc3\x89.TXT", "\xc3\xa9T\xc3\x89.TXT", "summer"},
  };
  for (const auto& c : cases) {
    const std::string expected = extraRoot() + std::string(c.path);
    EXPECT_EQ(extract(projector, c.request), expected) << c.request;
    EXPECT_EQ(readText(expected), c.content) << c.request;
  }
}

TEST_F(ArchiveExtract, FolderRequestExtractsThatFolderAndEndsWithSlash) {
  const fs::path projector = pythonProjector(kSampleTree);
  // A folder request returns the folder path with a trailing "/" and extracts only that folder, so
  // the sibling Sub/a.txt is not written.
  EXPECT_EQ(extract(projector, "sub\\DEEP"), extraRoot() + "sub/DEEP/");
  const auto tree = treeOf(extraRoot());
  EXPECT_EQ(tree.count("sub/DEEP/b.bin"), 1u);
  EXPECT_EQ(tree.count("sub/DEEP/text.txt"), 1u);
  EXPECT_EQ(tree.count("sub/a.txt"), 0u);
}

// A file already on disk is reused: the second call returns the same path and the local edit
// survives.
TEST_F(ArchiveExtract, ExtractsAFileOnlyOnce) {
  const fs::path projector = pythonProjector(kSampleTree);
  const std::string path = extract(projector, "Sub/a.txt");
  ASSERT_EQ(path, extraRoot() + "Sub/a.txt");
  std::ofstream(path, std::ios::trunc) << "changed";
  EXPECT_EQ(extract(projector, "Sub/a.txt"), path);
  EXPECT_EQ(readText(path), "changed");
}

TEST_F(ArchiveExtract, MissingEntriesGiveNothing) {
  const fs::path projector = pythonProjector(kSampleTree);
  // Dot components never resolve, even when the normalized path would name an existing entry, and
  // nothing gets written.
  for (std::string_view request : {"nothing", "Sub/nothing", "Sub/../Movie.swf", "./Movie.swf", ".."}) {
    EXPECT_EQ(extract(projector, request), "") << request;
  }
  EXPECT_FALSE(fs::exists(extraRoot() + "Movie.swf"));
}

TEST_F(ArchiveExtract, AcceptsAnyTopFolderCaseAndVersion) {
  // Another case of the top folder name, a different version number and stored (level 0) blocks
  // are all still accepted.
  const fs::path projector = pythonProjector(kSampleTree, "--top-name APPLICATION --version 7 --level 0");
  EXPECT_EQ(readText(extract(projector, "sub/a.txt")), "alpha");
}

TEST_F(ArchiveExtract, DamagedHeadersFallBackToTheProjectorFolder) {
  // A real file beside the projector, so a fallback to the projector folder can be told apart from
  // a miss.
  fs::create_directories(dir_.path() / "app");
  std::ofstream(dir_.path() / "app" / "Movie.swf") << "beside the projector";
  // Each switch damages the trailer or header in a different way, so the archive is not located
  // and requests fall back to app/.
  for (std::string_view damage : {"--flag 0", "--magic MVB", "--version 0", "--top-name Applicatio",
                                  "--length-delta 1000000", "--length-delta -1", "--content-delta 1"}) {
    const fs::path projector = pythonProjector(kSampleTree, std::string(damage));
    EXPECT_EQ(extract(projector, "Movie.swf"), (dir_.path() / "app" / "Movie.swf").string()) << damage;
    EXPECT_EQ(extract(projector, "Sub/a.txt"), "") << damage;
  }
  // Failing to locate the archive must not create the run folder at all.
  EXPECT_FALSE(fs::exists(dir_.runFolder()));
}

TEST_F(ArchiveExtract, BadCrcLeavesNoFile) {
  // The CRC check fails for b.bin, so the request gives "" and no partial file remains.
  const fs::path projector = pythonProjector(kSampleTree, "--bad-crc Sub/Deep/b.bin");
  EXPECT_EQ(extract(projector, "Sub/Deep/b.bin"), "");
  EXPECT_FALSE(fs::exists(extraRoot() + "Sub/Deep/b.bin"));
  // Within a folder the damaged file is left out and the rest still comes.
  EXPECT_EQ(extract(projector, "Sub"), extraRoot() + "Sub/");
  const auto tree = treeOf(extraRoot());
  EXPECT_EQ(tree.count("Sub/Deep/b.bin"), 0u);
  EXPECT_EQ(tree.at("Sub/Deep/text.txt").size(), 15000u);
}

TEST_F(ArchiveExtract, EntryTooSmallForACrcLeavesNoFile) {
  // The entry's data is too short to hold its trailing CRC, so it is refused like a failed CRC.
  const fs::path projector = pythonProjector(kSampleTree, "--no-crc Sub/a.txt");
  EXPECT_EQ(extract(projector, "Sub/a.txt"), "");
  EXPECT_FALSE(fs::exists(extraRoot() + "Sub/a.txt"));
}

TEST_F(ArchiveExtract, ZlibErrorThrowsAndRemovesThePartialFile) {
  // Stored blocks: the damage is found only by the final Adler-32 check,
  // after all the output has been written.
  const fs::path projector = pythonProjector(kSampleTree, "--level 0 --corrupt-zlib Sub/Deep/b.bin");
  try {
    extract(projector, "Sub/Deep/b.bin");
    ADD_FAILURE() << "no exception";
  } catch (const CZipException& error) {
    // A zlib error escapes as CZipException rather than as an empty result, unlike a CRC failure.
    EXPECT_EQ(std::string(error.what()), "The compress(uncompress) input data was corrupted");
  }
  EXPECT_FALSE(fs::exists(extraRoot() + "Sub/Deep/b.bin"));
  // Whole-tree extraction also throws at the damaged entry, yet files written before it, such as
  // Movie.swf, stay on disk.
  EXPECT_THROW(extract(projector, ""), CZipException);
  EXPECT_FALSE(fs::exists(extraRoot() + "Sub/Deep/b.bin"));
  EXPECT_EQ(readText(extraRoot() + "Movie.swf"), "FWS movie");
}

TEST_F(ArchiveExtract, CreatesTheExtractionRootWhenMissing) {
  const fs::path projector = pythonProjector(kSampleTree);
  // Confirms that the run folder starts absent, so the later check proves extraction creates the
  // whole chain of folders.
  ASSERT_FALSE(fs::exists(dir_.runFolder()));
  EXPECT_EQ(extract(projector, "empty.txt"), extraRoot() + "empty.txt");
  EXPECT_TRUE(fs::is_regular_file(extraRoot() + "empty.txt"));
}

TEST_F(ArchiveExtract, FirstOfTwoEqualNamesWins) {
  const fs::path projector =
      writeProjector(projectorWithContent({fileEntry("dup.txt", "first"), fileEntry("dup.txt", "second")}));
  // With duplicate names the first stored entry is written and the second does not overwrite it.
  EXPECT_EQ(extract(projector, ""), extraRoot());
  EXPECT_EQ(readText(extraRoot() + "dup.txt"), "first");
}

TEST_F(ArchiveExtract, RefusesTargetsThatCannotBeFiles) {
  const fs::path projector = writeProjector(projectorWithContent({fileEntry("a.txt", "a")}));
  // A folder already sitting at the file's target path makes the request fail rather than replace
  // it.
  fs::create_directories(extraRoot() + "a.txt");
  EXPECT_EQ(extract(projector, "a.txt"), "");
  // Without a run folder the target would be relative to the working directory.
  EXPECT_EQ(extractAdditionalFile(projector, "a.txt", ""), "");
}

TEST_F(ArchiveExtract, NeverWritesOutsideTheExtractionRoot) {
  const fs::path projector = writeProjector(projectorWithContent({
      fileEntry("..", "up"),
      fileEntry(".", "here"),
      fileEntry("../escape.txt", "escaped"),
      fileEntry("..\\escape.txt", "escaped"),
      fileEntry("/tmp/absolute.txt", "absolute"),
      folderEntry("..", {fileEntry("escape.txt", "escaped")}),
      folderEntry("", {fileEntry("escape.txt", "escaped")}),
      fileEntry("kept.txt", "kept"),
  }));
  // Every unsafe name is skipped during whole-tree extraction; only kept.txt is written.
  EXPECT_EQ(extract(projector, ""), extraRoot());
  EXPECT_EQ(extract(projector, "../escape.txt"), "");
  EXPECT_EQ(extract(projector, "..\\escape.txt"), "");
  const std::map<std::string, std::string> expected = {{"app/", ""},
                                                       {"app/projector", readText(projector)},
                                                       {"run/", ""},
                                                       {"run/_extra/", ""},
                                                       {"run/_extra/kept.txt", "kept"}};
  // Comparing the whole temp tree shows nothing appeared beside the projector or above _extra.
  EXPECT_EQ(treeOf(dir_.path()), expected);
}

TEST_F(ArchiveExtract, DeepNestingIsWalkedWithoutRecursion) {
  // 100000 nested folders "d", with a file at depth 10 and one at the bottom.
  constexpr size_t kDepth = 100000;
  const Bytes shallowFile = fileEntry("shallow.txt", "shallow");
  const Bytes bottomFile = fileEntry("bottom.txt", "bottom");
  const size_t folderHeader = rawEntry(1, "d", 0, {}).size();
  Bytes content;
  // remaining starts as the total content size; each header declares the size of everything after
  // it. The shallow file lies inside the tenth folder, so it counts toward levels 0 through 9 and
  // is subtracted afterwards.
  size_t remaining = kDepth * folderHeader + shallowFile.size() + bottomFile.size();
  for (size_t level = 0; level < kDepth; ++level) {
    remaining -= folderHeader;
    const Bytes header = rawEntry(1, "d", static_cast<uint32_t>(remaining), {});
    content.insert(content.end(), header.begin(), header.end());
    if (level == 9) {
      content.insert(content.end(), shallowFile.begin(), shallowFile.end());
      remaining -= shallowFile.size();
    }
  }
  content.insert(content.end(), bottomFile.begin(), bottomFile.end());
  const fs::path projector = writeProjector(projectorBytes(archiveBytes(content)));

  EXPECT_EQ(extract(projector, ""), extraRoot());
  std::string shallow = extraRoot();
  for (int i = 0; i < 10; ++i) shallow += "d/";
  EXPECT_EQ(readText(shallow + "shallow.txt"), "shallow");
  int deepest = 0;
  for (auto it = fs::recursive_directory_iterator(extraRoot()); it != fs::recursive_directory_iterator(); ++it) {
    deepest = std::max(deepest, it.depth());
  }
  // Together with the next check, this shows extraction went deeper than the shallow file but did
  // not recreate all 100000 levels on disk.
  EXPECT_GT(deepest, 10);
  EXPECT_LT(deepest, 300);
}

// ---------------------------------------------------------------------------
// Without an archive, requests are served from the projector's own folder.

class ArchiveExtractFallback : public ArchiveExtract {
 protected:
  void SetUp() override {
    // The layout has data.txt and sub/inner.txt in app/, plus outside.txt one level up, which the
    // requests must not reach.
    app_ = dir_.path() / "app";
    fs::create_directories(app_ / "sub");
    std::ofstream(app_ / "data.txt") << "local";
    std::ofstream(app_ / "sub" / "inner.txt") << "inner";
    std::ofstream(dir_.path() / "outside.txt") << "outside";
  }

  fs::path app_;
};

TEST_F(ArchiveExtractFallback, ServesExistingFilesAndFoldersOnly) {
  const Bytes good = projectorWithContent({fileEntry("data.txt", "archived")});
  Bytes badMagic = good;
  badMagic[32] = 'X';  // first magic byte after the 32-byte prefix
  const struct {
    std::string name;
    Bytes projector;
  } projectors[] = {
      {"flag zero", projectorBytes(archiveBytes(fileEntry("data.txt", "archived")), 0)},
      {"wrong magic", badMagic},
      {"too short for a trailer", Bytes(3, 1)},
  };
  const std::string folder = app_.string() + "/";
  const struct {
    std::string_view request;
    std::string expected;
  } requests[] = {
      {"data.txt", folder + "data.txt"},
      {"\\\\data.txt", folder + "data.txt"},
      {"/sub\\inner.txt", folder + "sub/inner.txt"},
      {"sub", folder + "sub/"},
      {"", folder},
      {"missing.txt", ""},
      {"../outside.txt", ""},
      {"sub/../../outside.txt", ""},
  };
  // Every damaged projector is paired with every request, and all pairs must give the same
  // fallback answers.
  for (const auto& p : projectors) {
    const fs::path projector = writeProjector(p.projector);
    for (const auto& r : requests) EXPECT_EQ(extract(projector, r.request), r.expected) << p.name << ": " << r.request;
  }
  // As with damaged headers, the fallback never creates the run folder.
  EXPECT_FALSE(fs::exists(dir_.runFolder()));
}

}  // namespace
}  // namespace plumet::package
