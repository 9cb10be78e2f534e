/*
 * Tests ApplicationPackage on a headless platform, with TMP pointed at a per-test temporary
 * folder. Resources are read raw or unpacked, and failures become error message boxes only once a
 * main window title can be had. The run folder is made under TMP or TEMP, filled with mask files
 * and copied application files, and removed when the package goes out of scope or the process gets
 * SIGTERM. Each package is built from in-memory resources with a projector path that points
 * nowhere.
 */
#include "package/application_package.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "package/packed_block.h"
#include "package/stream.h"
#include "platform/headless/headless_platform.h"
#include "support/files.h"
#include "support/scoped.h"

namespace plumet::package {
namespace {

using test::readText;
using test::ScopedEnv;
using test::TempDir;

// Lays out a mask list as the package reads it: a 32-bit count, then for each mask its name as an
// archive string, a 32-bit length and the raw bytes.
std::vector<uint8_t> maskList(const std::vector<std::pair<std::string, std::string>>& masks) {
  std::vector<uint8_t> list;
  appendU32(list, static_cast<uint32_t>(masks.size()));
  for (const auto& [name, data] : masks) {
    appendArchiveString(list, name);
    appendU32(list, static_cast<uint32_t>(data.size()));
    list.insert(list.end(), data.begin(), data.end());
  }
  return list;
}

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}/" with upper-case hex digits.
bool isGuidFolderName(std::string_view name) {
  constexpr std::string_view shape = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}/";
  // Checking length first lets the loop index both strings with one position.
  if (name.size() != shape.size()) return false;
  for (size_t i = 0; i < shape.size(); ++i) {
    // An X position takes any hex digit except a lower-case letter; every other position must
    // match exactly, braces, dashes and trailing slash included.
    const bool fits = shape[i] == 'X' ? std::isxdigit(name[i]) && !std::islower(name[i]) : name[i] == shape[i];
    if (!fits) return false;
  }
  return true;
}

class ApplicationPackageTest : public ::testing::Test {
 protected:
  ApplicationPackage makePackage(std::vector<Resource> resources) {
    return ApplicationPackage("/nonexistent/projector", ResourceDirectory::fromResources(resources), platform);
  }
  TempDir temp;
  // Declared after temp, so the folder exists before TMP points at it and run folders land where
  // the test can find them.
  ScopedEnv tmp{"TMP", temp.path().string()};
  platform::HeadlessPlatform platform{{.quiet = true}};
};

TEST_F(ApplicationPackageTest, ReadsRawAndPackedResources) {
  const std::vector<uint8_t> data = {1, 2, 3};
  auto package = makePackage({{"PLUMET", "CS", data}, {"EMBER", "INITIALIZE", packBlock(data)}});
  // Type and name match without regard to case; the calls take the name first and the type second.
  EXPECT_EQ(package.readPackedResourceRaw("cs", "plumet"), data);
  EXPECT_EQ(package.openPackedResource("Initialize", "EMBER"), data);
  EXPECT_FALSE(package.openPackedResource("CS", "EMBER"));
}

TEST_F(ApplicationPackageTest, ShowsFailuresOnlyOnceAMainWindowExists) {
  // A block the unpacker refuses.
  auto package = makePackage({{"PLUMET", "ST", {'S', 'M', 2, 0, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}}});
  EXPECT_FALSE(package.openPackedResource("ST", "PLUMET"));
  // Without a main window title, the failure stays silent.
  EXPECT_TRUE(platform.messageBoxes().empty());

  package.setMainWindowTitle([] { return std::optional<std::string>("My Movie"); });
  EXPECT_FALSE(package.openPackedResource("ST", "PLUMET"));
  // A missing resource also shows a box, and its text names the resource in quotes.
  EXPECT_FALSE(package.openPackedResource("XX", "PLUMET"));
  ASSERT_EQ(platform.messageBoxes().size(), 2u);
  EXPECT_EQ(platform.messageBoxes()[0].text, "Bad compressed data header");
  EXPECT_EQ(platform.messageBoxes()[0].caption, "My Movie");
  EXPECT_EQ(platform.messageBoxes()[0].style, platform::kMbIconError);
  EXPECT_NE(platform.messageBoxes()[1].text.find("\"XX\""), std::string::npos);
}

