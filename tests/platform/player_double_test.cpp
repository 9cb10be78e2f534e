/*
 * Tests PlayerDouble, a headless player built from a window handle and an installation folder,
 * with an optional version as a third argument. It loads movie files, reads their header for stage
 * size and colour, keeps playback settings, records each operation as a string in call order, and
 * renders the stage into a bitmap laid out by scale mode. The tests also drive the host hooks:
 * FSCommand and flash call events raised by the test, the answer a flash call handler sets with
 * setReturnValue, and named handlers that answer callFunction requests.
 */
#include "platform/headless/player_double.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/movie_bytes.h"
#include "support/scoped.h"

namespace plumet::platform {
namespace {

using test::Bytes;

constexpr WindowHandle kWindow = 0x1113;
constexpr uint32_t kStageColour = 0x123456;

// A 20 x 10 pixel stage in twips, with its background colour.
const Bytes kContent = test::movieBody(0, 400, 0, 200, test::backgroundColourTag(kStageColour));

class PlayerDoubleTest : public ::testing::Test {
 protected:
  // Writes the bytes under the temporary folder and returns the path in the form loadMovie takes.
  std::string movieFile(const std::string& name, const Bytes& bytes) {
    test::writeFile(folder_ / name, bytes);
    return (folder_ / name).string();
  }

  test::TempDir folder_;
  // Declared after folder_, so the folder exists when the player's installation path is built from
  // it.
  PlayerDouble player_{kWindow, {folder_ / "player", nullptr, {}}};
};

TEST_F(PlayerDoubleTest, ReadsTheHeaderOfEachKindOfMovie) {
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"stored.swf", test::storedMovie(kContent)},
      {"zlib.swf", test::zlibMovie(kContent)},
      {"lzma.swf", test::lzmaMovie(kContent)},
  };
  for (const auto& c : cases) {
    const std::string path = movieFile(c.name, c.bytes);
    ASSERT_TRUE(player_.loadMovie(path)) << c.name;
    EXPECT_EQ(player_.movie(), path);
    const auto& header = player_.movieHeader();
    ASSERT_TRUE(header) << c.name;
    // The 400 x 200 twip stage of kContent reads as 20 x 10 pixels.
    EXPECT_EQ(header->width(), 20);
    EXPECT_EQ(header->height(), 10);
    EXPECT_EQ(header->framesPerSecond, 24);
    EXPECT_EQ(header->frameCount, 10);
    EXPECT_EQ(player_.stageColour(), kStageColour);
  }
}

TEST_F(PlayerDoubleTest, LoadsAFileWithoutAReadableHeaderButShowsNothing) {
  const Bytes stored = test::storedMovie(kContent);
  const Bytes zlib = test::zlibMovie(kContent);
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"text.swf", Bytes{'h', 'e', 'l', 'l', 'o'}},
      {"empty.swf", {}},
      {"stored-cut.swf", Bytes(stored.begin(), stored.begin() + 10)},
      {"zlib-cut.swf", Bytes(zlib.begin(), zlib.begin() + 12)},
      {"length-below-header.swf", test::storedMovie(kContent, 4)},
  };
  for (const auto& c : cases) {
    const std::string path = movieFile(c.name, c.bytes);
    // Any existing file loads, even without a readable header. The render is then all background,
    // 4 x 4 = 16 pixels.
    EXPECT_TRUE(player_.loadMovie(path)) << c.name;
    EXPECT_EQ(player_.movie(), path);
    EXPECT_FALSE(player_.movieHeader()) << c.name;
    EXPECT_EQ(player_.render({4, 4}, 0xABCDEF).pixels, std::vector<uint32_t>(16, 0xABCDEF)) << c.name;
  }
}

TEST_F(PlayerDoubleTest, RefusesAPathThatIsNoFile) {
  const std::string movie = movieFile("movie.swf", test::storedMovie(kContent));
  ASSERT_TRUE(player_.loadMovie(movie));
  // A missing file, a folder and an empty path are refused, and the movie loaded before stays,
  // along with its header.
  for (const std::string& path : {(folder_ / "missing.swf").string(), folder_.path().string(), std::string()}) {
    EXPECT_FALSE(player_.loadMovie(path)) << path;
  }
  EXPECT_EQ(player_.movie(), movie);
  EXPECT_TRUE(player_.movieHeader());
}

