#include "platform/process.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "support/scoped.h"

namespace plumet::platform {
namespace {

namespace fs = std::filesystem;

TEST(SplitCommandLine, FollowsTheWindowsRules) {
  const struct {
    const char* line;
    std::vector<std::string> words;
  } cases[] = {
      {"", {}},
      {"   \t ", {}},
      {" -x", {"-x"}},
      {"a  b\tc", {"a", "b", "c"}},
      {R"("a b" c)", {"a b", "c"}},
      {R"(a"b c"d e)", {"ab cd", "e"}},
      {R"("")", {""}},
      {R"(a "" b)", {"a", "", "b"}},
      {R"(C:\dir\file.txt)", {R"(C:\dir\file.txt)"}},
      {R"("C:\dir with space\")", {R"(C:\dir with space")"}},
      {R"(a\\"b c" d)", {R"(a\b c)", "d"}},
      {R"(a\"b c)", {R"(a"b)", "c"}},
      {R"(a\\\"b c)", {R"(a\"b)", "c"}},
      {R"(a\\\\"b c")", {R"(a\\b c)"}},
      {R"("a""b" c)", {R"(a"b)", "c"}},
      {R"("unclosed quote)", {"unclosed quote"}},
      {"caf\xc3\xa9 x", {"caf\xc3\xa9", "x"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(splitCommandLine(c.line), c.words);
  }
}

bool appears(const fs::path& path) {
  for (int i = 0; i < 500; ++i) {
    if (fs::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Words reach the program as they are: a blank or a shell character in one
// is no more than a character of a file name.
TEST(StartProgram, StartsTheProgramWithItsWordsInItsFolder) {
  test::TempDir dir;
  const std::vector<std::string> words = {"plain", "with blank", "semi;colon $(x)"};
  ASSERT_TRUE(startProgram("/usr/bin/touch", words, dir.path()));
  for (const std::string& word : words) EXPECT_TRUE(appears(dir / word)) << word;
}

TEST(StartProgram, LeavesNoChildBehind) {
  test::TempDir dir;
  ASSERT_TRUE(startProgram("/usr/bin/touch", std::vector<std::string>{"done"}, dir.path()));
  EXPECT_TRUE(appears(dir / "done"));
  errno = 0;
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(StartProgram, FailsForWhatCannotRun) {
  test::TempDir dir;
  EXPECT_FALSE(startProgram(dir / "missing", {}, dir.path()));
  EXPECT_FALSE(startProgram(dir.path(), {}, dir.path()));
  EXPECT_FALSE(startProgram("/usr/bin/touch", std::vector<std::string>{"x"}, dir / "no-such-folder"));
}

}  // namespace
}  // namespace plumet::platform
