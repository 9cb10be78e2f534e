// The Application object and its global functions, in an engine of their own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostobjects/command_line.h"
#include "hostobjects/host_context.h"
#include "hostobjects/host_objects_fixture.h"
#include "platform/headless/player_double.h"
#include "script/library/script_runner.h"
#include "script/runtime/conversions.h"
#include "support/files.h"
#include "support/scoped.h"
#include "support/script_engine.h"

namespace plumet::hostobjects {
namespace {

using ApplicationTest = HostObjectsTest;

// Each source is evaluated in the fixture's engine and compared as text; the paths, movie names
// and command line come from the fixture's host.
TEST_F(ApplicationTest, GlobalsAndMembersAnswerScripts) {
  // _call takes a function name and an argument array or arguments object; without an array, or
  // with a name that is not a string, it gives undefined. Empty quoted items in the command line
  // are left out of cmdItems.
  const struct {
    const char* source;
    const char* value;
  } cases[] = {
      {"function add(a, b) { return a + b; } _call('add', [2, 3])", "5"},
      // The arguments object of a function, as the movie's event handlers pass it.
      {"function relay() { return _call('add', arguments); } relay(4, 5)", "9"},
      {"typeof _call('add')", "undefined"},
      {"typeof _call(1, [1])", "undefined"},
      {"'' + Application", "[object Application]"},
      // Only functions are kept as handlers.
      {"Application.onMovieLoaded = add; Application.onMovieLoaded = 5; Application.onMovieLoaded == add", "true"},
      {"typeof Application.noSuchMember", "undefined"},
      {"getAppDir()", "/apps/My App/"},
      {"getExeName()", "/apps/My App/run me"},
      {"getAdditionalFile()", "/run/top/"},
      {"getAdditionalFile('data.txt')", "/run/top/data.txt"},
      {"getAdditionalFile('missing') === null", "true"},
      {"getMovies().join('|')", "a.swf|b.swf"},
      {"writeProfile('S', 'E', 12); readProfile('S', 'E')", "12"},
      {"typeof readProfile('S', 'missing')", "undefined"},
      {"typeof readProfile('S')", "undefined"},
      // Names that would break the file's lines are kept in it, escaped.
      {"writeProfile('[S]', 'E\\nF=', 'v'); readProfile('[S]', 'E\\nF=')", "v"},
      {"encodeURIComponent('a b')", "a%20b"},
      {"Application.cmdLine", "\"/apps/My App/run me\" one \"two words\" \"\" \"it's\""},
      {"Application.cmdItems.join('|')", "one|two words|it's"},
      {"Application.isScr || Application.isPreview", "false"},
      {"Application.traceWnd === null", "true"},
  };
  for (const auto& c : cases) {
    // Names the failing source in the report.
    SCOPED_TRACE(c.source);
    EXPECT_EQ(evaluate(c.source), c.value);
  }
}

TEST_F(ApplicationTest, RegisteredNamesBecomeMovieFunctionsAndInvokedScriptsRun) {
  // The non-string 3 is skipped by registerASMethods, and invoke(4) runs nothing.
  evaluate("Application.registerASMethods('first', 3, 'second'); invoke('Later'); invoke(4)");
  EXPECT_EQ(host.movieFunctions, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(host.scriptsRun, std::vector<std::string>{"Later"});
}

TEST_F(ApplicationTest, IntervalTimersStopWithTheirEngine) {
  // Timers are numbered from 1, so a is 1; clearing it stops timer 1 alone, and destroying the
  // engine stops the remaining timer 2.
  EXPECT_EQ(evaluate("function idle() {} a = Application.setInterval(idle, 10); Application.setInterval(idle, 20);"
                     "Application.clearInterval(a); a"),
            "1");
  EXPECT_EQ(host.intervals, (std::vector<uint32_t>{10, 20}));
  EXPECT_EQ(host.stopped, std::vector<uintptr_t>{1});
  traced.engine.reset();
  EXPECT_EQ(host.stopped, (std::vector<uintptr_t>{1, 2}));
}

TEST_F(ApplicationTest, WindowMembersPassTheirArgumentsOn) {
  test::writeFile(host.dir / "half.msk", "not a mask");
  evaluate(
      "Application.setDragRegion(1, 2, 30, 40); Application.setDragRegion('half');"
      "Application.setDragRegion('missing'); Application.setDragRegion()");
  ASSERT_EQ(host.dragRegions.size(), 4u);
  // Left, top, width and height 1, 2, 30, 40 become the rectangle 1, 2, 31, 42, right being left
  // plus width and bottom top plus height.
  EXPECT_EQ(host.dragRegions[0], (platform::Region{{{1, 2, 31, 42}}}));
  EXPECT_EQ(host.dragRegions[1], std::nullopt) << "a damaged mask gives no region";
  // A missing mask file and no argument also give no region.
  EXPECT_EQ(host.dragRegions[2], std::nullopt);
  EXPECT_EQ(host.dragRegions[3], std::nullopt);

  evaluate("Application.traceToFile('/tmp/t.txt'); Application.traceToFile(5)");
  // A non-string argument is passed on as no file.
  EXPECT_EQ(host.traceFiles, (std::vector<std::optional<std::filesystem::path>>{"/tmp/t.txt", std::nullopt}));

  // The member keeps a boolean, so 1 reads back as true.
  EXPECT_EQ(evaluate("Application._stpm = 1; Application._stpm"), "true");
  EXPECT_EQ(evaluate("setWindowless('round'); Application.Appearance.windowShape"), "round");
  // true is stored as 1 and no argument as 0, while a string stays as given.
  EXPECT_EQ(evaluate("setWindowless(true); Application.Appearance.windowShape"), "1");
  EXPECT_EQ(evaluate("setWindowless(); Application.Appearance.windowShape"), "0");
  // Without windows nothing happens, and nothing fails.
  EXPECT_EQ(evaluate("Application.about(); Application.captureMouse = true; Application.captureMouse"), "false");
  // With no window to send to, the call answers 0.
  EXPECT_EQ(evaluate("Application.sendMessage(12345, 16)"), "0");
}

// The first item, the program, is dropped; double and single quotes group words, an unclosed quote
// runs to the end, empty quoted items vanish, and a quote inside a word stays literal.
TEST(CommandLine, ItemsFollowTheQuotingRules) {
  const struct {
    const char* line;
    std::vector<std::string> items;
  } cases[] = {
      {"prog a b", {"a", "b"}},
      {" \t prog\t a  ", {"a"}},
      {"\"C:\\Program Files\\p.exe\" -x 'y z'", {"-x", "y z"}},
      {"p \"open to the end", {"open to the end"}},
      {"p '' \"\" x", {"x"}},
      {"p a\"b", {"a\"b"}},
      {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(commandItems(c.line), c.items);
  }
  const std::vector<std::string> items = {"/my app/p", "a b", "say \"hi\"", "plain"};
  // commandLineText must quote items so that commandItems gives back all but the first, spaces and
  // embedded quotes included.
  EXPECT_EQ(commandItems(commandLineText(items)), std::vector<std::string>(items.begin() + 1, items.end()));
}

// The base URL is the player's; folders become file URLs ending with "/".
TEST_F(ApplicationTest, BasePathNamesAFolderForThePlayer) {
  EXPECT_EQ(evaluate("Application.setBasePath(); Application.getBasePath() === null"), "true") << "no player";
  host.playerDouble = std::make_unique<platform::PlayerDouble>(7, platform::PlayerSource{});
  const std::string folder = host.dir.path().string();
  const struct {
    std::string argument;
    std::string url;
  } cases[] = {
      {"", "file:///apps/My App/"},
      {"'Movies'", "file:///apps/My App/"},
      {"'attachments'", "file:///apps/My App/"},
      {"'" + folder + "'", "file://" + folder + "/"},
      // No such folder, or no folder at all: the base stays.
      {"'/no/such/folder'", "file://" + folder + "/"},
      {"5", "file://" + folder + "/"},
  };
  // Installing the player does not set a base path by itself.
  EXPECT_EQ(evaluate("Application.getBasePath() === null"), "true");
  // Cases run in order and build on each other: a rejected argument leaves the folder set by the
  // case before it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    EXPECT_EQ(evaluate("Application.setBasePath(" + c.argument + "); Application.getBasePath()"), c.url);
  }
  host.attachments = "/run/x/_extra/";
  // The attachments name is matched without case and gives the host's attachments folder as a file
  // URL.
  EXPECT_EQ(evaluate("Application.setBasePath('ATTACHMENTS'); Application.getBasePath()"), "file:///run/x/_extra/");
}

TEST_F(ApplicationTest, AssociateMakesTheProjectorOpenAFileType) {
  test::TempDir data;
  // The desktop entry is written under a temporary data folder, and an empty PATH leaves no
  // external program to be found.
  test::ScopedEnv home("XDG_DATA_HOME", data.path().string());
  test::ScopedEnv tools("PATH", "");
  // A lone type name gives undefined, a wildcard is refused, and a dotted extension succeeds.
  EXPECT_EQ(evaluate("typeof Application.associate('sco')"), "undefined");
  EXPECT_EQ(evaluate("Application.associate('*', 'Scores')"), "false");
  EXPECT_EQ(evaluate("Application.associate('.sco', 'Scores')"), "true");
  // The entry runs the quoted executable with %f standing for the file being opened.
  EXPECT_NE(test::readText(data / "applications/plumet-scores.desktop").find("Exec=\"/apps/My App/run me\" %f"),
            std::string::npos);
}

}  // namespace
}  // namespace plumet::hostobjects
