/*
 * Tests the WebKit-hosted Ruffle player end to end. Each fixture test shows one RufflePlayer in
 * its own GTK window, loads the bridge fixture movie and records the fscommands it sends.
 * eventually pumps the GTK main loop until a condition holds or a deadline passes. pageValue runs
 * script in the player's page and spins the loop until the answer arrives. The tests cover
 * metadata and rendering, play and stop, loads that replace each other, XML-encoded calls both
 * ways including nested ones, and redrawing only on change. They also cover audio suspension,
 * failed starts, and which names PlayerFiles serves from a folder or a package.
 */
#include "platform/desktop/web_player.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "platform/desktop/ruffle_player.h"
#include "support/display.h"
#include "support/files.h"
#include "support/scoped.h"
#include "support/tar_archive.h"
#include "support/x11.h"

namespace plumet::platform::desktop {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Starting Ruffle takes a few seconds; generous for a loaded machine.
constexpr auto kStartTimeout = 60s;
// PLUMET_FIXTURES_DIR comes from the build.
const fs::path kBridgeMovie = fs::path(PLUMET_FIXTURES_DIR) / "movies/bridge/bridge.swf";

// The bytes are copied into a shared vector, so the package does not depend on the caller's
// buffer.
std::shared_ptr<const PlayerFiles> packageFrom(std::string_view bytes) {
  return PlayerFiles::fromPackage(std::make_shared<const std::vector<uint8_t>>(bytes.begin(), bytes.end()));
}

// The static is built on the first call; every later call returns the same shared object.
std::shared_ptr<const PlayerFiles> ruffleFiles() {
  // One package for every test: it is unpacked once, on first use.
  static const auto files = packageFrom(test::readText(PLUMET_RUFFLE_PACKAGE));
  return files;
}

// Runs the GTK loop until done() holds, at most `timeout`.
template <typename Done>
bool eventually(Done done, std::chrono::milliseconds timeout = kStartTimeout) {
  // A steady clock keeps the deadline immune to wall-clock changes.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done() && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, FALSE);
  // Checked once more, so a condition met right at the deadline still counts.
  return done();
}

// The value of a script run in the player's page, as text.
std::string pageValue(RufflePlayer& player, const char* script) {
  // Answer lives on this stack frame; the callback reaches it through the data pointer, and the
  // loop below keeps the frame alive until then.
  struct Answer {
    bool done = false;
    std::string text;
  } answer;
  webkit_web_view_evaluate_javascript(
      WEBKIT_WEB_VIEW(player.widget()), script, -1, nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer data) {
        auto& answer = *static_cast<Answer*>(data);
        answer.done = true;
        // On an error the result is null and text stays empty, so "" stands for both an error and
        // an empty string.
        if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr)) {
          // The string returned is freshly allocated and freed with g_free; the value's reference
          // is dropped after it.
          gchar* text = jsc_value_to_string(value);
          answer.text = text;
          g_free(text);
          g_object_unref(value);
        }
      },
      &answer);
  // The callback needs `answer`; it comes, if only with an error.
  while (!answer.done) g_main_context_iteration(nullptr, TRUE);
  return answer.text;
}

// One player shown in a window of its own, recording what the movie says.
class WebPlayerTest : public ::testing::Test {
 protected:
  // A skipped test still runs TearDown, with player_ and window_ both null.
  void SetUp() override { PLUMET_REQUIRE_DISPLAY(); }
  void TearDown() override {
    // The player goes first, before the window holding its widget is destroyed.
    player_.reset();
    if (window_) gtk_widget_destroy(window_);
    // Gone from the screen now, not at this process's next flush: a later
    // test's window must not lie under it.
    if (GdkDisplay* display = gdk_display_get_default()) gdk_display_sync(display);
  }

