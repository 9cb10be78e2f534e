/*
 * Drives buildProjector end to end and reads what it writes back through the package readers. The
 * fixture lays out a sample project beside a fake runtime and builds into out/hello. The tests
 * then check the resource directory, the settings and their checksum, masks, identity, data keys
 * and scripts, and read the appended archive with the runtime's own reader. Parameterized cases
 * each set up one fault and expect a PackError naming the file, with nothing left in the output
 * folder. Other tests cover repeat builds, file modes, keeping the last good projector when a
 * build fails, and leaving the user's files beside the output alone.
 */
#include <cryptopp/sha.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "pack/pack_error.h"
#include "pack/project_file.h"
#include "pack/projector_builder.h"
#include "package/archive.h"
#include "package/data_keys.h"
#include "package/identity.h"
#include "package/packed_block.h"
#include "package/resources.h"
#include "package/settings.h"
#include "package/stream.h"
#include "script/compiler/compiler.h"
#include "support/file_size_limit.h"
#include "tools/pack_test_support.h"

namespace plumet::pack {
namespace {

namespace fs = std::filesystem;
using namespace testing;
using package::ResourceDirectory;

const std::string kProjectText =
    "registryKey = Acme\\Games\n"
    "profileName = Hello\n"
    "caption = Hello \"there\"\n"
    "windowShape = round\n"
    "borderIcons = $BIMINIMIZE | $BISYSTEMMENU\n"
    "hotKey = CTRL+ALT+Q\n"
    "productName = Hello\n"
    "mainMovie = Movies\\Intro.swf\n"
    "flashPlayerPackage = player.cab\n"
    "aboutBitmap = about.bmp\n";

// The built output must begin with exactly these bytes, which shows the projector is a copy of the
// runtime with data appended.
const std::string kRuntime = "#!not really an executable\n";
// Stored byte for byte as the INITIALIZE script, so its content is what marks it as compiled; the
// ScriptNotCompiled case shows plain text under .emc is refused.
const std::string kScript = "#!ember\nEM1b compiled";
// Compiled during the build and stored as EXIT; the test rebuilds the expected image from this
// same text.
const std::string kScriptSource = "trace(\"bye\");\nvar n = 6 * 7;\n";
const std::string kBitmap = "BM bitmap bytes";
// Stored in the RG resource unchanged, after its name and a 32-bit length.
const Bytes kMask = {12, 0, 0, 0, 32, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

// A project with a nested folder, an empty file and one file larger than
// the writer's chunks, beside a fake runtime.
class PackBuild : public ::testing::Test {
 protected:
  void SetUp() override {
    writeFile(project() / "project.ini", kProjectText);
    writeFile(project() / "Application/movies/intro.swf", "FWS movie");
    // 300 KiB of noise; the ArchiveTooLarge case sets a limit of 102400 bytes that this file
    // pushes the archive past.
    writeFile(project() / "Application/big.bin", noise(300 * 1024, 7));
    // A zero-length file must still appear in the archive and read back as empty.
    writeFile(project() / "Application/empty.txt", "");
    writeFile(project() / "Application/player.cab", "MSCF");
    writeFile(project() / "masks/round.msk", kMask);
    writeFile(project() / "scripts/initialize.emc", kScript);
    writeFile(project() / "scripts/exit.ems", kScriptSource);
    // Neither .ems nor .emc, so no resource is made from it; the directory lists only EXIT and
    // INITIALIZE.
    writeFile(project() / "scripts/notes.txt", "other files beside the scripts are left out");
    writeFile(project() / "about.bmp", kBitmap);
    writeFile(runtime(), kRuntime);
    options_.projectFolder = project();
    options_.output = output();
    options_.runtime = runtime();
  }

  fs::path project() const { return folder_ / "hello"; }
  fs::path runtime() const { return folder_ / "plumet"; }
  fs::path output() const { return folder_ / "out/hello"; }

  void build() {
    // out/ does not exist after SetUp. Creating it here lets outputFolderEntries list the folder
    // even when the build throws.
    fs::create_directories(output().parent_path());
    buildProjector(options_);
  }

  // Expects the build to fail with a message holding fragment, leaving no
  // output and no temporary file.
  void expectFailure(const std::string& fragment) {
    try {
      build();
      // Reached only if buildProjector returns. An exception other than PackError escapes and
      // fails the test through gtest.
      ADD_FAILURE() << "built";
    } catch (const PackError& error) {
      EXPECT_NE(std::string(error.what()).find(fragment), std::string::npos) << error.what();
    }
    EXPECT_FALSE(fs::exists(output()));
    // Any leftover temporary file would show up here.
    EXPECT_EQ(outputFolderEntries(), std::vector<std::string>{});
  }

  // What the output's folder holds: temporary files must not stay behind.
  std::vector<std::string> outputFolderEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(output().parent_path())) {
      names.push_back(entry.path().filename().string());
    }
    // Sorted so the comparisons do not depend on the order the directory is read in.
    std::sort(names.begin(), names.end());
    return names;
  }