TEST_F(ApplicationPackageTest, RunFolderIsAPrivateGuidFolderRemovedAtTheEnd) {
  std::string folder;
  {
    auto package = makePackage({});
    package.createRunFolder();
    folder = package.runFolder();
    // The run folder sits directly under TMP's folder, which already ends in "/".
    EXPECT_EQ(folder.substr(0, temp.folder().size()), temp.folder());
    EXPECT_TRUE(isGuidFolderName(folder.substr(temp.folder().size()))) << folder;
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    // Only the owner may read, write or enter it.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // Nested files inside the run folder check that removal at the package's end is recursive.
    std::filesystem::create_directories(folder + "_extra/a/b");
    std::ofstream(folder + "_extra/a/b/file.txt") << "x";
  }
  EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(ApplicationPackageTest, RunFolderBaseFollowsTmpThenTemp) {
  TempDir other;
  const std::string tooLong(260, 'x');
  struct Case {
    std::optional<std::string> tmp, temp;
    std::string expectedBase;
  } cases[] = {
      {temp.folder(), other.folder(), temp.folder()},  // trailing "/" not doubled
      {"", other.path().string(), other.folder()},           {tooLong, other.path().string(), other.folder()},
      {std::nullopt, other.path().string(), other.folder()}, {std::nullopt, std::nullopt, "/tmp/"},
  };
  // An empty TMP, or one of 260 characters, falls back to TEMP, and with neither set the base is
  // /tmp/. The 39 is the GUID folder name: 36 characters plus two braces and a slash.
  for (const Case& c : cases) {
    // Both variables are set or cleared for this case only and restored when the guards leave
    // scope.
    ScopedEnv setTmp("TMP", c.tmp), setTemp("TEMP", c.temp);
    auto package = makePackage({});
    package.createRunFolder();
    EXPECT_EQ(package.runFolder().substr(0, c.expectedBase.size()), c.expectedBase);
    EXPECT_EQ(package.runFolder().size(), c.expectedBase.size() + 39);
  }
}

TEST_F(ApplicationPackageTest, RunFolderThatCannotBeCreatedRaisesTheSystemText) {
  ScopedEnv setTmp("TMP", temp.folder() + "missing/deeper");
  auto package = makePackage({});
  try {
    package.createRunFolder();
    FAIL() << "expected an exception";
  } catch (const CBaseException& error) {
    // Missing parents are not created, so creation fails with the system's own text.
    EXPECT_STREQ(error.what(), "No such file or directory");
  }
}

TEST_F(ApplicationPackageTest, MaskListWritesOnePlainFilePerNonEmptyMask) {
  // Empty masks and names that leave the folder or hold a backslash are dropped; the rest keep
  // their names and order.
  auto list = maskList({{"oval", "OVAL"}, {"empty", ""}, {"../escape", "X"}, {"a\\b", "Y"}, {"Star", "STAR"}});
  auto package = makePackage({{"PLUMET", "RG", packBlock(list)}});
  package.loadMaskList();
  EXPECT_EQ(package.maskNames(), (std::vector<std::string>{"oval", "Star"}));
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(package.runFolder())) {
    files.push_back(entry.path().filename().string());
  }
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"Star.msk", "oval.msk"}));
  std::ifstream oval(package.runFolder() + "oval.msk");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(oval), {}), "OVAL");
  // "../escape" would have landed in TMP itself, and nothing was written there.
  EXPECT_FALSE(std::filesystem::exists(temp.path() / "escape.msk"));
}