  // The handler is set before the window is shown, so commands from the movie's first frames are
  // recorded. The 320x240 window matches the bridge movie's stage, which the rendering tests draw
  // 1:1.
  RufflePlayer& start(std::shared_ptr<const PlayerFiles> files = ruffleFiles()) {
    player_ = std::make_unique<RufflePlayer>(1113, std::move(files));
    player_->onFSCommand = [this](const std::string& command, const std::string& arguments) {
      commands_.emplace_back(command, arguments);
    };
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window_), 320, 240);
    gtk_container_add(GTK_CONTAINER(window_), player_->widget());
    gtk_widget_show_all(window_);
    return *player_;
  }

  // Loads the bridge movie and waits until it is ready.
  RufflePlayer& startBridge() {
    RufflePlayer& player = start();
    // EXPECT rather than ASSERT, because the helper returns a reference; a failure still prints
    // the player's failure text.
    EXPECT_TRUE(player.loadMovie(kBridgeMovie.string()));
    EXPECT_EQ(player.webPlayer().waitUntilReady(kStartTimeout), WebPlayer::State::kReady)
        << player.webPlayer().failure();
    return player;
  }

  // The arguments of the movie's first fscommand `command`; "" when none came.
  std::string awaitCommand(const std::string& command) {
    // find returns a pointer into commands_, and it is called anew each time because the vector
    // may grow and move while the loop runs.
    const auto find = [&]() -> const std::pair<std::string, std::string>* {
      for (const auto& sent : commands_) {
        if (sent.first == command) return &sent;
      }
      return nullptr;
    };
    // The result is ignored: after a timeout find() is null and "" is returned.
    eventually([&] { return find() != nullptr; });
    return find() ? find()->second : "";
  }

  std::unique_ptr<RufflePlayer> player_;
  GtkWidget* window_ = nullptr;
  std::vector<std::pair<std::string, std::string>> commands_;
};

TEST_F(WebPlayerTest, PlaysTheMovieAndReportsItsStage) {
  RufflePlayer& player = startBridge();
  const auto& metadata = player.webPlayer().metadata();
  ASSERT_TRUE(metadata);
  EXPECT_EQ(metadata->width, 320);
  EXPECT_EQ(metadata->height, 240);
  EXPECT_EQ(metadata->frameRate, 30);
  EXPECT_EQ(metadata->backgroundColour, 0xFF0000);
  EXPECT_EQ(awaitCommand("ready"), "bridge 1");
  EXPECT_TRUE(player.playing());
  // The player must report a Flash version of at least 0x80000.
  EXPECT_GE(player.flashVersion(), 0x80000u);

  // The stage shown 1:1: red around the movie's green rectangle, once the
  // first frame is drawn (shortly after the metadata).
  Bitmap drawn;
  // Rendering is retried until it has the stage's width and pixel (10, 10) is no longer white,
  // which the test treats as not drawn yet.
  eventually([&] {
    drawn = player.render({320, 240}, 0xFF0000FF);
    return drawn.width == 320 && drawn.at(10, 10) != 0xFFFFFFFFu;
  });
  ASSERT_EQ(drawn.width, 320);
  EXPECT_EQ(drawn.at(90, 70), 0xFF00FF00u);
  EXPECT_EQ(drawn.at(10, 10), 0xFFFF0000u);
}

// With windowless on, the colour given to render shows wherever the movie draws nothing.
TEST_F(WebPlayerTest, AWindowlessPlayerIsDrawnOverTheGivenBackground) {
  RufflePlayer& player = start();
  player.setWindowless(true);
  ASSERT_TRUE(player.loadMovie(kBridgeMovie.string()));
  ASSERT_EQ(player.webPlayer().waitUntilReady(kStartTimeout), WebPlayer::State::kReady);
  // No stage colour: the background shows around the rectangle.
  constexpr uint32_t kBlue = 0xFF0000FF;
  Bitmap drawn;
  eventually([&] {
    drawn = player.render({320, 240}, kBlue);
    // The wait is on the green rectangle: the blue background alone would already match at (10,
    // 10).
    return drawn.width == 320 && drawn.at(90, 70) == 0xFF00FF00u;
  });
  ASSERT_EQ(drawn.width, 320);
  EXPECT_EQ(drawn.at(90, 70), 0xFF00FF00u);
  EXPECT_EQ(drawn.at(10, 10), kBlue);
}

// Playing is switched off before the load, so the movie starts paused. The play button stays
// hidden both before and after, so only the host controls playback.
TEST_F(WebPlayerTest, TheHostStartsAndStopsTheMovie) {
  RufflePlayer& player = start();
  player.setPlaying(false);
  ASSERT_TRUE(player.loadMovie(kBridgeMovie.string()));
  ASSERT_EQ(player.webPlayer().waitUntilReady(kStartTimeout), WebPlayer::State::kReady);
  constexpr const char* kRufflePlaying = "document.getElementById('player').ruffle().isPlaying";
  constexpr const char* kPlayButton =
      "document.getElementById('player').shadowRoot.getElementById('play-button').style.display";
  // Both values are read from the page itself, not from the player's own state.
  EXPECT_EQ(pageValue(player, kRufflePlaying), "false");
  EXPECT_EQ(pageValue(player, kPlayButton), "none");
  player.play();
  EXPECT_TRUE(player.playing());
  EXPECT_EQ(pageValue(player, kRufflePlaying), "true");
  player.stop();
  EXPECT_FALSE(player.playing());
  EXPECT_EQ(pageValue(player, kRufflePlaying), "false");
  EXPECT_EQ(pageValue(player, kPlayButton), "none");
}

