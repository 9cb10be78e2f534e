/*
 * Tests the script Shell object. `run` starts a program straight from the words of its command
 * line and records its show, position and size hints on the headless desktop. `open`, `explore`
 * and `print` reach the desktop as shell requests owned by the main window, and `getSpecialFolder`
 * maps folder names to Linux folders worked out from the environment. The run tests start real
 * processes and wait for them to leave a file behind.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "hostobjects/host_objects_fixture.h"
#include "support/files.h"

namespace plumet::hostobjects {
namespace {

namespace fs = std::filesystem;
using platform::ShellVerb;

// A single-quoted script literal of any text.
std::string literal(const std::string& text) {
  // A backslash or a quote gets a backslash before it, so it's becomes 'it\'s'.
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\\' || c == '\'') quoted += '\\';
    quoted += c;
  }
  return quoted + "'";
}

bool appears(const fs::path& path) {
  // This polls every 10 ms for at most 500 rounds, about five seconds, and then answers whether
  // the file exists.
  for (int i = 0; i < 500 && !fs::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return fs::exists(path);
}

using ShellTest = HostObjectsTest;

// The command line's program runs with its words as they stand, a name
// full of what a shell would act on included, and the hints reach the
// desktop; without another program's windows there is none to hand back.
TEST_F(ShellTest, RunStartsTheNamedProgramWithItsWordsAndHints) {
  test::TempDir dir;
  // The program's own name is full of shell syntax. If anything handed it to a shell, extra files
  // named pwned would appear.
  const fs::path program = dir / "run me; touch pwned $(touch pwned2) 'q' `id`";
  // The script writes each argument it receives, followed by "|", to a file named words beside
  // itself.
  test::writeFile(program, "#!/bin/sh\nprintf '%s|' \"$@\" > \"$(dirname \"$0\")/words\"\n");
  fs::permissions(program, fs::perms::owner_all);
  // The quotes group the program and "two words". `$(id)` and `;ls` must reach the program as
  // plain words.
  const std::string line = "\"" + program.string() + "\" plain \"two words\" \"$(id)\" ;ls";
  EXPECT_EQ(evaluate("Shell.run(" + literal(line) + ", 3, 10, 20, 300, 200) === null"), "true");
  ASSERT_TRUE(appears(dir / "words"));
  // The file can appear before the script has finished writing it, so the test waits a little
  // longer before reading.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(test::readText(dir / "words"), "plain|two words|$(id)|;ls|");
  // Only the program and its words file may exist in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2) << "nothing else ran";
  EXPECT_FALSE(fs::exists("pwned"));
  ASSERT_EQ(host.desktop.programsRun().size(), 1u);
  const platform::ProgramLaunch& launch = host.desktop.programsRun().front();
  EXPECT_EQ(launch.commandLine, line);
  EXPECT_EQ(launch.show, 3);
  EXPECT_EQ(launch.position, (platform::Point{10, 20}));
  EXPECT_EQ(launch.size, (platform::Size{300, 200}));
  EXPECT_EQ(launch.windowTimeout, 10000u);
}

// Hints that are not Integers, or come without their partner, are absent;
// what cannot start answers null.
TEST_F(ShellTest, RunTakesOnlyWholeHintsAndFailsQuietly) {
  // 1.0 is not an Integer, so no show hint is kept. 5 and 6 make a position, while 7 has no
  // partner and leaves the size absent.
  EXPECT_EQ(evaluate("Shell.run('true', 1.0, 5, 6, 7) === null"), "true");
  ASSERT_EQ(host.desktop.programsRun().size(), 1u);
  const platform::ProgramLaunch& launch = host.desktop.programsRun().front();
  EXPECT_EQ(launch.show, std::nullopt);
  EXPECT_EQ(launch.position, (platform::Point{5, 6}));
  EXPECT_EQ(launch.size, std::nullopt);
  // Programs that cannot start answer null and add no launch, so the count stays at 1.
  for (const char* script : {"Shell.run('no-such-program-anywhere')", "Shell.run('')", "Shell.run(12)"}) {
    EXPECT_EQ(evaluate(std::string(script) + " === null"), "true") << script;
  }
  EXPECT_EQ(evaluate("Shell.run('\"/no/such/program\" x') === null"), "true");
  EXPECT_EQ(host.desktop.programsRun().size(), 1u);
}

TEST_F(ShellTest, VerbsGoToTheDesktopWithTheirParts) {
  // Any nonzero handle does here: every request must carry it as its owner.
  host.main = 0x1234;
  EXPECT_EQ(evaluate("typeof Shell.open('notes.txt', '/home/u', '-x \"a b\"')"), "undefined");
  // `open(5)` and `print()` with no file send nothing, so only three requests arrive.
  evaluate("Shell.explore('/home/u/'); new Shell().print('page.pdf'); Shell.open(5); Shell.print(); 1");
  const auto& requests = host.desktop.shellRequests();
  ASSERT_EQ(requests.size(), 3u);
  const struct {
    ShellVerb verb;
    const char* file;
    const char* directory;
    const char* parameters;
  } expected[] = {
      {ShellVerb::kOpen, "notes.txt", "/home/u", "-x \"a b\""},
      {ShellVerb::kExplore, "/home/u/", "", ""},
      {ShellVerb::kPrint, "page.pdf", "", ""},
  };
  for (size_t i = 0; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].verb, expected[i].verb) << i;
    EXPECT_EQ(requests[i].file, expected[i].file) << i;
    EXPECT_EQ(requests[i].directory, expected[i].directory) << i;
    EXPECT_EQ(requests[i].parameters, expected[i].parameters) << i;
    EXPECT_EQ(requests[i].owner, 0x1234u) << i;
  }
}

// Each special folder's Linux counterpart, named without regard to case;
// the folders without one, and unknown names, are null.
TEST_F(ShellTest, SpecialFoldersMapToTheirLinuxCounterparts) {
  // The environment is set up for the test: XDG_DATA_HOME and XDG_CACHE_HOME are unset so their
  // home defaults apply, and documents comes from user-dirs.dirs with $HOME expanded. Every answer
  // ends in a slash, and templates, which user-dirs.dirs does not name, answers home itself.
  test::TempDir home;
  test::ScopedEnv homeVar("HOME", home.path().string());
  test::ScopedEnv config("XDG_CONFIG_HOME", (home / "cfg").string());
  test::ScopedEnv data("XDG_DATA_HOME", std::nullopt);
  test::ScopedEnv cache("XDG_CACHE_HOME", std::nullopt);
  test::ScopedEnv tmp("TMP", "/scratch");
  fs::create_directories(home / "cfg");
  test::writeFile(home / "cfg/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
  const std::string h = home.folder();
  const struct {
    const char* name;
    std::string folder;
  } cases[] = {
      {"Desktop", h + "Desktop/"},
      {"DESKTOP", h + "Desktop/"},
      {"my documents", h + "Dokumente/"},
      {"templates", h},
      {"appdata", h + ".local/share/"},
      {"fonts", h + ".local/share/fonts/"},
      {"internet cache", h + ".cache/"},
      {"programs", h + ".local/share/applications/"},
      {"startmenu", h + ".local/share/applications/"},
      {"programs all", "/usr/share/applications/"},
      {"startup", h + "cfg/autostart/"},
      {"startup all", "/etc/xdg/autostart/"},
      {"windows", "/usr/"},
      {"system", "/usr/bin/"},
      {"program files", "/opt/"},
      {"Temp", "/scratch/"},
  };
  for (const auto& c : cases) EXPECT_EQ(evaluate("Shell.getSpecialFolder('" + std::string(c.name) + "')"), c.folder);
  for (const char* name : {"recycle bin", "cookies", "history", "nethood", "printers", "sendto", "recent", "favorites",
                           "desktop all", "no such folder"}) {
    EXPECT_EQ(evaluate("Shell.getSpecialFolder('" + std::string(name) + "') === null"), "true") << name;
  }
  EXPECT_EQ(evaluate("Shell.getSpecialFolder(1) === null"), "true");
  // With both TMP and TEMP unset, temp falls back to /tmp/.
  test::ScopedEnv noTmp("TMP", std::nullopt);
  test::ScopedEnv noTemp("TEMP", std::nullopt);
  EXPECT_EQ(evaluate("Shell.getSpecialFolder('temp')"), "/tmp/");
}

TEST_F(ShellTest, ClassValueAndInstancesAlike) {
  EXPECT_EQ(evaluate("Shell.toString() + ' ' + new Shell().toString()"), "[object Shell] [object Shell]");
  EXPECT_EQ(evaluate("new Shell().getSpecialFolder('system')"), "/usr/bin/");
  // Properties written on an instance are not kept, and the class value has no such member either.
  EXPECT_EQ(evaluate("var s = new Shell(); s.kept = 2; typeof Shell.unset + typeof s.kept"), "undefinedundefined");
}

}  // namespace
}  // namespace plumet::hostobjects