TEST_F(ApplicationPackageTest, TruncatedMaskListKeepsTheCompleteRecords) {
  auto list = maskList({{"one", "1111"}, {"two", "2222"}});
  // Cutting the last two bytes leaves the second record short, so only the first is kept.
  list.resize(list.size() - 2);
  auto package = makePackage({{"PLUMET", "RG", packBlock(list)}});
  package.loadMaskList();
  EXPECT_EQ(package.maskNames(), std::vector<std::string>{"one"});
}

// Entries from an unpacked project's folder: copied once, like extracted
// ones; what the build would refuse (a link loop, a pipe, a name holding "\")
// neither hangs the copy nor reaches the run folder.
TEST_F(ApplicationPackageTest, ApplicationFolderEntriesAreCopiedOnceAndSafely) {
  const std::filesystem::path folder = temp.path() / "project/Application";
  std::filesystem::create_directories(folder / "sub");
  std::ofstream(folder / "a.txt") << "alpha";
  std::ofstream(folder / "sub/b.txt") << "beta";
  std::ofstream(folder / "sub/c\\d.txt") << "not one component";
  std::filesystem::create_directory_symlink("..", folder / "sub/up");
  ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);
  auto package = makePackage({});
  package.setApplicationFolder(folder);

  // The name is found without regard to case and copied under _extra with the spelling asked for;
  // each spelling gets its own copy.
  const std::string copied = package.getAdditionalFile("", "A.TXT");
  EXPECT_EQ(copied, package.runFolder() + "_extra/A.TXT");
  // Overwriting the copy shows that a repeated request reuses it instead of copying again.
  std::ofstream(copied, std::ios::trunc) << "changed";
  EXPECT_EQ(package.getAdditionalFile("", "a.txt"), package.runFolder() + "_extra/a.txt");
  EXPECT_EQ(package.getAdditionalFile("", "A.TXT"), copied);
  EXPECT_EQ(readText(copied), "changed");
  // A pipe is not copied and answers an empty path, so the request does not block on it.
  EXPECT_EQ(package.getAdditionalFile("", "pipe"), "");
  // A name holding a backslash also answers empty.
  EXPECT_EQ(package.getAdditionalFile("", "sub/c\\d.txt"), "");

  // An empty name copies the whole folder and answers its root.
  const std::string root = package.getAdditionalFile("", "");
  ASSERT_EQ(root, package.runFolder() + "_extra/");
  std::vector<std::string> tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    tree.push_back(std::filesystem::relative(entry.path(), root).string());
  }
  std::sort(tree.begin(), tree.end());
  // The link loop at sub/up did not stall the copy, and the pipe and the backslash file are
  // absent.
  EXPECT_EQ(tree, (std::vector<std::string>{"A.TXT", "a.txt", "sub", "sub/b.txt", "sub/up"}));
}

TEST_F(ApplicationPackageTest, TerminationSignalRemovesTheRunFolder) {
  int channel[2];
  ASSERT_EQ(pipe(channel), 0);
  // The package lives in a child process that raises SIGTERM on itself, so its removal must run
  // from the signal path rather than from the end of scope.
  const pid_t child = fork();
  if (child == 0) {
    auto package = makePackage({});
    package.createRunFolder();
    std::filesystem::create_directories(package.runFolder() + "_extra/deep/er");
    std::ofstream(package.runFolder() + "_extra/deep/er/file") << "data";
    const std::string& folder = package.runFolder();
    (void)!write(channel[1], folder.data(), folder.size());
    close(channel[1]);
    raise(SIGTERM);
    _exit(0);
  }
  close(channel[1]);
  char buffer[512];
  const ssize_t n = read(channel[0], buffer, sizeof buffer);
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_GT(n, 0);
  // The child must die by SIGTERM rather than exit normally, so the folder was removed while the
  // signal still ended the process.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  EXPECT_FALSE(std::filesystem::exists(std::string(buffer, n)));
}

}  // namespace
}  // namespace plumet::package