TEST_F(PlayerDoubleTest, RecordsEveryOperationInOrderAndKeepsItsState) {
  // The defaults before any call: playing, looping, show all, High quality and windowed.
  EXPECT_TRUE(player_.playing());
  EXPECT_TRUE(player_.loop());
  EXPECT_EQ(player_.scaleMode(), player_scale::kShowAll);
  EXPECT_EQ(player_.quality(), "High");
  EXPECT_FALSE(player_.windowless());

  const std::string movie = movieFile("movie.swf", test::storedMovie(kContent));
  player_.setPlaying(false);
  player_.loadMovie(movie);
  player_.play();
  player_.stop();
  player_.rewind();
  player_.forward();
  player_.back();
  player_.setLoop(false);
  player_.setScaleMode(player_scale::kNoScale);
  player_.setQuality("Low");
  player_.setQuality("Sharpest");
  player_.zoom(1);
  player_.setBackgroundColour(0x00FF80);
  player_.setBackgroundColour(-1);
  player_.showAbout();
  player_.setWindowless(true);
  player_.callLabel("/", "start");

  // Getters add nothing, so the list holds only the setters and actions, each with its argument as
  // logged.
  EXPECT_EQ(player_.operations(), (std::vector<std::string>{
                                      "put_Playing(false)",
                                      "put_Movie(" + movie + ")",
                                      "Play",
                                      "Stop",
                                      "Rewind",
                                      "Forward",
                                      "Back",
                                      "put_Loop(false)",
                                      "put_ScaleMode(3)",
                                      "put_Quality2(Low)",
                                      "put_Quality2(Sharpest)",
                                      "Zoom(1)",
                                      "put_BackgroundColor(0x00FF80)",
                                      "put_BackgroundColor(-1)",
                                      "About",
                                      "windowless(true)",
                                      "TCallLabel(/, start)",
                                  }));
  EXPECT_FALSE(player_.playing());
  EXPECT_FALSE(player_.loop());
  EXPECT_EQ(player_.scaleMode(), player_scale::kNoScale);
  // "Sharpest" is recorded but not kept, so the quality is still "Low".
  EXPECT_EQ(player_.quality(), "Low");
  EXPECT_EQ(player_.zoomLevel(), 1);
  // A background colour of -1 returns to the movie's own colour.
  EXPECT_EQ(player_.stageColour(), kStageColour);
  EXPECT_TRUE(player_.windowless());
  EXPECT_EQ(player_.window(), kWindow);
  // The default version word has 10 in its upper 16 bits, against 7 for the older player further
  // down.
  EXPECT_EQ(player_.flashVersion(), 0x000A0000u);
  EXPECT_EQ(player_.installation(), folder_ / "player");
}

TEST_F(PlayerDoubleTest, FrameLabelsNeedAReadableMovie) {
  // A label call fails with no movie and with a movie whose header cannot be read.
  EXPECT_FALSE(player_.callLabel("/", "start"));
  player_.loadMovie(movieFile("text.swf", Bytes{'x'}));
  EXPECT_FALSE(player_.callLabel("/", "start"));
  player_.loadMovie(movieFile("movie.swf", test::storedMovie(kContent)));
  EXPECT_TRUE(player_.callLabel("/", "start"));
}

TEST_F(PlayerDoubleTest, KeepsTheMoviesVariables) {
  EXPECT_EQ(player_.getVariable("sprite.xMin"), std::nullopt);
  // setMovieVariable leaves no operation. Each getVariable is recorded whether the variable exists
  // or not, and setVariable overwrites an earlier value.
  player_.setMovieVariable("sprite.xMin", "12.5");
  EXPECT_EQ(player_.getVariable("sprite.xMin"), "12.5");
  EXPECT_TRUE(player_.setVariable("score", "7"));
  EXPECT_TRUE(player_.setVariable("score", "8"));
  EXPECT_EQ(player_.getVariable("score"), "8");
  EXPECT_EQ(player_.operations(), (std::vector<std::string>{
                                      "GetVariable(sprite.xMin)",
                                      "GetVariable(sprite.xMin)",
                                      "SetVariable(score, 7)",
                                      "SetVariable(score, 8)",
                                      "GetVariable(score)",
                                  }));
}