// The first load, of a temporary copy, is replaced before it is ready. movie() returns the path as
// passed, while the web player keeps the canonical path.
TEST_F(WebPlayerTest, ALoadReplacesTheOneUnderWay) {
  RufflePlayer& player = start();
  test::TempDir dir;
  test::writeFile(dir / "first.swf", test::readText(kBridgeMovie));
  ASSERT_TRUE(player.loadMovie((dir / "first.swf").string()));
  ASSERT_TRUE(player.loadMovie(kBridgeMovie.string()));
  EXPECT_EQ(player.webPlayer().waitUntilReady(kStartTimeout), WebPlayer::State::kReady) << player.webPlayer().failure();
  EXPECT_EQ(player.movie(), kBridgeMovie.string());
  EXPECT_EQ(player.webPlayer().movie(), fs::canonical(kBridgeMovie));
}

TEST_F(WebPlayerTest, TheFirstMovieOpensInThePreparedPageAndTheNextInAFreshOne) {
  RufflePlayer& player = start();
  // The page is prepared before the first load, so round one uses it and round two must get a
  // fresh page.
  ASSERT_TRUE(eventually([&] { return player.webPlayer().prepared(); }));
  for (const char* round : {"prepared page", "fresh page"}) {
    SCOPED_TRACE(round);
    // Cleared each round, so awaitCommand sees only this round's "ready".
    commands_.clear();
    ASSERT_TRUE(player.loadMovie(kBridgeMovie.string()));
    ASSERT_EQ(player.webPlayer().waitUntilReady(kStartTimeout), WebPlayer::State::kReady)
        << player.webPlayer().failure();
    EXPECT_EQ(player.webPlayer().metadata()->width, 320);
    EXPECT_EQ(awaitCommand("ready"), "bridge 1");
  }
}

// A movie named while the page starts opens there at once; the next one
// still gets a page of its own.
TEST_F(WebPlayerTest, TheMovieAfterOneOpenedAtThePagesStartOpensToo) {
  // No wait for the prepared page here, so the first load arrives while the page is still
  // starting.
  RufflePlayer& player = start();
  for (const char* round : {"starting page", "fresh page"}) {
    SCOPED_TRACE(round);
    commands_.clear();
    ASSERT_TRUE(player.loadMovie(kBridgeMovie.string()));
    ASSERT_EQ(player.webPlayer().waitUntilReady(kStartTimeout), WebPlayer::State::kReady)
        << player.webPlayer().failure();
    EXPECT_EQ(awaitCommand("ready"), "bridge 1");
  }
}

TEST_F(WebPlayerTest, TheMoviesCallsReachTheHostAndGetItsAnswer) {
  RufflePlayer& player = start();
  std::vector<std::string> requests;
  // The answer is set from inside the callback: an object for the first request and a string for
  // the second. The movie sends each answer back as JSON, with &amp; decoded to &.
  player.onFlashCall = [&](const std::string& request) {
    requests.push_back(request);
    player.setReturnValue(requests.size() == 1 ? "<object><property id=\"list\"><array>"
                                                 "<property id=\"0\"><string>x&amp;y</string></property>"
                                                 "<property id=\"1\"><number>7</number></property>"
                                                 "<property id=\"2\"><false/></property>"
                                                 "<property id=\"3\"><null/></property>"
                                                 "</array></property></object>"
                                               : "<string>odd</string>");
  };
  ASSERT_TRUE(player.loadMovie(kBridgeMovie.string()));
  EXPECT_EQ(awaitCommand("echo"), R"({"list":["x&y",7,false,null]})");
  EXPECT_EQ(awaitCommand("odd"), R"("odd")");
  // Exactly two requests: host_echo and the oddly named call.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0],
            "<invoke name=\"host_echo\" returntype=\"xml\"><arguments>"
            "<string>a&lt;b &amp; &quot;c&quot;</string><number>42.5</number>"
            "<array><property id=\"0\"><number>1</number></property><property id=\"1\"><string>two</string>"
            "</property><property id=\"2\"><true/></property></array>"
            "<object><property id=\"key\"><string>value</string></property></object>"
            "</arguments></invoke>");
  // Any name reaches the host as written, none is run as page script.
  EXPECT_EQ(requests[1], "<invoke name=\"host odd.name(1)\" returntype=\"xml\"><arguments></arguments></invoke>");
}

