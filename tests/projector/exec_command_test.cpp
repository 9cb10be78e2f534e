/*
 * Checks how a command line becomes a started program. splitExecLine divides the line into program
 * and parameters by a quote rule or at the first blank. planExec then looks for the program: first
 * an extracted archive entry, then beside the executable, then in its "fscommand" folder, then on
 * the search path. An absolute path is taken as written, and a fallback retries the line's first
 * word. execCommand starts the program, and the last tests run a real one to see it start in its
 * own folder.
 */
#include "projector/exec_command.h"

#include <gtest/gtest.h>

#include "projector/fake_dispatcher_host.h"
#include "support/files.h"
#include "support/scoped.h"

namespace plumet::projector {
namespace {

namespace fs = std::filesystem;

// A line with quotes loses them and everything before the last quote is the program. For example,
// a "b c" d gives "a b c" and " d". Otherwise the split is at the first blank. The parameters keep
// their leading blanks, and an empty line gives two empty strings.
TEST(SplitExecLine, QuoteRuleOrFirstBlankRule) {
  const struct {
    const char* line;
    const char* program;
    const char* parameters;
  } cases[] = {
      {R"("C:\Program Files\App\a.exe" -x)", R"(C:\Program Files\App\a.exe)", " -x"},
      {"tool.exe arg", "tool.exe", " arg"},
      {"tool.exe  two  blanks", "tool.exe", "  two  blanks"},
      {"tool.exe", "tool.exe", ""},
      {R"(a "b c" d)", "a b c", " d"},
      {R"("quoted")", "quoted", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const ExecLine split = splitExecLine(c.line);
    EXPECT_EQ(split.program, c.program);
    EXPECT_EQ(split.parameters, c.parameters);
  }
}

// An application folder: the projector, programs beside it and in its
// "fscommand" folder, and two folders of a search path.
class Exec : public testing::Test {
 protected:
  // The projector sits in dir/app, so "beside the executable" means dir/app and the fscommand
  // folder is dir/app/fscommand.
  Exec() { host.executablePath = dir / "app" / "projector"; }

  // Only the file's existence matters to planning; its contents are plain text.
  fs::path program(const fs::path& relative) {
    const fs::path path = dir / relative;
    test::writeFile(path, "program");
    return path;
  }
  std::optional<ProgramStart> plan(std::string_view line) {
    // Two search folders, bin1 before bin2, joined with "::" exactly as planExec receives them
    // here.
    return planExec(host, line, (dir / "bin1").string() + "::" + (dir / "bin2").string());
  }

  test::TempDir dir;
  test::FakeDispatcherHost host;
};

TEST_F(Exec, ToolIsFoundInTheFscommandFolderBesideTheExecutable) {
  const fs::path tool = program("app/fscommand/tool.exe");
  const auto start = plan("tool.exe arg");
  ASSERT_TRUE(start);
  EXPECT_EQ(start->program, tool);
  EXPECT_EQ(start->arguments, std::vector<std::string>{"arg"});
  // A program found in a folder is started with that folder as its working directory.
  EXPECT_EQ(start->workingDirectory, tool.parent_path());
}

// Each row lists the files present and the one that must win. The order is app, app/fscommand,
// bin1, bin2. Backslashes act as separators, and a leading backslash still resolves under app.
TEST_F(Exec, PlacesAreTriedInOrder) {
  const struct {
    const char* name;
    std::vector<const char*> present;
    const char* chosen;
  } cases[] = {
      {"t", {"app/t", "app/fscommand/t", "bin1/t"}, "app/t"},
      {"t", {"app/fscommand/t", "bin1/t"}, "app/fscommand/t"},
      {"t", {"bin2/t", "bin1/t"}, "bin1/t"},
      {"t", {"bin2/t"}, "bin2/t"},
      {R"(sub\t)", {"app/sub/t"}, "app/sub/t"},
      {R"(\sub\t)", {"app/sub/t"}, "app/sub/t"},
      {"sub/t", {"app/fscommand/sub/t"}, "app/fscommand/sub/t"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The folder is emptied for each row so that files left by an earlier row cannot win.
    fs::remove_all(dir.path());
    for (const char* present : c.present) program(present);
    const auto start = plan(c.name);
    ASSERT_TRUE(start);
    EXPECT_EQ(start->program, dir / c.chosen);
    EXPECT_FALSE(start->fromArchive);
  }
}

// The archive entry wins even though app/tools/run exists. Its key uses a forward slash while the
// line uses a backslash, so the lookup matches across separators.
TEST_F(Exec, ArchiveEntryComesFirst) {
  program("app/tools/run");
  const fs::path extracted = program("run-folder/tools/run");
  host.archive["tools/run"] = extracted.string();
  const auto start = plan(R"(tools\run -v)");
  ASSERT_TRUE(start);
  EXPECT_EQ(start->program, extracted);
  EXPECT_TRUE(start->fromArchive);
  EXPECT_EQ(start->arguments, std::vector<std::string>{"-v"});
}

// An absolute program is not searched for; the last row shows that the quote rule still merges
// both quoted parts into the program name.
TEST_F(Exec, AbsolutePathIsTakenAsItStands) {
  const struct {
    const char* line;
    const char* program;
    std::vector<std::string> arguments;
  } cases[] = {
      {R"("/opt/some app/run" -x)", "/opt/some app/run", {"-x"}},
      {"/usr/bin/env -i", "/usr/bin/env", {"-i"}},
      // The quote rule takes everything before the last quote as the program.
      {R"("/opt/run" "two words")", "/opt/run two words", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const auto start = plan(c.line);
    ASSERT_TRUE(start);
    EXPECT_EQ(start->program, c.program);
    EXPECT_EQ(start->arguments, c.arguments);
  }
}

// The quote rule may leave a program name that exists nowhere; the line's
// own first word can still name a program, looked up as the system's
// program start would: beside the executable, then on the search path.
TEST_F(Exec, UnfoundLineFallsBackToItsFirstWord) {
  const struct {
    std::vector<const char*> present;
    const char* chosen;
  } cases[] = {
      {{"bin2/tool"}, "bin2/tool"},
      {{"app/tool", "bin1/tool"}, "app/tool"},
  };
  // "tool "a b" c" makes the quote rule yield the name "tool a b", which exists nowhere. The first
  // word "tool" is then looked up in app first, then on the search path: app/tool beats bin1/tool,
  // and bin2/tool is found when it is the only one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chosen);
    fs::remove_all(dir.path());
    for (const char* present : c.present) program(present);
    const auto start = plan(R"(tool "a b" c)");
    ASSERT_TRUE(start);
    EXPECT_EQ(start->program, dir / c.chosen);
    // The fallback's arguments are split with quotes removed: "a b" stays one argument.
    EXPECT_EQ(start->arguments, (std::vector<std::string>{"a b", "c"}));
    // Unlike a program found through the quote rule, the fallback leaves the working directory
    // empty.
    EXPECT_EQ(start->workingDirectory, fs::path());
  }
}

TEST_F(Exec, NothingToStart) {
  program("elsewhere/tool");
  // None of these lines names a program in any place tried. dir/elsewhere/tool exists but is not
  // one of the places searched.
  for (const char* line : {"", "tool", R"("sub\tool" x)", "../elsewhere/none", "sub/tool x"}) {
    SCOPED_TRACE(line);
    EXPECT_FALSE(plan(line));
  }
}

TEST_F(Exec, StartsTheProgramInItsOwnFolder) {
  fs::create_directories(dir / "app" / "fscommand");
  // A copy of touch named "mark": running "mark made" creates "made" in the working directory,
  // which shows where the program was started.
  fs::copy_file("/usr/bin/touch", dir / "app" / "fscommand" / "mark");
  EXPECT_TRUE(execCommand(host, "mark made"));
  // The started program runs on its own, so the file is waited for rather than checked at once.
  EXPECT_TRUE(test::eventuallyExists(dir / "app" / "fscommand" / "made"));
}

TEST_F(Exec, ExtractedProgramIsMadeExecutable) {
  const fs::path extracted = dir / "run-folder" / "mark";
  fs::create_directories(extracted.parent_path());
  fs::copy_file("/usr/bin/touch", extracted);
  // Execute permission is removed so the test shows that execCommand restores it on an extracted
  // program before starting it.
  fs::permissions(extracted, fs::perms::owner_read | fs::perms::owner_write);
  host.archive["mark"] = extracted.string();
  EXPECT_TRUE(execCommand(host, "mark made"));
  EXPECT_TRUE(test::eventuallyExists(dir / "run-folder" / "made"));
}

}  // namespace
}  // namespace plumet::projector
