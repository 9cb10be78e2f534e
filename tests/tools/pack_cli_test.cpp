// plumet-pack as authors run it, on the example project.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "package/archive.h"
#include "package/resources.h"
#include "package/stream.h"
#include "tools/pack_test_support.h"

namespace plumet::pack {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// The tool is run from the build's binary folder, which PLUMET_BIN_DIR names at compile time.
const fs::path kTool = fs::path(PLUMET_BIN_DIR) / "plumet-pack";
const fs::path kHello = fs::path(PLUMET_EXAMPLES_DIR) / "hello";

class PackCli : public ::testing::Test {
 protected:
  // Runs the tool with scratch_ as its working folder, so relative paths and stray files land
  // there; the result carries the exit code and both output streams.
  ProcessResult pack(const std::vector<std::string>& args) { return runProcess(kTool, args, scratch_.path()); }

  // The example, built once per test with the runtime beside the tool.
  fs::path builtHello(std::vector<std::string> options = {}) {
    // The output always goes to folder_/hello, so a second call in one test overwrites the first
    // projector.
    const fs::path output = folder_ / "hello";
    // The build command goes in front and the caller's options follow, e.g. {"--no-player"}
    // becomes build <hello> -o <folder_>/hello --no-player.
    options.insert(options.begin(), {"build", kHello.string(), "-o", output.string()});
    const ProcessResult result = pack(options);
    // EXPECT rather than ASSERT because the helper returns a value; after a failed build the path
    // is still returned and later reads of it fail on their own.
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    return output;
  }

  // Outputs of the test; scratch_ is kept apart as the working folder.
  TempFolder folder_;
  TempFolder scratch_;
};

TEST_F(PackCli, ListsTheExampleTreeThenItsResources) {
  // Built without the player, so no player resource appears among the resources listed below.
  const fs::path projector = builtHello({"--no-player"});
  std::string expected =
      "archive:\n"
      "  data/\n"
      "  data/greeting.txt\n"
      "  hello.swf\n"
      "  readme.txt\n"
      "resources:\n";
  // Resource sizes follow the compressor; names and order are the tool's.
  const auto directory = package::ResourceDirectory::readFromFile(projector);
  // The resource order the tool writes, each as type then name; the loop compares them one by one
  // with the directory read back from the file.
  const char* names[] = {"PLUMET ST", "PLUMET CS", "PLUMET ML",   "PLUMET RG",
                         "PLUMET ID", "PLUMET FP", "EMBER HELLO", "EMBER INITIALIZE"};
  // ASSERT so the loop below never indexes past the names.
  ASSERT_EQ(directory.entries().size(), std::size(names));
  for (size_t i = 0; i < std::size(names); ++i) {
    const package::ResourceEntry& entry = directory.entries()[i];
    EXPECT_EQ(entry.type + " " + entry.name, names[i]);
    // Sizes are read from the built file rather than written out, so the expected listing follows
    // whatever the compressor produced.
    expected += "  " + std::string(names[i]) + " " + std::to_string(entry.size) + "\n";
  }
  const ProcessResult result = pack({"list", projector.string()});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, expected);
}

