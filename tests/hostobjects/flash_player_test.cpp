// FlashPlayer and MovieClip over the headless player.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostobjects/host_objects_fixture.h"
#include "platform/headless/player_double.h"
#include "support/files.h"
#include "support/movie_bytes.h"

namespace plumet::hostobjects {
namespace {

// One script and the text its result must read as.
struct Case {
  const char* source;
  const char* value;
};

class FlashPlayerTest : public HostObjectsTest {
 protected:
  // A player holding a 550x400 movie of 10 frames.
  platform::PlayerDouble& withPlayer() {
    // Player 7 with a default source, stored in host.playerDouble. Without it every FlashPlayer
    // member reads undefined, as the first test shows.
    host.playerDouble = std::make_unique<platform::PlayerDouble>(7, platform::PlayerSource{});
    const std::filesystem::path movie = host.dir / "movie.swf";
    // Frame bounds 0..11000 by 0..8000 twips are 550x400 pixels at 20 twips a pixel, as
    // getMovieInfo later reports. The tag list is empty.
    test::writeFile(movie, test::storedMovie(test::movieBody(0, 11000, 0, 8000, {})));
    host.playerDouble->loadMovie(movie.string());
    return *host.playerDouble;
  }

  void expectAll(std::initializer_list<Case> cases) {
    // SCOPED_TRACE labels any failure with its script, so each case can be found.
    for (const Case& c : cases) {
      SCOPED_TRACE(c.source);
      EXPECT_EQ(evaluate(c.source), c.value);
    }
  }
};

TEST_F(FlashPlayerTest, WithoutAPlayerEveryMemberIsUndefined) {
  // No player exists, so calls, reads and writes all give undefined. Only the object's string form
  // still works, and bindData creates no member.
  expectAll({
      {"typeof FlashPlayer.play()", "undefined"},
      {"typeof FlashPlayer.currentFrame()", "undefined"},
      {"typeof FlashPlayer.getArray('a')", "undefined"},
      {"typeof FlashPlayer.getMovieInfo('a.swf')", "undefined"},
      {"typeof FlashPlayer.movieToWindow(0, 0, 1, 1)", "undefined"},
      {"typeof FlashPlayer.totalFrames", "undefined"},
      {"FlashPlayer.quality2 = 'Low'; typeof FlashPlayer.quality2", "undefined"},
      {"FlashPlayer.bindData('a.b'); typeof FlashPlayer.a", "undefined"},
      {"'' + FlashPlayer", "[object FlashPlayer]"},
  });
}

TEST_F(FlashPlayerTest, MembersForwardToThePlayer) {
  platform::PlayerDouble& player = withPlayer();
  // After gotoFrame(4), both currentFrame() and frameNum read 4. With 10 frames, frameLoaded(9) is
  // true and frameLoaded(10) is false. Writes: the number 1 turns playing on, but the text 'no' is
  // ignored. quality2 takes 'Low' while quality reads 0. wmode ignores the number 3. totalFrames
  // stays 10, and showPrintDlg takes 0 as false.
  expectAll({
      {"FlashPlayer.stop()", "true"},
      {"FlashPlayer.isPlaying()", "false"},
      {"FlashPlayer.gotoFrame(4); FlashPlayer.currentFrame()", "4"},
      {"FlashPlayer.frameNum", "4"},
      {"FlashPlayer.totalFrames", "10"},
      {"FlashPlayer.frameLoaded(9) + ',' + FlashPlayer.frameLoaded(10)", "true,false"},
      {"FlashPlayer.percentLoaded()", "100"},
      {"FlashPlayer.setVariable('v', 12); FlashPlayer.getVariable('v')", "12"},
      {"typeof FlashPlayer.getVariable('none')", "undefined"},
      {"FlashPlayer.targetSetPropertyNum('/clip', 2, 1.5)", "true"},
      {"FlashPlayer.targetCurrentLabel('/clip')", ""},
      {"FlashPlayer.flashVersion() == 0x000A0000 && FlashPlayer.version == 0x000A0000", "true"},
      // Writes take only the kind the property has.
      {"FlashPlayer.playing = 1; FlashPlayer.playing", "true"},
      {"FlashPlayer.playing = 'no'; FlashPlayer.playing", "true"},
      {"FlashPlayer.quality2 = 'Low'; FlashPlayer.quality2 + FlashPlayer.quality", "Low0"},
      {"FlashPlayer.wmode = 'Transparent'; FlashPlayer.wmode", "Transparent"},
      {"FlashPlayer.wmode = 3; FlashPlayer.wmode", "Transparent"},
      {"FlashPlayer.totalFrames = 3; FlashPlayer.totalFrames", "10"},
      {"FlashPlayer.printerProperties = {copies: 2}; FlashPlayer.printerProperties.copies", "2"},
      {"FlashPlayer.showPrintDlg = 0; FlashPlayer.showPrintDlg", "false"},
  });
  // Only checks that each call reached the player, in any order. The log shows 1.5 as 1.500000.
  const std::vector<std::string>& operations = player.operations();
  for (const char* expected : {"Stop", "GotoFrame(4)", "SetVariable(v, 12)", "TSetPropertyNum(/clip, 2, 1.500000)",
                               "put_Playing(true)", "put_Quality2(Low)", "put_WMode(Transparent)"}) {
    EXPECT_NE(std::find(operations.begin(), operations.end(), expected), operations.end()) << expected;
  }
}

TEST_F(FlashPlayerTest, MovieVariablesBecomeScriptValues) {
  platform::PlayerDouble& player = withPlayer();
  // Movie variables are set as text. list has a length and elements named by index; csv has only a
  // text. long has a length of 6000 beside its own text "p,q".
  for (const auto& [name, value] : std::initializer_list<std::pair<const char*, const char*>>{{"o.i", "12"},
                                                                                              {"o.f", "1.5"},
                                                                                              {"o.s", "abc"},
                                                                                              {"o.t", "true"},
                                                                                              {"o.u", "undefined"},
                                                                                              {"o.n", "-7"},
                                                                                              {"list.length", "3"},
                                                                                              {"list.0", "x"},
                                                                                              {"list.1", "2"},
                                                                                              {"list.2", "false"},
                                                                                              {"csv", "a,b,c"},
                                                                                              {"long.length", "6000"},
                                                                                              {"long", "p,q"}}) {
    player.setMovieVariable(name, value);
  }
  // getObject reads each named member of o and types it from its text: '12' and '1.5' as numbers,
  // 'true' as a Boolean, 'undefined' as undefined. An array of names counts as its members.
  // getArray first reads list.length and then list.0 to list.2, and splits csv on commas. The
  // length 6000 of long is passed over for its text. putObject leaves out the function and null
  // and writes the array c as "1,2".
  expectAll({
      {"var o = FlashPlayer.getObject('o', 'i', ['f', 's'], 't', 'u', 'n'); "
       "typeof o.i + typeof o.f + typeof o.s + typeof o.t + typeof o.u + o.n",
       "numbernumberstringbooleanundefined-7"},
      {"var o = FlashPlayer.getObject('o', 'i', 'f'); (o.i === 12) + ',' + (o.f === 1.5)", "true,true"},
      {"var a = FlashPlayer.getArray('list'); a.length + ':' + a.join('|') + ':' + typeof a[1]", "3:x|2|false:number"},
      {"FlashPlayer.getArray('csv').join('|')", "a|b|c"},
      // Too long to read element by element: the text of the name itself.
      {"FlashPlayer.getArray('long').join('|')", "p|q"},
      {"FlashPlayer.putArray('out', [1, 'two', true])", "true"},
      // Neither a length nor a text to split.
      {"typeof FlashPlayer.getArray('missing')", "undefined"},
      {"function f() {} FlashPlayer.putObject('rec', {a: 1, b: 'x', f: f, n: null, c: [1, 2]}); "
       "FlashPlayer.getVariable('rec.a') + FlashPlayer.getVariable('rec.b') + FlashPlayer.getVariable('rec.c') + "
       "typeof FlashPlayer.getVariable('rec.f') + typeof FlashPlayer.getVariable('rec.n')",
       "1x1,2undefinedundefined"},
  });
  // putArray writes each element as text under out.N.
  EXPECT_EQ(player.getVariable("out.1"), "two");
  EXPECT_EQ(player.getVariable("out.2"), "true");
}

TEST_F(FlashPlayerTest, BoundVariablesAreMembersAndClips) {
  platform::PlayerDouble& player = withPlayer();
  player.setMovieVariable("hud.score", "12");
  player.setMovieVariable("hud.name", "Ann");
  // bindData only registers paths, and updateData() reads them in. The prefix hud then reads as a
  // MovieClip whose members are the bound leaves, found without regard to case (HUD.Name). The
  // single-segment path 'top' is among the paths unbindAll drops.
  expectAll({
      {"FlashPlayer.bindData('hud.score', 'hud.name', 'top'); typeof FlashPlayer.hud.score", "undefined"},
      {"FlashPlayer.updateData(); FlashPlayer.hud.score + 1", "13"},
      {"'' + FlashPlayer.hud + ' ' + FlashPlayer.HUD.Name", "[object MovieClip] Ann"},
      // Writes reach the movie only through updateData(false).
      {"FlashPlayer.hud.score = 40; FlashPlayer.getVariable('hud.score')", "12"},
      {"FlashPlayer.updateData(false); FlashPlayer.getVariable('hud.score')", "40"},
      {"typeof FlashPlayer.hud.other + typeof FlashPlayer.nothing", "undefinedundefined"},
      // The prefix stays while another bound path runs through it.
      {"FlashPlayer.unbindData('hud.score'); typeof FlashPlayer.hud.score + typeof FlashPlayer.hud", "undefinedobject"},
      {"FlashPlayer.unbindData('hud.name'); typeof FlashPlayer.hud", "undefined"},
      {"FlashPlayer.unbindAll(); typeof FlashPlayer.top", "undefined"},
  });
}

TEST_F(FlashPlayerTest, BoundValuesSurviveCollections) {
  withPlayer();
  // Copies the fixture's options with collectAlways set, in a separate engine, so values that
  // nothing roots are exposed to collection during the scripts below.
  script::EngineOptions options = this->options();
  options.collectAlways = true;
  test::TracedEngine stressed(options);
  // After FlashPlayer is set to null, the clip is reached only through the script variable. The
  // joined string is a fresh value held only by the binding.
  ASSERT_TRUE(script::runSourceText(*stressed.engine,
                                    "FlashPlayer.bindData('a.b'); var clip = FlashPlayer.a; "
                                    "clip.b = ['kept', 'x'].join(' '); FlashPlayer = null;"));
  // Fifty string allocations give the collector work before clip.b is read back.
  ASSERT_TRUE(
      script::runSourceText(*stressed.engine, "var s = []; for (var i = 0; i < 50; i++) s[i] = 'g' + i; clip.b"))
      << script::engineMessage(*stressed.engine);
  EXPECT_EQ(script::toAnsi(*stressed.engine, script::engineResult(*stressed.engine)), "kept x");
}

TEST_F(FlashPlayerTest, MovieToWindowFollowsTheScaleMode) {
  platform::PlayerDouble& player = withPlayer();
  // The stage size in movie units that movieToWindow maps from. Once it is reset the call gives
  // undefined.
  host.stage = platform::Size{550, 400};
  host.desktop.registerWindowClass({"Main", nullptr});
  // A 275x100 main window, half the stage's width and a quarter of its height.
  host.main = host.desktop.createWindow({"Main", "main", platform::ws::kPopup, 0, 0, 0, 275, 100});
  ASSERT_NE(host.main, 0u);
  // NoBorder fills the width at scale 0.5, so the 200-high movie reaches 50 past the top and
  // bottom. ExactFit stretches to the window. NoScale keeps 550x400 centred, past the window on
  // every side.
  const struct {
    int scaleMode;
    const char* rect;
  } cases[] = {
      // 275x100: show all takes a quarter of the stage, 137.5 wide, and
      // centres it 68.75 (truncated) from the left.
      {platform::player_scale::kShowAll, "68,0,206,100"},
      {platform::player_scale::kNoBorder, "0,-50,275,150"},
      {platform::player_scale::kExactFit, "0,0,275,100"},
      {platform::player_scale::kNoScale, "-137,-150,413,250"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scaleMode);
    player.setScaleMode(c.scaleMode);
    EXPECT_EQ(evaluate("var r = FlashPlayer.movieToWindow(0, 0, 550, 400); [r.left, r.top, r.right, r.bottom]"),
              c.rect);
  }
  // Three arguments are too few.
  EXPECT_EQ(evaluate("typeof FlashPlayer.movieToWindow(0, 0, 1)"), "undefined");
  host.stage.reset();
  EXPECT_EQ(evaluate("typeof FlashPlayer.movieToWindow(0, 0, 1, 1)"), "undefined");
}

TEST_F(FlashPlayerTest, MovieInfoComesFromTheHeader) {
  withPlayer();
  // A file that is not a movie, for the null case below.
  test::writeFile(host.dir / "not.swf", "GIF8");
  const std::string movie = (host.dir / "movie.swf").string();
  // From the header: the 550x400 frame in pixels, rate 24 and 10 frames; frameNum also reads 10.
  // The size is only checked to be positive.
  expectAll({
      {("var i = FlashPlayer.getMovieInfo('" + movie +
        "'); [i.frameSize.xMin, i.frameSize.xMax, i.frameSize.yMax, i.rate, i.frameCount, i.frameNum, i.size > 0]")
           .c_str(),
       "0,550,400,24,10,10,true"},
      {("FlashPlayer.getMovieInfo('" + (host.dir / "not.swf").string() + "') === null").c_str(), "true"},
      {"FlashPlayer.getMovieInfo('/no/such.swf') === null", "true"},
  });
}

TEST_F(FlashPlayerTest, PrintingFollowsTheScriptsSettings) {
  platform::PlayerDouble& player = withPlayer();
  // The player's print dialog is answered by printThroughScripts, using the FlashPlayer settings
  // held in the traced engine.
  player.onPrintDialog = [this](platform::PrintRequest& request, const platform::PrintSystem& system) {
    return printThroughScripts(traced.engine.get(), request, system);
  };
  // Each row sets FlashPlayer print members, then lists the operations one print request must log
  // and the copies left in the request. When the printer handles copies, they go to the device
  // context (copies 3) and the request keeps 1. Otherwise the request takes the copies (4) and the
  // device context gets 1. The text orientation 'landscape' is not taken, so orientation 1 is
  // logged.
  const struct {
    const char* settings;
    bool printerHandlesCopies;
    std::vector<std::string> operations;
    int requestCopies;
  } cases[] = {
      {"FlashPlayer.showPrintDlg = true", false, {"PrintDlg(dialog, copies 1, dc)"}, 1},
      {"FlashPlayer.showPrintDlg = false", false, {"PrintDlg(default, copies 1, dc)"}, 1},
      // The device context waits for the script's settings.
      {"FlashPlayer.showPrintDlg = false; "
       "FlashPlayer.printerProperties = {orientation: 2, copies: 3, paperSize: 5, pageWidth: 2100, pageHeight: 2970}",
       true,
       {"PrintDlg(default, copies 1)", "CreateDC(Headless Printer, orientation 2, copies 3, paper 5 2100x2970)"},
       1},
      {"FlashPlayer.printerProperties = {copies: 4, orientation: 'landscape'}",
       false,
       {"PrintDlg(default, copies 1)", "CreateDC(Headless Printer, orientation 1, copies 1, paper 9 0x0)"},
       4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings);
    evaluate(c.settings);
    // The log size before raising, so only this request's operations are compared.
    const size_t before = player.operations().size();
    platform::PrintRequest request;
    // Asks for a device context, which every row expects to come back set.
    request.wantsDeviceContext = true;
    request.printerHandlesCopies = c.printerHandlesCopies;
    EXPECT_TRUE(player.raisePrintDialog(request));
    EXPECT_TRUE(request.deviceContext);
    EXPECT_EQ(request.copies, c.requestCopies);
    EXPECT_EQ(std::vector<std::string>(player.operations().begin() + static_cast<ptrdiff_t>(before),
                                       player.operations().end()),
              c.operations);
  }
}

}  // namespace
}  // namespace plumet::hostobjects
