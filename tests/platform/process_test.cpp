/*
 * Tests the process helpers. splitCommandLine does Windows-style word splitting, and startProgram
 * and startCommandLine launch a child without passing its words through a shell. findProgram looks
 * up names on PATH, and processRunning follows a process id. Started children run on their own, so
 * the tests poll through appears for files the child creates instead of waiting on it.
 */
#include "platform/process.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

#include "support/files.h"
#include "support/scoped.h"

namespace plumet::platform {
namespace {

namespace fs = std::filesystem;

// Backslashes are literal unless a quote follows. Before a quote, 2n backslashes give n
// backslashes and the quote opens or closes quoting, while 2n+1 give n backslashes and a literal
// quote. For example, a\\"b c" d gives a\b c, then d. A doubled quote inside quotes gives one
// literal quote, and an unclosed quote runs to the end of the line.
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

// Polls up to 500 times at 10 ms, about five seconds, because the child runs on its own and
// nothing here waits on it.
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

// Once the child has run, waitpid(-1, WNOHANG) failing with ECHILD shows this process has no child
// left, neither running nor unreaped.
TEST(StartProgram, LeavesNoChildBehind) {
  test::TempDir dir;
  ASSERT_TRUE(startProgram("/usr/bin/touch", std::vector<std::string>{"done"}, dir.path()));
  EXPECT_TRUE(appears(dir / "done"));
  errno = 0;
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

// A missing file, a folder in place of a program, and a working folder that does not exist must
// each be reported as false at start.
TEST(StartProgram, FailsForWhatCannotRun) {
  test::TempDir dir;
  EXPECT_FALSE(startProgram(dir / "missing", {}, dir.path()));
  EXPECT_FALSE(startProgram(dir.path(), {}, dir.path()));
  EXPECT_FALSE(startProgram("/usr/bin/touch", std::vector<std::string>{"x"}, dir / "no-such-folder"));
}

// A program whose own name holds what a shell would act on is started by
// that name, and its quoted words reach it whole; nothing else runs.
TEST(StartCommandLine, NamesTheProgramAndItsWordsAsTheyStand) {
  test::TempDir dir;
  // The program's own file name holds ;, $() and quotes, so any shell reading of it would create a
  // pwned file.
  const fs::path program = dir / "tool; touch pwned $(touch pwned2) 'q'";
  test::writeFile(program,
                  "#!/bin/sh\nfor word in \"$@\"; do printf '%s\\n' \"$word\"; done > \"$(dirname \"$0\")/words\"\n");
  fs::permissions(program, fs::perms::owner_all);
  // After the quoted program path come the words plain, "two words", a\"b (which splits to a"b),
  // `id` and ;ls, which must all reach the script literally.
  const std::string line = "\"" + program.string() + "\" plain \"two words\" a\\\"b `id` ;ls";
  const auto started = startCommandLine(line);
  ASSERT_TRUE(started.has_value());
  ASSERT_TRUE(appears(dir / "words"));
  // The words file exists as soon as the redirection opens it, before the loop writes, so this
  // pause lets the script finish.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(test::readText(dir / "words"), "plain\ntwo words\na\"b\n`id`\n;ls\n");
  // The bare name checks the test's current folder.
  EXPECT_FALSE(fs::exists("pwned"));
  EXPECT_FALSE(fs::exists(dir / "pwned"));
  EXPECT_FALSE(fs::exists(dir / "pwned2"));
}

TEST(StartCommandLine, FindsBareNamesOnThePathOnly) {
  test::TempDir dir;
  test::writeFile(dir / "here", "#!/bin/sh\n");
  fs::permissions(dir / "here", fs::perms::owner_all);
  // PATH holds /usr/bin and a folder that is never created. A name with a slash is taken as given,
  // and a bare name is looked up only through PATH.
  test::ScopedEnv path("PATH", "/usr/bin:" + (dir / "elsewhere").string());
  EXPECT_EQ(findProgram("touch"), fs::path("/usr/bin/touch"));
  EXPECT_EQ(findProgram((dir / "here").string()), dir / "here");
  EXPECT_EQ(findProgram("here"), std::nullopt) << "the current folder is not searched";
  // A line naming nothing runnable, or holding only blanks, starts nothing.
  EXPECT_EQ(startCommandLine("no-such-program-anywhere"), std::nullopt);
  EXPECT_EQ(startCommandLine("   "), std::nullopt);
}

TEST(ProcessRunning, FollowsTheProcessToItsEnd) {
  const auto sleeper = startCommandLine("sleep 30");
  ASSERT_TRUE(sleeper.has_value());
  EXPECT_TRUE(processRunning(*sleeper));
  // sleep 30 would outlast the test, so the kill ends it and the loop allows about five seconds
  // for processRunning to see the end.
  kill(*sleeper, SIGKILL);
  bool ended = false;
  for (int i = 0; i < 500 && !ended; ++i) {
    ended = !processRunning(*sleeper);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(ended);
  // Process id 0 counts as not running.
  EXPECT_FALSE(processRunning(0));
}

}  // namespace
}  // namespace plumet::platform