// A projector from elsewhere may name entries with line breaks and terminal
// escapes: each still lists as one line, escaped, and so does an error.
TEST_F(PackCli, CraftedNamesListEscapedOnOneLine) {
  // The build refuses such names, so an honest name of the same length is
  // swapped for the crafted one in the built file (names are UTF-16LE).
  const fs::path project = folder_ / "project";
  fs::copy(kHello, project, fs::copy_options::recursive);
  // "aQQQfakeQswf" has 12 characters, as many as the crafted name, so it can be swapped in without
  // moving any other byte of the file.
  writeFile(project / "Application" / "aQQQfakeQswf", "x");
  const fs::path projector = folder_ / "crafted";
  ASSERT_EQ(pack({"build", project.string(), "-o", projector.string()}).exitCode, 0);
  // Widens each character to two bytes with a zero high byte; this is UTF-16LE only for ASCII
  // input.
  const auto utf16 = [](std::string_view name) {
    std::string bytes;
    for (char c : name) bytes += {c, '\0'};
    return bytes;
  };
  std::string image = readText(projector);
  // The first match is taken; the name is distinctive enough not to occur elsewhere.
  const size_t at = image.find(utf16("aQQQfakeQswf"));
  ASSERT_NE(at, std::string::npos);
  // 24 bytes is 12 characters at 2 bytes each; same-length replacement keeps every offset and size
  // in the file valid.
  image.replace(at, 24, utf16("a\n\x1b[fake\x1bswf"));
  writeFile(projector, image);

  const ProcessResult listed = pack({"list", projector.string()});
  EXPECT_EQ(listed.exitCode, 0) << listed.err;
  // Control bytes list as backslash, x and two lowercase hex digits, and the printable '[' stays
  // as is, so the entry keeps to one line.
  EXPECT_THAT(listed.out, ::testing::HasSubstr("\n  a\\x0a\\x1b[fake\\x1bswf\n"));
  // No raw escape byte may reach the terminal anywhere in the listing.
  EXPECT_THAT(listed.out, ::testing::Not(::testing::HasSubstr("\x1b")));

  // The asked name carries a line break; the error quotes it escaped the same way.
  const ProcessResult missing = pack({"cat", projector.string(), "no\nsuch"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_THAT(missing.err, ::testing::EndsWith(": entry \"no\\x0asuch\": not in the archive\n"));
}

// A script source that does not compile stops the build with the place an
// editor would jump to (lines from 1; the compiler's own lines, which ember
// prints, count from 0), and leaves the previous projector as it was.
TEST_F(PackCli, ScriptFaultsNameFileAndLineAndKeepTheOutput) {
  const fs::path project = folder_ / "project";
  fs::copy(kHello, project, fs::copy_options::recursive);
  const fs::path script = project / "scripts/hello.ems";
  writeFile(script, "trace(\"\\q\");\n\nvar = 1;\n");
  const fs::path output = folder_ / "hello";
  writeFile(output, "previous projector");

  const ProcessResult result = pack({"build", project.string(), "-o", output.string()});
  EXPECT_EQ(result.exitCode, 1);
  // In the tool's warning the backslash comes out doubled, while ember's message below shows it
  // once.
  EXPECT_EQ(result.err, "plumet-pack: " + script.string() + ":1: warning: unknown escape sequence '\\\\q'\n" +
                            "plumet-pack: " + script.string() + ":3: syntax error: missing variable name\n");
  // The failed build leaves the existing output file as it was.
  EXPECT_EQ(readText(output), "previous projector");

  const ProcessResult ember =
      runProcess(fs::path(PLUMET_BIN_DIR) / "ember",
                 {"compile", script.string(), "-o", (folder_ / "hello.emc").string()}, scratch_.path());
  EXPECT_EQ(ember.err,
            "warning: line 0: unknown escape sequence '\\q'\r\n"
            "error: line 2: syntax error: missing variable name\r\n");
}

TEST_F(PackCli, CatWritesEntriesByteForByte) {
  const fs::path projector = builtHello();
  // Each pair is the entry asked for and the source file it must equal; the last shows that lookup
  // ignores case and accepts backslashes.
  const std::pair<const char*, const char*> cases[] = {
      {"hello.swf", "hello.swf"},
      {"readme.txt", "readme.txt"},
      {"data/greeting.txt", "data/greeting.txt"},
      {"DATA\\Greeting.TXT", "data/greeting.txt"},
  };
  for (const auto& [entry, source] : cases) {
    const ProcessResult result = pack({"cat", projector.string(), entry});
    EXPECT_EQ(result.exitCode, 0) << entry << ": " << result.err;
    // Compared against the project's own file, so every byte must survive packing.
    const Bytes expected = readFile(kHello / "Application" / source);
    EXPECT_EQ(result.out, std::string(expected.begin(), expected.end())) << entry;
  }
}

// One cat request that must fail, with the message expected after the projector path.
struct CatFailure {
  const char* entry;
  const char* message;
};

TEST_F(PackCli, CatFailsWithOneLineNamingTheEntry) {
  const fs::path projector = builtHello();
  for (const CatFailure& failure : {CatFailure{"nothing.txt", "entry \"nothing.txt\": not in the archive"},
                                    CatFailure{"data", "entry \"data\": is a folder"}}) {
    const ProcessResult result = pack({"cat", projector.string(), failure.entry});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    // On failure stdout stays empty and stderr is exactly one line: tool name, projector path,
    // then the message.
    EXPECT_EQ(result.err, "plumet-pack: " + projector.string() + ": " + failure.message + "\n");
  }
}

TEST_F(PackCli, CatOfADamagedEntryFails) {
  const fs::path projector = builtHello();
  // File offset of the bytes to damage, found through the package API before the file is reopened.
  uint64_t crcOffset = 0;
  {
    auto stream = package::FileStream::open(projector);
    const auto archive = package::locateArchive(*stream);
    ASSERT_TRUE(archive);
    const auto entry = package::findEntry(*stream, *archive, "readme.txt");
    ASSERT_TRUE(entry);
    // Four bytes before the end of the entry's stored data.
    crcOffset = entry->dataOffset + entry->size - 4;
  }
  // Opening with in as well as out keeps the existing contents; out alone would truncate the file.
  std::fstream file(projector, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(static_cast<std::streamoff>(crcOffset));
  // Overwrites two bytes so the stored data no longer matches.
  file.put('\x5A').put('\xA5');
  file.close();

  const ProcessResult result = pack({"cat", projector.string(), "readme.txt"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err, "plumet-pack: " + projector.string() +
                            ": entry \"readme.txt\": damaged (CRC-32 mismatch or data cut short)\n");
}

TEST_F(PackCli, MissingProjectFileFailsNamingIt) {
  // An existing but empty project folder, so the failure is the missing project.ini.
  fs::create_directories(folder_ / "empty");
  const ProcessResult result = pack({"build", (folder_ / "empty").string(), "-o", (folder_ / "out").string()});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err,
            "plumet-pack: " + (folder_ / "empty/project.ini").string() + ": cannot read: No such file or directory\n");
  // A failed build creates no output file.
  EXPECT_FALSE(fs::exists(folder_ / "out"));
}

TEST_F(PackCli, ListOfAPlainFileFails) {
  // project.ini is plain text with no archive in it.
  const ProcessResult result = pack({"list", (kHello / "project.ini").string()});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("not a projector"), std::string::npos) << result.err;
}

TEST_F(PackCli, BadUsageExitsTwo) {
  // No arguments, an unknown command, a missing -o, -o without a value, two project folders, an
  // unknown option, list without a file and cat without an entry: each must exit 2.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"build", kHello.string()},
      {"build", kHello.string(), "-o"},
      {"build", kHello.string(), kHello.string(), "-o", "x"},
      {"build", kHello.string(), "-o", "x", "--fast"},
      {"list"},
      {"cat", "projector"},
  };
  for (const auto& args : cases) {
    const ProcessResult result = pack(args);
    EXPECT_EQ(result.exitCode, 2) << ::testing::PrintToString(args);
    // Every usage error points the user to --help.
    EXPECT_NE(result.err.find("(see plumet-pack --help)"), std::string::npos) << result.err;
  }
}

// The runtime carries its player into every projector unless told not to;
// set-player swaps it, and a projector is no runtime to give one to.
TEST_F(PackCli, RuntimePlayerGoesAlongUnlessLeftOut) {
  const fs::path runtime = folder_ / "runtime";
  // Works on a copy so set-player never changes the built runtime itself.
  fs::copy_file(fs::path(PLUMET_BIN_DIR) / "plumet", runtime);
  const fs::path player = folder_ / "player.tgz";
  writeFile(player, "a player package");
  ASSERT_EQ(pack({"set-player", runtime.string(), player.string()}).exitCode, 0);

  // Returns the PLUMET PLAYER resource as text, or "" when there is none; the payloads used here
  // are never empty, so "" means absent.
  const auto playerOf = [](const fs::path& file) -> std::string {
    const auto directory = package::ResourceDirectory::readFromFile(file);
    const package::ResourceEntry* entry = directory.find("PLUMET", "PLAYER");
    if (!entry) return "";
    const auto data = directory.load(*entry);
    return std::string(data->begin(), data->end());
  };
  EXPECT_EQ(playerOf(runtime), "a player package");
  const fs::path projector = folder_ / "with";
  ASSERT_EQ(pack({"build", kHello.string(), "-o", projector.string(), "--runtime", runtime.string()}).exitCode, 0);
  EXPECT_EQ(playerOf(projector), "a player package");
  const fs::path bare = folder_ / "without";
  ASSERT_EQ(
      pack({"build", kHello.string(), "-o", bare.string(), "--runtime", runtime.string(), "--no-player"}).exitCode, 0);
  EXPECT_EQ(playerOf(bare), "");
  // Leaving the player out must not drop the application's resources.
  EXPECT_TRUE(package::ResourceDirectory::readFromFile(bare).find("PLUMET", "ID")) << "the application is there";

  // Size while carrying the 16-byte "a player package".
  const uintmax_t carrying = fs::file_size(runtime);
  writeFile(player, "another");
  ASSERT_EQ(pack({"set-player", runtime.string(), player.string()}).exitCode, 0);
  EXPECT_EQ(playerOf(runtime), "another");
  // Replacing it with the 7-byte "another" shrinks the file by exactly 16 - 7 = 9 bytes.
  EXPECT_EQ(fs::file_size(runtime), carrying - 9) << "the old player is replaced, not kept";
  // A built projector refuses a player because it already holds an application.
  const ProcessResult refused = pack({"set-player", projector.string(), player.string()});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_THAT(refused.err, ::testing::HasSubstr("already carries an application"));
}

TEST_F(PackCli, HelpAndVersion) {
  const ProcessResult help = pack({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  // rfind with position 0 returns 0 only when the help text starts with this usage line.
  EXPECT_EQ(help.out.rfind("Usage:\n  plumet-pack build PROJECT_DIR -o OUTPUT [--runtime EXE] [--no-player]\n", 0), 0u);
  const ProcessResult version = pack({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  // Version text comes from the PLUMET_VERSION macro, so the test follows it.
  EXPECT_EQ(version.out, std::string("plumet-pack ") + PLUMET_VERSION + "\n");
}

}  // namespace
}  // namespace plumet::pack