// A movie at rest is not drawn again, and whatever changes after the rest
// reaches the screen: a shape's colour, a bitmap's pixels, a bitmap's place.
TEST_F(WebPlayerTest, AMovieAtRestIsNotDrawnAgainAndEachChangeIsShown) {
  RufflePlayer& player = startBridge();
  // Waiting for "odd" lets the bridge's start-up calls finish first.
  awaitCommand("odd");
  test::XClient x;
  int left = 0, top = 0;
  // The window's screen origin turns stage coordinates into the screen coordinates that XClient
  // reads. Those pixels have no alpha byte.
  gdk_window_get_origin(gtk_widget_get_window(window_), &left, &top);
  struct Paint {
    uint32_t shape;
    uint32_t bitmap;
    int bitmapX;
  };
  // The bitmap is 40 pixels square at (bitmapX, 30); the stage is red.
  const auto shown = [&](const Paint& paint) {
    // The other of the bitmap's two places, 200 or 260, must show the red stage. For bitmapX 260
    // the check is the bitmap colour at x 280 and red at x 220.
    const int elsewhere = paint.bitmapX == 200 ? 260 : 200;
    return x.pixel(left + 90, top + 70) == paint.shape &&
           x.pixel(left + paint.bitmapX + 20, top + 50) == paint.bitmap &&
           x.pixel(left + elsewhere + 20, top + 50) == 0xFF0000;
  };
  // The first state is a green shape and a blue bitmap at 200. On failure the shape pixel is
  // printed in hex.
  ASSERT_TRUE(eventually(
      [&] {
        return shown({0x00FF00, 0x0000FF, 200});
      },
      10s))
      << std::hex << x.pixel(left + 90, top + 70);

  const auto framesDrawn = [&] { return pageValue(player, "plumetFrames.framesDrawn"); };
  // The frame count while at rest must be a non-empty value.
  const std::string atRest = framesDrawn();
  ASSERT_NE(atRest, "");
  // A full second of pumping the loop only, during which no frame should be drawn.
  eventually([] { return false; }, 1s);
  EXPECT_EQ(framesDrawn(), atRest) << "the movie's frames ran on while nothing changed";
  // The movie still counts as playing, so the frame count stays the same at rest, not because the
  // movie is paused.
  EXPECT_EQ(pageValue(player, "document.getElementById('player').ruffle().isPlaying"), "true");

  // Each step changes one thing: the shape's colour, then the bitmap's colour, then its place,
  // then everything back.
  for (const Paint& paint : {Paint{0xFFFF00, 0x0000FF, 200}, Paint{0xFFFF00, 0xFF00FF, 200},
                             Paint{0xFFFF00, 0xFF00FF, 260}, Paint{0x00FF00, 0x0000FF, 200}}) {
    const std::string call = "<invoke name=\"movie_paint\" returntype=\"xml\"><arguments><number>" +
                             std::to_string(paint.shape) + "</number><number>" + std::to_string(paint.bitmap) +
                             "</number><number>" + std::to_string(paint.bitmapX) + "</number></arguments></invoke>";
    // The movie answers each paint call with <true/>.
    EXPECT_EQ(player.callFunction(call), "<true/>");
    EXPECT_TRUE(eventually([&] { return shown(paint); }, 10s))
        << std::hex << paint.shape << " " << paint.bitmap << " at " << std::dec << paint.bitmapX;
  }
}

// Buffers queued on a Web Audio context the way the player queues its mix:
// two that take turns, each queued again when it ends.
constexpr const char* kAudioQueue = R"(
window.audioTest = (() => {
  const test = { context: new AudioContext(), sound: false, ended: 0, backwards: 0 };
  const context = test.context;
  let time = 0;
  let last = 0;
  function play(buffer) {
    for (let channel = 0; channel < 2; channel++) buffer.getChannelData(channel).fill(test.sound ? 0.1 : 0);
    const source = context.createBufferSource();
    source.buffer = buffer;
    source.connect(context.destination);
    source.onended = () => {
      test.ended++;
      play(buffer);
    };
    const now = context.currentTime;
    if (now < last) test.backwards++;
    last = now;
    time = Math.max(time, now);
    source.start(time);
    time += buffer.duration;
  }
  for (let i = 0; i < 2; i++) play(context.createBuffer(2, 4096, context.sampleRate));
  return test;
})();
"queued";
)";