TEST_F(PlayerDoubleTest, RaisesFSCommand) {
  player_.raiseFSCommand("quit", "");  // no handler yet: nothing happens
  std::vector<std::string> seen;
  player_.onFSCommand = [&](const std::string& command, const std::string& arguments) {
    seen.push_back(command + "|" + arguments);
  };
  player_.raiseFSCommand("Ember_Run", "intro");
  EXPECT_EQ(seen, std::vector<std::string>{"Ember_Run|intro"});
}

TEST_F(PlayerDoubleTest, FlashCallAnswersWithWhatTheHostReturned) {
  EXPECT_EQ(player_.raiseFlashCall("<invoke name=\"a\"/>"), std::nullopt);  // no handler
  player_.onFlashCall = [&](const std::string& request) {
    // A handler that sets no return value leaves the call unanswered.
    if (request == "<invoke name=\"silent\"/>") return;
    if (request == "<invoke name=\"outer\"/>") {
      // A call raised inside a handler gets its own answer, and the outer call still takes the
      // value its handler sets afterwards.
      EXPECT_EQ(player_.raiseFlashCall("<invoke name=\"inner\"/>"), "<string>inner</string>");
    }
    player_.setReturnValue(request == "<invoke name=\"inner\"/>" ? "<string>inner</string>" : "<true/>");
  };
  EXPECT_EQ(player_.raiseFlashCall("<invoke name=\"ping\"/>"), "<true/>");
  EXPECT_EQ(player_.raiseFlashCall("<invoke name=\"silent\"/>"), std::nullopt);
  EXPECT_EQ(player_.raiseFlashCall("<invoke name=\"outer\"/>"), "<true/>");
  player_.setReturnValue("<null/>");  // outside a call: recorded, answers nobody
  // Only setReturnValue is recorded here; the raised calls add nothing.
  EXPECT_EQ(player_.operations(), (std::vector<std::string>{
                                      "SetReturnValue(<true/>)",
                                      "SetReturnValue(<string>inner</string>)",
                                      "SetReturnValue(<true/>)",
                                      "SetReturnValue(<null/>)",
                                  }));
}

TEST_F(PlayerDoubleTest, CallFunctionAnswersFromTheHandlerOfTheNamedFunction) {
  // The handler is chosen by the invoke element's name attribute after unescaping, so "a&amp;b"
  // reaches "a&b".
  player_.setFunctionHandler("getScore", [](std::string_view request) {
    return request.find("<number>2</number>") != std::string_view::npos ? "<number>40</number>" : "<null/>";
  });
  player_.setFunctionHandler("a&b", [](std::string_view) { return "<true/>"; });
  const struct {
    const char* name;
    std::string request;
    std::optional<std::string> answer;
  } cases[] = {
      {"named function",
       R"(<invoke name="getScore" returntype="xml"><arguments><number>2</number></arguments></invoke>)",
       "<number>40</number>"},
      {"escaped name", R"(<invoke name="a&amp;b" returntype="xml"><arguments/></invoke>)", "<true/>"},
      {"unknown function", R"(<invoke name="missing" returntype="xml"><arguments/></invoke>)", std::nullopt},
      {"not an invoke", R"(<call name="getScore"/>)", std::nullopt},
      {"malformed", R"(<invoke name="getScore")", std::nullopt},
  };
  // Every request is recorded, answered or not. An unknown name, a root other than invoke, or
  // malformed XML gives no answer.
  for (const auto& c : cases) {
    EXPECT_EQ(player_.callFunction(c.request), c.answer) << c.name;
    EXPECT_EQ(player_.operations().back(), "CallFunction(" + c.request + ")") << c.name;
  }
}

TEST_F(PlayerDoubleTest, PlayersBeforeVersion8HaveNoExternalInterface) {
  // The third argument is the version word. With 0x00070000, callFunction and raiseFlashCall
  // answer nothing and the flash call handler never runs.
  PlayerDouble old(kWindow, {folder_.path(), nullptr, {}}, 0x00070000);
  old.setFunctionHandler("f", [](std::string_view) { return "<true/>"; });
  bool raised = false;
  old.onFlashCall = [&](const std::string&) { raised = true; };
  EXPECT_EQ(old.callFunction(R"(<invoke name="f" returntype="xml"><arguments/></invoke>)"), std::nullopt);
  EXPECT_EQ(old.raiseFlashCall(R"(<invoke name="f"/>)"), std::nullopt);
  EXPECT_FALSE(raised);
}