  Bytes resource(const ResourceDirectory& directory, std::string_view type, std::string_view name) {
    const package::ResourceEntry* entry = directory.find(type, name);
    // A missing resource is recorded as a failure, and the empty result makes the comparison fail
    // too instead of dereferencing null.
    if (!entry) {
      ADD_FAILURE() << "no resource " << type << " " << name;
      return {};
    }
    // A load that fails also yields empty bytes, so it fails the comparison that follows.
    return directory.load(*entry).value_or(Bytes());
  }

  TempFolder folder_;
  BuildOptions options_;
};

TEST_F(PackBuild, EveryResourceReadsBack) {
  build();
  const ResourceDirectory directory = ResourceDirectory::readFromFile(output());
  std::vector<std::string> names;
  for (const auto& entry : directory.entries()) names.push_back(entry.type + " " + entry.name);
  // The names must appear in exactly this order, with the optional resources present because
  // kProjectText names a mask, a player package and a bitmap.
  EXPECT_EQ(names, (std::vector<std::string>{"PLUMET ST", "PLUMET CS", "PLUMET ML", "PLUMET RG", "PLUMET ID",
                                             "PLUMET FP", "PLUMET BK", "EMBER EXIT", "EMBER INITIALIZE"}));

  const Bytes settingsStream = package::unpackBlock(resource(directory, "PLUMET", "ST"));
  const package::Settings settings = package::readSettings(settingsStream);
  // The stored settings must equal what the project parser makes of the same text, so nothing is
  // lost or added on the way.
  EXPECT_EQ(settings, parseProjectFile(kProjectText, "project.ini").settings);
  EXPECT_EQ(settings.caption, "Hello \"there\"");
  EXPECT_EQ(settings.maskName, "round");

  uint8_t digest[CryptoPP::SHA256::DIGESTSIZE];
  CryptoPP::SHA256().CalculateDigest(digest, settingsStream.data(), settingsStream.size());
  // CS holds the first 16 of the 32 SHA-256 bytes, taken over the unpacked settings stream rather
  // than the packed block.
  EXPECT_EQ(resource(directory, "PLUMET", "CS"), Bytes(digest, digest + 16));

  const auto movie = package::readMovieRecord(package::unpackBlock(resource(directory, "PLUMET", "ML")));
  EXPECT_EQ(movie.mainMovie, "Movies\\Intro.swf");

  const Bytes masks = package::unpackBlock(resource(directory, "PLUMET", "RG"));
  package::MemoryStream maskStream(masks);
  package::StreamReader maskReader(maskStream);
  // RG is laid out as a u32 count, then per mask an archive string name, a u32 length and that
  // many bytes; remaining() being 0 shows nothing follows.
  EXPECT_EQ(maskReader.u32(), 1u);
  EXPECT_EQ(maskReader.archiveString(), "round");
  EXPECT_EQ(maskReader.bytes(maskReader.u32()), kMask);
  EXPECT_TRUE(maskReader.ok());
  EXPECT_EQ(maskReader.remaining(), 0u);

  const auto identity = package::readIdentity(resource(directory, "PLUMET", "ID"), "hello");
  ASSERT_TRUE(identity);
  EXPECT_EQ(identity->registryKey, "Acme\\Games");
  EXPECT_EQ(identity->profileName, "Hello");

  // FP is a fixed 276-byte zeroed record with the package name copied in at offset 16.
  Bytes player(276, 0);
  std::copy_n("player.cab", 10, player.begin() + 16);
  EXPECT_EQ(resource(directory, "PLUMET", "FP"), player);
  EXPECT_EQ(package::unpackBlock(resource(directory, "PLUMET", "BK")), Bytes(kBitmap.begin(), kBitmap.end()));
  EXPECT_EQ(package::unpackBlock(resource(directory, "EMBER", "INITIALIZE")), Bytes(kScript.begin(), kScript.end()));
  // Sources are compiled as `ember compile` compiles them by default, but
  // without the random bits of the section tags (bytes 1-3 of each 12-byte
  // section entry from offset 4), which would make every build different.
  Bytes expected = script::compile(kScriptSource, (project() / "scripts/exit.ems").string()).image.value();
  // Four section entries, at offsets 4, 16, 28 and 40, so bytes 5-7, 17-19, 29-31 and 41-43 are
  // zeroed.
  for (size_t tag = 4; tag < 52; tag += 12) std::fill_n(expected.begin() + tag + 1, 3, 0);
  EXPECT_EQ(package::unpackBlock(resource(directory, "EMBER", "EXIT")), expected);
}

// Warnings do not stop the build; the author reads them with the line as an
// editor counts it (the compiler counts from 0).
TEST_F(PackBuild, ScriptWarningsNameFileAndLine) {
  // The unknown escape is on the second line, which the compiler counts as 1; the build reports it
  // as 2.
  writeFile(project() / "scripts/exit.ems", "var a = 1;\nvar b = \"\\q\";\n");
  std::vector<std::string> warnings;
  // Warnings go to this callback; the build still succeeds.
  options_.warning = [&](const std::string& warning) { warnings.push_back(warning); };
  build();
  EXPECT_EQ(warnings, std::vector<std::string>{(project() / "scripts/exit.ems").string() +
                                               ":2: warning: unknown escape sequence '\\q'"});
}

TEST_F(PackBuild, ArchiveReadsBackThroughTheRuntimeReader) {
  build();
  auto stream = package::FileStream::open(output());
  ASSERT_TRUE(stream);
  const auto archive = package::locateArchive(*stream);
  ASSERT_TRUE(archive);

  std::vector<std::string> topNames;
  package::FolderWalker walker(*stream, archive->contentOffset, archive->contentSize);
  while (auto entry = walker.next()) topNames.push_back(entry->name + (entry->isFolder ? "/" : ""));
  // Only the top level is listed, sorted, with folders marked by a trailing slash.
  EXPECT_EQ(topNames, (std::vector<std::string>{"big.bin", "empty.txt", "movies/", "player.cab"}));

  for (const char* path : {"big.bin", "empty.txt", "movies/intro.swf", "player.cab"}) {
    const auto entry = package::findEntry(*stream, *archive, path);
    ASSERT_TRUE(entry) << path;
    Bytes content;
    EXPECT_TRUE(package::inflateFileEntry(*stream, *entry, [&](std::span<const uint8_t> piece) {
      content.insert(content.end(), piece.begin(), piece.end());
      return true;
    })) << path;
    // Each file, whether empty or large, must inflate to exactly the bytes in the project's
    // Application folder.
    EXPECT_EQ(content, readFile(project() / "Application" / path)) << path;
  }
}

TEST_F(PackBuild, OutputIsARuntimeCopyMadeExecutableAndReproducible) {
  build();
  const Bytes first = readFile(output());
  ASSERT_GT(first.size(), kRuntime.size());
  EXPECT_EQ(std::string(first.begin(), first.begin() + kRuntime.size()), kRuntime);
  // Mode 0755 exactly, whatever the runtime's own mode was.
  EXPECT_EQ(fs::status(output()).permissions() & fs::perms::all, static_cast<fs::perms>(0755));
  // The temporary file used while writing must be gone after a successful build.
  EXPECT_EQ(outputFolderEntries(), std::vector<std::string>{"hello"});

  build();
  // A second build must be byte-identical. This is why the random tag bytes are zeroed when
  // scripts are compiled.
  EXPECT_EQ(readFile(output()), first);
}

TEST_F(PackBuild, BareProjectHasEmptyArchiveAndNoOptionalResources) {
  fs::remove_all(project());
  writeFile(project() / "project.ini", "registryKey = Acme\n");
  build();

  const ResourceDirectory directory = ResourceDirectory::readFromFile(output());
  // With no player package, FP shrinks to a single zero byte; RG holds only a mask count of 0.
  EXPECT_EQ(resource(directory, "PLUMET", "FP"), Bytes{0});
  EXPECT_EQ(package::unpackBlock(resource(directory, "PLUMET", "RG")), (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(directory.find("PLUMET", "BK"), nullptr);
  // The fragment marks what the runtime falls back to, not a failure.
  EXPECT_EQ(directory.find("PLUMET", "DK"), nullptr) << "the runtime's default data keys";
  const auto identity = package::readIdentity(resource(directory, "PLUMET", "ID"), "hello");
  ASSERT_TRUE(identity);
  // With no profileName in the project, the identity read with "hello" reports "hello".
  EXPECT_EQ(identity->profileName, "hello");

  auto stream = package::FileStream::open(output());
  const auto archive = package::locateArchive(*stream);
  ASSERT_TRUE(archive);
  // The archive is still appended, just with no content.
  EXPECT_EQ(archive->contentSize, 0u);
}

TEST_F(PackBuild, DataKeysAreStoredWhenTheProjectSetsEither) {
  const std::string key = "000102030405060708090a0b0c0d0e0f1011121314151617";
  using Case = std::tuple<std::string, std::string, char>;
  // Three cases: a password only, a cipher key only (the password becomes kDefaultDataPassword),
  // and an explicitly empty password with a key (the empty password is kept). The key's hex starts
  // with 00, so a first byte of 0 shows the given key was stored.
  for (const auto& [lines, password, firstKeyByte] :
       {Case{"dataPassword = app secret\n", "app secret", 'P'},
        Case{"dataCipherKey = " + key + "\n", package::kDefaultDataPassword, '\0'},
        Case{"dataPassword =\ndataCipherKey = " + key + "\n", "", '\0'}}) {
    writeFile(project() / "project.ini", "registryKey = Acme\n" + lines);
    build();
    const ResourceDirectory directory = ResourceDirectory::readFromFile(output());
    const auto keys = package::readDataKeys(resource(directory, "PLUMET", "DK"));
    ASSERT_TRUE(keys) << lines;
    EXPECT_EQ(keys->password, password);
    EXPECT_EQ(keys->cipherKey[0], static_cast<uint8_t>(firstKeyByte));
  }
}

struct FailureCase {
  const char* name;
  // Changes the fixture, the options or the project files before the build; fragment must occur in
  // the PackError message.
  std::function<void(PackBuild&, BuildOptions&, const fs::path& project)> arrange;
  std::string fragment;
};

// Reuses the PackBuild fixture, so each case starts from the full sample project.
class PackBuildFailures : public PackBuild, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(PackBuildFailures, NameTheFileAtFaultAndLeaveNoOutput) {
  GetParam().arrange(*this, options_, project());
  expectFailure(GetParam().fragment);
}

// Replaces the whole project.ini, so each case's text is the only setting in force.
void setProjectText(const fs::path& project, const std::string& text) {
  writeFile(project / "project.ini", text);
}

INSTANTIATE_TEST_SUITE_P(
    Pack, PackBuildFailures,
    ::testing::Values(
        FailureCase{"NoProjectFile", [](auto&, auto&, const fs::path& p) { fs::remove(p / "project.ini"); },
                    "hello/project.ini: cannot read: No such file or directory"},
        FailureCase{"MainMovieMissing",
                    [](auto&, auto&, const fs::path& p) {
                      setProjectText(p, "registryKey = K\n\nmainMovie = movies/outro.swf\n");
                    },
                    "project.ini:3: mainMovie: \"movies/outro.swf\" is not a file in "},
        FailureCase{"MainMovieIsAFolder",
                    [](auto&, auto&, const fs::path& p) { setProjectText(p, "registryKey = K\nmainMovie = movies\n"); },
                    "project.ini:2: mainMovie: \"movies\" is not a file in "},
        FailureCase{"MaskMissing",
                    [](auto&, auto&, const fs::path& p) { fs::remove(p / "masks/round.msk"); },
                    "project.ini:4: windowShape: no mask "},
        FailureCase{"EmptyMask", [](auto&, auto&, const fs::path& p) { writeFile(p / "masks/round.msk", ""); },
                    "masks/round.msk: the mask is empty"},
        FailureCase{"NamesDifferingInCase",
                    [](auto&, auto&, const fs::path& p) { writeFile(p / "Application/Movies/other.swf", "x"); },
                    "only in letter case"},
        FailureCase{"NameNotUtf8",
                    [](auto&, auto&, const fs::path& p) { writeFile(p / "Application/\xFF.txt", "x"); },
                    "\xFF.txt: the name is not valid UTF-8"},
        FailureCase{"NameWithBackslash",
                    [](auto&, auto&, const fs::path& p) { writeFile(p / "Application/a\\b.txt", "x"); },
                    "a\\b.txt: the name holds \"\\\""},
        FailureCase{"LinkLoop",
                    [](auto&, auto&, const fs::path& p) {
                      // movies/up points back to its parent, so following it would walk into
                      // movies again without end.
                      fs::create_directory_symlink("..", p / "Application/movies/up");
                    },
                    "movies/up: a symbolic link leads back"},
        FailureCase{"ScriptNotCompiled",
                    [](auto&, auto&, const fs::path& p) { writeFile(p / "scripts/Exit.emc", "trace(1);"); },
                    "scripts/Exit.emc: not a compiled script"},
        FailureCase{"ScriptSyntaxError",
                    [](auto&, auto&, const fs::path& p) {
                      // The escape on the first line only warns; the build fails on the third
                      // line, counted from 1 in the message.
                      writeFile(p / "scripts/exit.ems", "var b = \"\\q\";\n\nvar c = ;\n");
                    },
                    "hello/scripts/exit.ems:3: syntax error: invalid variable initialization"},
        FailureCase{"ScriptAsSourceAndCompiled",
                    [](auto&, auto&, const fs::path& p) { writeFile(p / "scripts/Initialize.EMS", "trace(1);"); },
                    "scripts/initialize.emc: the script INITIALIZE is also given as "},
        FailureCase{"TwoCompiledScriptsOfOneName",
                    [](auto&, auto&, const fs::path& p) { writeFile(p / "scripts/INITIALIZE.emc", kScript); },
                    "scripts/initialize.emc: another script is also named INITIALIZE"},
        FailureCase{"NotABitmap", [](auto&, auto&, const fs::path& p) { writeFile(p / "about.bmp", "GIF89a"); },
                    "about.bmp: not a Windows bitmap"},
        FailureCase{"NoRuntime", [](auto&, BuildOptions& o, auto&) { o.runtime = o.runtime.string() + "-missing"; },
                    "plumet-missing: no runtime there (name one with --runtime)"},
        FailureCase{"RuntimeIsAProjector",
                    [](auto&, BuildOptions& o, auto&) {
                      // Builds a real projector from the same project, then uses it as the runtime
                      // of the build under test.
                      BuildOptions first = o;
                      first.output = o.runtime.string() + "-projector";
                      buildProjector(first);
                      o.runtime = first.output;
                    },
                    "already carries an application"},
        FailureCase{"OutputInsideApplication",
                    [](auto&, BuildOptions& o, const fs::path& p) { o.output = p / "Application/movies/app"; },
                    "lies inside the folder it would pack"},
        FailureCase{"ArchiveTooLarge", [](auto&, BuildOptions& o, auto&) { o.archiveSizeLimit = 100 * 1024; },
                    "Application/big.bin: the archive grows past 102400 bytes"}),
    [](const auto& info) { return std::string(info.param.name); });

// Big.BIN differs from big.bin only in letter case, so the second build fails; the first projector
// must survive unchanged, with no temporary file beside it.
TEST_F(PackBuild, FailedBuildKeepsThePreviousProjector) {
  build();
  const Bytes previous = readFile(output());
  writeFile(project() / "Application/Big.BIN", "clash");
  try {
    build();
    ADD_FAILURE() << "built";
  } catch (const PackError&) {
  }
  EXPECT_EQ(readFile(output()), previous);
  EXPECT_EQ(outputFolderEntries(), std::vector<std::string>{"hello"});
}

TEST_F(PackBuild, FullDiskNamesTheOutputAndRemovesIt) {
  fs::create_directories(output().parent_path());
  // Files are capped at 64 KiB while limit lives. The output exceeds that because big.bin alone is
  // 300 KiB, so the write fails with "File too large" and the partial output must be removed.
  const test::ScopedFileSizeLimit limit(64 * 1024);
  expectFailure("hello: cannot write: File too large");
}

// Files beside the output with the names a temporary file might have are the
// user's: a planted link is not written through, a plain file is not consumed,
// on success or failure.
TEST_F(PackBuild, FilesBesideTheOutputAreNeverTouched) {
  fs::create_directories(output().parent_path());
  const fs::path victim = folder_ / "victim";
  writeFile(victim, "precious");
  // A link named hello.tmp, as a temporary for the output could be named, pointing at a file the
  // build must not change.
  fs::create_symlink(victim, output().string() + ".tmp");
  writeFile(output().string() + ".tmp-aaaaaa", "mine");

  build();
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(output())));
  EXPECT_EQ(test::readText(victim), "precious");
  EXPECT_EQ(fs::read_symlink(output().string() + ".tmp"), victim);
  EXPECT_EQ(test::readText(output().string() + ".tmp-aaaaaa"), "mine");
  // Making the output 0755 must not reach the victim through the link either.
  EXPECT_EQ(fs::status(victim).permissions() & fs::perms::owner_exec, fs::perms::none);

  writeFile(project() / "Application/Big.BIN", "clash");
  EXPECT_THROW(build(), PackError);
  // After the failed build, only the user's two files stay beside the last good projector.
  EXPECT_EQ(outputFolderEntries(), (std::vector<std::string>{"hello", "hello.tmp", "hello.tmp-aaaaaa"}));
}

}  // namespace
}  // namespace plumet::pack