// While only silence is queued the audio context rests; sound wakes it. The
// queue sees a running context, a clock that never goes back, and buffers
// that keep ending throughout.
TEST_F(WebPlayerTest, AudioRestsWhileOnlySilenceIsQueuedAndWakesForSound) {
  RufflePlayer& player = startBridge();
  // The script's last expression, "queued", is its value.
  ASSERT_EQ(pageValue(player, kAudioQueue), "queued");
  const auto value = [&](const std::string& script) { return pageValue(player, script.c_str()); };
  // BaseAudioContext's own getter reads the context's actual state, since context.state as the
  // page sees it is expected to stay "running" throughout.
  const std::string contextState =
      "Object.getOwnPropertyDescriptor(BaseAudioContext.prototype, 'state').get.call(audioTest.context)";
  struct Phase {
    bool sound;
    const char* contextState;
  };
  for (const Phase& phase : {Phase{false, "suspended"}, Phase{true, "running"}, Phase{false, "suspended"}}) {
    // From now on each buffer is refilled with 0.1 or with 0, according to this flag.
    value(std::string("audioTest.sound = ") + (phase.sound ? "true" : "false"));
    EXPECT_TRUE(eventually([&] { return value(contextState) == phase.contextState; }, 10s))
        << "sound " << phase.sound << ": " << value(contextState);
    const std::string ended = value("audioTest.ended");
    // Buffers must keep ending in every phase, even while the context is suspended.
    EXPECT_TRUE(eventually([&] { return value("audioTest.ended") != ended; }, 5s)) << "sound " << phase.sound;
    EXPECT_EQ(value("audioTest.context.state"), "running");
  }
  // backwards counts each time currentTime went back, across all three phases.
  EXPECT_EQ(value("audioTest.backwards"), "0");
}

// movie_add of 2 and 3 gives 5. movie_reenter with 4 calls host_inner with 4, and the host calls
// movie_add with 10 and 4 and returns the 14. A function the movie does not have gives no answer.
TEST_F(WebPlayerTest, TheHostCallsTheMoviesFunctionsAlsoFromInsideTheMoviesCall) {
  RufflePlayer& player = startBridge();
  // Its last word: the movie's functions are registered by then.
  awaitCommand("odd");
  std::vector<std::string> requests;
  player.onFlashCall = [&](const std::string& request) {
    requests.push_back(request);
    // The movie waits in its own call meanwhile.
    const auto inner = player.callFunction(
        "<invoke name=\"movie_add\" returntype=\"xml\"><arguments><number>10</number><number>4</number></arguments>"
        "</invoke>");
    // If the nested call gets no answer, the movie receives a string saying so.
    player.setReturnValue(inner.value_or("<string>no answer</string>"));
  };
  EXPECT_EQ(player.callFunction("<invoke name=\"movie_add\" returntype=\"xml\"><arguments><number>2</number>"
                                "<number>3</number></arguments></invoke>"),
            "<number>5</number>");
  EXPECT_EQ(player.callFunction("<invoke name=\"movie_reenter\" returntype=\"xml\"><arguments><number>4</number>"
                                "</arguments></invoke>"),
            "<number>14</number>");
  // Only the movie_reenter call reached the host; the plain movie_add calls made no request.
  EXPECT_EQ(requests,
            std::vector<std::string>{
                "<invoke name=\"host_inner\" returntype=\"xml\"><arguments><number>4</number></arguments></invoke>"});
  EXPECT_EQ(player.callFunction("<invoke name=\"movie_missing\" returntype=\"xml\"><arguments/></invoke>"),
            std::nullopt);
}

// Player files that lack the wasm modules: Ruffle's script loads, its core
// cannot start.
class WithoutWasm final : public PlayerFiles {
 public:
  // Returns null for every .wasm name and passes every other name on to the real package.
  FileData read(std::string_view name) const override {
    return name.ends_with(".wasm") ? nullptr : ruffleFiles()->read(name);
  }
};