// Where the stage lands in a 40 x 40 client, one area per scale mode.
TEST_F(PlayerDoubleTest, RendersTheStageAsEachScaleModeLaysItOut) {
  constexpr uint32_t kBackground = 0x00FF00;
  const struct {
    int mode;
    Rect stage;
  } cases[] = {
      {player_scale::kShowAll, {0, 10, 40, 30}},
      {player_scale::kNoBorder, {0, 0, 40, 40}},
      {player_scale::kExactFit, {0, 0, 40, 40}},
      {player_scale::kNoScale, {10, 15, 30, 25}},
  };
  ASSERT_TRUE(player_.loadMovie(movieFile("movie.swf", test::storedMovie(kContent))));
  // The 20 x 10 stage in a 40 x 40 client: show all doubles it to 40 x 20 centred from top 10, no
  // border and exact fit both cover the whole client, and no scale centres it unscaled at 10, 15.
  for (const auto& c : cases) {
    player_.setScaleMode(c.mode);
    Bitmap expected(40, 40, kBackground);
    for (int y = c.stage.top; y < c.stage.bottom; ++y) {
      // Stage pixels get 0xFF in the top byte, while the background passed in is written as given.
      for (int x = c.stage.left; x < c.stage.right; ++x) expected.at(x, y) = 0xFF000000 | kStageColour;
    }
    EXPECT_EQ(player_.render({40, 40}, kBackground).pixels, expected.pixels) << c.mode;
  }
}

TEST_F(PlayerDoubleTest, StageColourFollowsTheHostThenTheMovie) {
  // With no movie, only the background is drawn.
  EXPECT_EQ(PlayerDouble(kWindow, {folder_.path(), nullptr, {}}).render({2, 1}, 0).pixels, std::vector<uint32_t>(2, 0));
  player_.loadMovie(movieFile("plain.swf", test::storedMovie(test::movieBody(0, 40, 0, 20, {}))));
  EXPECT_EQ(player_.stageColour(), 0xFFFFFFu);  // no colour tag: white
  // The top byte of the host colour is dropped: 0x7ABCDEF1 gives 0xBCDEF1, drawn as 0xFFBCDEF1.
  player_.setBackgroundColour(0x7ABCDEF1);
  EXPECT_EQ(player_.stageColour(), 0xBCDEF1u);
  EXPECT_EQ(player_.render({2, 1}, 0).pixels, std::vector<uint32_t>(2, 0xFFBCDEF1));
  player_.setBackgroundColour(-1);
  EXPECT_EQ(player_.stageColour(), 0xFFFFFFu);
  // A stage without area draws nothing.
  player_.loadMovie(movieFile("flat.swf", test::storedMovie(test::movieBody(0, 40, 0, 0, {}))));
  EXPECT_EQ(player_.render({2, 1}, 0).pixels, std::vector<uint32_t>(2, 0));
}

TEST_F(PlayerDoubleTest, ReportsItself) {
  // Before any movie, the report holds a null movie, zero size, the defaults and no operations.
  EXPECT_EQ(player_.report(), nlohmann::json::parse(R"({"movie": null, "width": 0, "height": 0, "playing": true,
      "loop": true, "scaleMode": 0, "quality": "High", "operations": []})"));
  const std::string movie = movieFile("movie.swf", test::storedMovie(kContent));
  player_.loadMovie(movie);
  player_.setLoop(false);
  const nlohmann::json report = player_.report();
  EXPECT_EQ(report["movie"], movie);
  EXPECT_EQ(report["width"], 20);
  EXPECT_EQ(report["height"], 10);
  EXPECT_EQ(report["loop"], false);
  // Only the load and the loop change appear; producing the report records nothing.
  EXPECT_EQ(report["operations"], nlohmann::json::array({"put_Movie(" + movie + ")", "put_Loop(false)"}));
}

}  // namespace
}  // namespace plumet::platform