// Each case's load is accepted but its start fails. The failure text names the missing piece, and
// calls then get no answer. A movie file that does not exist is refused at once and leaves the
// player empty.
TEST_F(WebPlayerTest, AFailingStartIsReportedNotWaitedFor) {
  test::TempDir dir;
  fs::create_directory(dir / "empty");
  test::writeFile(dir / "gone.swf", test::readText(kBridgeMovie));
  struct Case {
    const char* name;
    std::shared_ptr<const PlayerFiles> files;
    fs::path movie;
    bool removeMovie;
    const char* named;  // what the failure names
  };
  const Case cases[] = {
      {"folder without ruffle.js", PlayerFiles::fromFolder(dir / "empty"), kBridgeMovie, false, "ruffle.js"},
      {"package that is none", packageFrom("not a package"), kBridgeMovie, false, "ruffle.js"},
      {"player without its wasm", std::make_shared<WithoutWasm>(), kBridgeMovie, false, "WASM"},
      {"movie removed after loading", ruffleFiles(), dir / "gone.swf", true, "gone.swf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WebPlayer player(c.files);
    ASSERT_TRUE(player.load(c.movie, {}));
    // The movie is removed after load returns but before the player is ready, so the failure comes
    // while starting.
    if (c.removeMovie) fs::remove(c.movie);
    EXPECT_EQ(player.waitUntilReady(kStartTimeout), WebPlayer::State::kFailed);
    EXPECT_NE(player.failure().find(c.named), std::string::npos) << player.failure();
    EXPECT_EQ(player.callFunction("<invoke name=\"movie_add\" returntype=\"xml\"><arguments/></invoke>"), std::nullopt);
  }
  WebPlayer player(ruffleFiles());
  EXPECT_FALSE(player.load(dir / "missing.swf", {}));
  EXPECT_EQ(player.state(), WebPlayer::State::kEmpty);
}

// A name to ask for and whether it must be served.
struct NameCase {
  const char* name;
  bool served;
};
// The same names asked of a folder and of a package holding the same files.
const NameCase kNames[] = {
    {"ruffle.js", true},      {"core/core.wasm", true},     {"missing.js", false},  {"", false},
    {"../outside.js", false}, {"core/../ruffle.js", false}, {"./ruffle.js", false}, {"core//core.wasm", false},
    {"/ruffle.js", false},    {"link.js", false},
};

// Only plain relative names of files inside the root are served. Empty names, dot segments, double
// slashes, absolute paths and a symlink pointing out are all refused.
void expectServes(const PlayerFiles& files) {
  for (const NameCase& c : kNames) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(files.read(c.name) != nullptr, c.served);
  }
  EXPECT_EQ(*files.read("ruffle.js"), "js");
  // 15 bytes including ".wasm": a name with an embedded NUL must not be read as "ruffle.js".
  EXPECT_EQ(files.read(std::string_view("ruffle.js\0.wasm", 15)), nullptr);
}

// outside.js sits next to the player folder and link.js points to it, so both the "../" name and
// the link must be refused.
TEST(PlayerFiles, AFolderServesOnlyItsOwnFiles) {
  test::TempDir dir;
  test::writeFile(dir / "outside.js", "outside");
  test::writeFile(dir / "player/ruffle.js", "js");
  test::writeFile(dir / "player/core/core.wasm", "wasm");
  fs::create_symlink(dir / "outside.js", dir / "player/link.js");
  expectServes(*PlayerFiles::fromFolder(dir / "player"));
}

// The archive has the top folder "package/", an entry that climbs out of it, a symlink pointing
// out and a directory entry.
TEST(PlayerFiles, APackageServesItsFilesFromMemoryBelowItsTopFolder) {
  test::TempDir dir;
  test::makeTarGz(dir / "player.tgz",
                  "add('package/ruffle.js', b'js')\n"
                  "add('package/core/core.wasm', b'wasm')\n"
                  "add('package/../outside.js', b'outside')\n"
                  "add('package/link.js', kind=tarfile.SYMTYPE, link='../outside.js')\n"
                  "add('package/core', kind=tarfile.DIRTYPE)");
  expectServes(*packageFrom(test::readText(dir / "player.tgz")));
  // Only the player is unpacked, and only in memory.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

// More than 100000 bytes shows the real player script was found. The top folder is stripped, so
// "package/ruffle.js" is not a name that is served.
TEST(PlayerFiles, TheRufflePackageHoldsItsPlayer) {
  const auto ruffle = ruffleFiles()->read("ruffle.js");
  ASSERT_NE(ruffle, nullptr);
  EXPECT_GT(ruffle->size(), 100000u);
  EXPECT_EQ(ruffleFiles()->read("package/ruffle.js"), nullptr);
}

}  // namespace
}  // namespace plumet::platform::desktop
