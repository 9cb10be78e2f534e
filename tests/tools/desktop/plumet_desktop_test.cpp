// A packed projector on a real desktop, as a user meets it: copied alone
// into an empty folder, it opens its window, plays its movie, answers a
// click on the movie's button and closes through the window manager.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "package/settings.h"
#include "platform/profile_store.h"
#include "support/display.h"
#include "support/files.h"
#include "support/icon_bytes.h"
#include "support/process.h"
#include "support/scoped.h"
#include "support/x11.h"

namespace plumet {
namespace {

namespace fs = std::filesystem;

const fs::path kBin = PLUMET_BIN_DIR;
const fs::path kHello = fs::path(PLUMET_EXAMPLES_DIR) / "hello";

// The example's stage colour and its button's fill.
constexpr uint32_t kStage = 0x1E5AA8;
constexpr uint32_t kButton = 0xFFC020;
constexpr uint32_t kSun = 0xFFE680;

bool eventually(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// Packs `project` into work/build/hello; empty when packing failed.
fs::path pack(const fs::path& project, const fs::path& work) {
  const fs::path built = work / "build" / "hello";
  fs::create_directories(built.parent_path());
  const test::ProcessResult packed =
      test::runProcess(kBin / "plumet-pack", {"build", project.string(), "-o", built.string()}, work);
  EXPECT_EQ(packed.exitCode, 0) << packed.err;
  return packed.exitCode == 0 ? built : fs::path();
}

// The example packed with some of its settings changed or added, its
// scripts replaced by `scripts` (name, source) and `files` added to its
// application folder, when given.
fs::path packHelloWith(const std::vector<std::pair<std::string, std::string>>& settings, const fs::path& work,
                       const std::vector<std::pair<std::string, std::string>>& scripts = {},
                       const std::vector<fs::path>& files = {}) {
  fs::copy(kHello, work / "project", fs::copy_options::recursive);
  for (const fs::path& file : files) fs::copy_file(file, work / "project/Application" / file.filename());
  for (const auto& [name, source] : scripts) test::writeFile(work / "project/scripts" / (name + ".ems"), source);
  std::string project = test::readText(work / "project/project.ini");
  for (const auto& [key, value] : settings) {
    const size_t line = project.find("\n" + key + " = ");
    if (line == std::string::npos) {
      project += key + " = " + value + "\n";
    } else {
      project.replace(line + 1, project.find('\n', line + 1) - line - 1, key + " = " + value);
    }
  }
  test::writeFile(work / "project/project.ini", project);
  return pack(work / "project", work);
}

bool contains(const std::vector<platform::Rect>& rects, platform::Point point) {
  return std::any_of(rects.begin(), rects.end(), [&](const platform::Rect& rect) { return rect.contains(point); });
}

// A packed projector started in `work`, with its main window once shown.
// Closing it goes through the window manager, as a user's close would.
struct ShownProjector {
  ShownProjector(const fs::path& built, const fs::path& work, const std::vector<std::string>& args = {})
      : process(built, args, work) {
    eventually([&] { return (window = x.findByTitle("Hello from Plumet")) != 0; });
    if (window) frame = x.rootGeometry(window);
  }
  // Whether the movie's stage shows at `corner` of the window, once drawn.
  // A failure says what shows there instead, where the window is, and what
  // the projector said.
  ::testing::AssertionResult showsStage(platform::Point corner = {10, 10}) {
    uint32_t shown = 0;
    if (eventually([&] {
          frame = x.rootGeometry(window);
          shown = x.pixel(frame.left + corner.x, frame.top + corner.y);
          return shown == kStage;
        })) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the stage's corner shows " << std::hex << shown << std::dec
                                         << " in a window at " << frame.left << "," << frame.top << " of "
                                         << frame.width() << "x" << frame.height()
                                         << "; the projector said: " << process.err();
  }
  // Its exit code; nullopt when it did not end in time.
  std::optional<int> close() {
    x.requestClose(window);
    return process.wait(std::chrono::seconds(30));
  }
  test::XClient x;
  test::RunningProcess process;
  Window window = 0;
  platform::Rect frame;
};

TEST(PlumetDesktop, ProjectorCopiedAlonePlaysAndClosesLikeADesktopApplication) {
  PLUMET_REQUIRE_DISPLAY();
  test::TempDir work;
  const fs::path built = pack(kHello, work.path());
  ASSERT_FALSE(built.empty());
  // Alone in a folder of its own, with nothing of the build tree to lean on.
  const fs::path alone = work / "elsewhere" / "hello";
  fs::create_directories(alone.parent_path());
  fs::copy_file(built, alone);
  fs::create_directories(work / "home");
  fs::create_directories(work / "tmp");
  const fs::path trace = work / "trace.txt";
  const fs::path report = work / "report.json";
  test::RunningProcess projector(
      alone, {"--trace", trace.string(), "--report", report.string()}, alone.parent_path(),
      {"HOME=" + (work / "home").string(), "TMP=" + (work / "tmp").string(), "PATH=/usr/bin:/bin"});
  ASSERT_TRUE(projector.started());

  test::XClient x;
  Window window = 0;
  ASSERT_TRUE(eventually([&] { return (window = x.findByTitle("Hello from Plumet")) != 0; }));
  const platform::Rect frame = x.rootGeometry(window);
  EXPECT_EQ(frame.size(), (platform::Size{550, 400}));
  EXPECT_TRUE(x.fixedSize(window));
  // The movie plays once its stage shows.
  ASSERT_TRUE(eventually([&] { return x.pixel(frame.left + 10, frame.top + 10) == kStage; }))
      << std::hex << x.pixel(frame.left + 10, frame.top + 10) << projector.err();
  EXPECT_EQ(test::readText(trace), "Hello from Initialize\r\n");
  const platform::Point button{frame.left + 275, frame.top + 290};
  EXPECT_EQ(x.pixel(button.x, button.y), kButton) << std::hex << x.pixel(button.x, button.y);

  x.click(button.x, button.y);
  EXPECT_TRUE(eventually([&] { return test::readText(trace).find("Hello, world!") != std::string::npos; }))
      << test::readText(trace);

  x.requestClose(window);
  EXPECT_EQ(projector.wait(std::chrono::seconds(30)), 0) << projector.err();
  // The report tells of the real player as it was at the end.
  const nlohmann::json player = nlohmann::json::parse(test::readText(report))["player"];
  EXPECT_EQ(player["state"], "ready");
  EXPECT_TRUE(player["movie"].get<std::string>().ends_with("hello.swf")) << player["movie"];
  EXPECT_EQ(player["width"], 550);
  EXPECT_EQ(player["playing"], true);
  // What the player keeps is the application's, under its identity, not
  // under the program's file name, which another projector may share.
  const fs::path home = work / "home";
  EXPECT_TRUE(fs::is_directory(home / ".local/share/plumet/Plumet Examples/Hello"));
  EXPECT_TRUE(fs::is_directory(home / ".cache/plumet/Plumet Examples/Hello"));
  EXPECT_FALSE(fs::exists(home / ".local/share/hello"));
  EXPECT_FALSE(fs::exists(home / ".cache/hello"));
  // Other libraries may leave theirs (the sound server's socket folder).
  for (const fs::directory_entry& left : fs::directory_iterator(work / "tmp")) {
    EXPECT_NE(left.path().filename().string().front(), '{') << "the run folder is gone: " << left.path();
  }
}

// A transparent window shows what the movie draws and nothing of its stage:
// blended by a compositor where one runs, else cut to the movie's shape.
TEST(PlumetDesktop, TransparentWindowShowsOnlyWhatTheMovieDraws) {
  PLUMET_REQUIRE_DISPLAY();
  test::TempDir work;
  const fs::path built = packHelloWith({{"windowShape", "$WSTRANSPARENT"}}, work.path());
  ASSERT_FALSE(built.empty());

  for (const bool composited : {false, true}) {
    SCOPED_TRACE(composited ? "with a compositor" : "without a compositor");
    test::XClient x;
    std::optional<test::RunningProcess> compositor;
    if (composited) {
      compositor.emplace("/usr/bin/xcompmgr", std::vector<std::string>{}, work.path());
      ASSERT_TRUE(eventually([&] { return x.compositing(); }));
    }
    test::RunningProcess projector(built, {}, work.path());
    Window window = 0;
    ASSERT_TRUE(eventually([&] { return (window = x.findByTitle("Hello from Plumet")) != 0; }));
    const platform::Rect frame = x.rootGeometry(window);
    // The sun's top is where a shape grown from an earlier one stayed unpainted.
    const platform::Point stage{10, 10}, button{275, 290}, sunTop{275, 50};
    // Clicks reach the movie only where it draws.
    ASSERT_TRUE(eventually([&] {
      const auto taking = x.shape(window, ShapeInput);
      return contains(taking, button) && !contains(taking, stage);
    })) << "input shape "
        << platform::Region{x.shape(window, ShapeInput)}.bounds().width() << " wide, window "
        << (x.viewable(window) ? "shown" : "gone") << ", button drawn as " << std::hex
        << x.pixel(frame.left + button.x, frame.top + button.y) << "; " << projector.err();
    EXPECT_TRUE(eventually([&] { return x.pixel(frame.left + button.x, frame.top + button.y) == kButton; }));
    EXPECT_TRUE(eventually([&] { return x.pixel(frame.left + sunTop.x, frame.top + sunTop.y) == kSun; }))
        << std::hex << x.pixel(frame.left + sunTop.x, frame.top + sunTop.y);
    EXPECT_NE(x.pixel(frame.left + stage.x, frame.top + stage.y), kStage);
    if (composited) {
      EXPECT_EQ(x.depth(window), 32);
    } else {
      const auto shape = x.shape(window);
      EXPECT_TRUE(contains(shape, button));
      EXPECT_FALSE(contains(shape, stage));
    }
    x.requestClose(window);
    EXPECT_EQ(projector.wait(std::chrono::seconds(30)), 0) << projector.err();
  }
}

// The window manager's resize is the user's: once it ends, the movie's
// proportions come back.
TEST(PlumetDesktop, ResizingByTheWindowManagerKeepsTheRatio) {
  PLUMET_REQUIRE_DISPLAY();
  test::TempDir work;
  const fs::path built = packHelloWith({{"borderStyle", "$BSRESIZABLE"}, {"bKeepRatio", "true"}}, work.path());
  ASSERT_FALSE(built.empty());
  ShownProjector projector(built, work.path());
  ASSERT_NE(projector.window, 0u) << projector.process.err();
  test::XClient& x = projector.x;
  const Window window = projector.window;
  ASSERT_TRUE(eventually([&] { return x.rootGeometry(window).size() == platform::Size{550, 400}; }));
  x.resize(window, 550, 200);
  // 550 x 400 is 1.375: a 200-pixel height gets 275 wide.
  EXPECT_TRUE(eventually([&] {
    return x.rootGeometry(window).size() == platform::Size{275, 200};
  })) << x.rootGeometry(window).width()
      << "x" << x.rootGeometry(window).height();
  EXPECT_EQ(projector.close(), 0) << projector.process.err();
}

// A script run by the movie's fscommand changes the window, and the window
// manager sees the change.
TEST(PlumetDesktop, AScriptRunByTheMovieChangesTheWindow) {
  PLUMET_REQUIRE_DISPLAY();
  test::TempDir work;
  const fs::path icon = work / "green.ico";
  test::writeFile(icon, test::iconFile(16, 0xFF00C000));
  const fs::path built = packHelloWith({}, work.path(),
                                       {{"hello",
                                         "Application.Appearance.caption = 'Clicked';\n"
                                         "Application.Appearance.icon = '" +
                                             icon.string() +
                                             "';\n"
                                             "Application.SizeAndPos.setCustomSize(300, 200);\n"
                                             "setWindowless(true);\n"}});
  ASSERT_FALSE(built.empty());
  ShownProjector projector(built, work.path());
  ASSERT_NE(projector.window, 0u) << projector.process.err();
  test::XClient& x = projector.x;
  const Window window = projector.window;
  ASSERT_TRUE(projector.showsStage());
  const platform::Rect frame = projector.frame;
  x.click(frame.left + 275, frame.top + 290);
  EXPECT_TRUE(eventually([&] { return x.findByTitle("Clicked") == window; })) << projector.process.err();
  EXPECT_TRUE(eventually([&] {
    const auto shown = x.icon(window);
    return shown && shown->first == platform::Size{16, 16} && shown->second == 0xFF00C000;
  }));
  EXPECT_TRUE(eventually([&] {
    return x.rootGeometry(window).size() == platform::Size{300, 200};
  })) << x.rootGeometry(window).width()
      << "x" << x.rootGeometry(window).height();
  // Shown at half size, the button is still there; the stage is not.
  EXPECT_TRUE(eventually([&] {
    const auto shape = x.shape(window);
    return contains(shape, {149, 145}) && !contains(shape, {5, 5});
  })) << projector.process.err();
  EXPECT_EQ(projector.close(), 0) << projector.process.err();
}

// A script's cursor holds over the player, which has cursors of its own
// (a hand over the button).
TEST(PlumetDesktop, AScriptsCursorShowsOverThePlayer) {
  PLUMET_REQUIRE_DISPLAY();
  test::TempDir work;
  const fs::path cursor = work / "green.cur";
  test::writeFile(cursor, test::iconFile(16, 0xFF00C000));
  const fs::path built =
      packHelloWith({}, work.path(), {{"hello", "Application.cursor = '" + cursor.string() + "';\n"}});
  ASSERT_FALSE(built.empty());
  ShownProjector projector(built, work.path());
  ASSERT_NE(projector.window, 0u) << projector.process.err();
  test::XClient& x = projector.x;
  ASSERT_TRUE(projector.showsStage());
  const platform::Rect frame = projector.frame;
  const auto green = std::pair{platform::Size{16, 16}, 0xFF00C000ul};
  EXPECT_NE(x.cursorImage(), green);
  x.click(frame.left + 275, frame.top + 290);
  EXPECT_TRUE(eventually([&] { return x.cursorImage() == green; })) << projector.process.err();
  for (const platform::Point at : {platform::Point{20, 20}, platform::Point{280, 295}}) {
    x.pointTo(frame.left + at.x, frame.top + at.y);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(x.cursorImage(), green) << at.x << "," << at.y;
  }
  EXPECT_EQ(projector.close(), 0) << projector.process.err();
}

// A script's menu bar above the movie, chosen with the mouse.
TEST(PlumetDesktop, AScriptsMenuBarIsChosenWithTheMouse) {
  PLUMET_REQUIRE_DISPLAY();
  test::TempDir work;
  const fs::path built =
      packHelloWith({}, work.path(),
                    {{"initialize",
                      "var bar = new Menu(); bar.createMenu(); var file = new Menu(); file.createPopupMenu();"
                      "file.appendItem('rename', 'Rename\\tCtrl+R', 'tray.png'); bar.appendItem(file, '&File');"
                      "bar.setMenu();"
                      "Menu.onUpdateItem = function(name, state) { state.caption = 'Rename the window\\tCtrl+R'; };"
                      "Menu.onCommand = function(name) { getMainWnd().caption = 'Chose ' + name; }; true;"}});
  ASSERT_FALSE(built.empty());
  // The item's icon, beside the projector.
  fs::copy_file(fs::path(PLUMET_EXAMPLES_DIR) / "desk/Application/tray.png", built.parent_path() / "tray.png");
  ShownProjector projector(built, work.path());
  ASSERT_NE(projector.window, 0u) << projector.process.err();
  test::XClient& x = projector.x;
  // The movie starts below the bar.
  ASSERT_TRUE(projector.showsStage({10, 40}));
  const platform::Rect frame = projector.frame;
  EXPECT_NE(x.pixel(frame.left + 10, frame.top + 2), kStage);

  x.click(frame.left + 20, frame.top + 10);
  // The popup opens below the bar, as wide as its items; its first item is
  // chosen away from its left edge.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  constexpr uint32_t kIconBlue = 0x1E5AA8;  // the middle of the tray image
  EXPECT_TRUE(x.showsColour({frame.left, frame.top + 20, frame.left + 300, frame.top + 80}, kIconBlue));
  x.click(frame.left + 90, frame.top + 45);
  EXPECT_TRUE(eventually([&] { return x.title(projector.window) == "Chose rename"; }, std::chrono::seconds(10)))
      << x.title(projector.window) << "; " << projector.process.err();
  EXPECT_EQ(projector.close(), 0) << projector.process.err();
}

// Another program's window, found by its title: read, moved and closed
// through X as a window manager would ask.
TEST(PlumetDesktop, ScriptsReachAnotherProgramsWindow) {
  PLUMET_REQUIRE_DISPLAY();
  test::TempDir work;
  test::XClient x;
  test::RunningProcess note("/usr/bin/xmessage", {"-title", "Foreign Note", "-geometry", "+600+500", "Hello"},
                            work.path());
  ASSERT_TRUE(eventually([&] { return x.findByTitle("Foreign Note") != 0; })) << note.err();
  const fs::path built = packHelloWith(
      {}, work.path(),
      {{"initialize",
        "var w = Window.find(null, 'Foreign Note');\n"
        "var named = Window.getWindowsByName('FOREIGN NOTE');\n"
        "trace([w.caption, w.className, named.length, named[0].handle == w.handle, w.visible, w.enable].join());\n"
        "w.move(20, 30, 20 + w.width, 30 + w.height);\n"
        "trace([w.left, w.top, Window.find('Xmessage', null).handle == w.handle].join());\n"
        "w.close();\n"}});
  ASSERT_FALSE(built.empty());
  const fs::path trace = work / "trace.txt";
  ShownProjector projector(built, work.path(), {"--trace", trace.string()});
  ASSERT_NE(projector.window, 0u) << projector.process.err();
  EXPECT_EQ(test::readText(trace), "Foreign Note,Xmessage,1,true,true,false\r\n20,30,true\r\n");
  // The note took the request to close.
  EXPECT_TRUE(note.wait(std::chrono::seconds(10)).has_value());
  EXPECT_EQ(projector.close(), 0) << projector.process.err();
}

// A desktop whose handlers are a test program of ours: the projector hands
// documents, folders and addresses to them, and documents to print to the
// print queue.
TEST(PlumetDesktop, ShellHandsFilesToTheDesktopsHandlers) {
  PLUMET_REQUIRE_DISPLAY();
  test::TempDir work;
  const fs::path handled = work / "handled.txt";
  const auto writeProgram = [&](const fs::path& path, const std::string& line) {
    fs::create_directories(path.parent_path());
    test::writeFile(path, "#!/bin/sh\nprintf '%s\\n' \"" + line + "\" >> '" + handled.string() + "'\n");
    fs::permissions(path, fs::perms::owner_all);
  };
  writeProgram(work / "bin/handler", "handler $1");
  writeProgram(work / "bin/lp", "lp $*");
  test::writeFile(work / "data/applications/plumet-test-handler.desktop",
                  "[Desktop Entry]\nType=Application\nName=Test handler\nExec=" + (work / "bin/handler").string() +
                      " %u\nMimeType=text/plain;inode/directory;x-scheme-handler/plumettest;\nNoDisplay=true\n");
  test::writeFile(work / "config/mimeapps.list",
                  "[Default Applications]\ntext/plain=plumet-test-handler.desktop\n"
                  "inode/directory=plumet-test-handler.desktop\n"
                  "x-scheme-handler/plumettest=plumet-test-handler.desktop\n");
  test::writeFile(work / "notes.txt", "to read");
  fs::create_directories(work / "folder");
  const test::ScopedEnv data("XDG_DATA_HOME", (work / "data").string());
  const test::ScopedEnv config("XDG_CONFIG_HOME", (work / "config").string());
  const test::ScopedEnv path("PATH", (work / "bin").string() + ":" + std::getenv("PATH"));
  const std::string folder = work.folder();
  const fs::path built = packHelloWith({}, work.path(),
                                       {{"initialize", "Shell.open('notes.txt', '" + folder +
                                                           "');\n"
                                                           "Shell.explore('" +
                                                           folder +
                                                           "folder');\n"
                                                           "Shell.open('plumettest:hello');\n"
                                                           "Shell.print('notes.txt', '" +
                                                           folder + "');\n"}});
  ASSERT_FALSE(built.empty());
  ShownProjector projector(built, work.path());
  ASSERT_NE(projector.window, 0u) << projector.process.err();
  std::vector<std::string> lines;
  EXPECT_TRUE(eventually([&] {
    std::istringstream text(fs::exists(handled) ? test::readText(handled) : "");
    lines.clear();
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines.size() >= 4;
  }));
  std::sort(lines.begin(), lines.end());
  // Local files reach the handler as paths.
  EXPECT_EQ(lines, (std::vector<std::string>{"handler " + (work / "folder").string(),
                                             "handler " + (work / "notes.txt").string(), "handler plumettest:hello",
                                             "lp -- " + (work / "notes.txt").string()}));
  EXPECT_EQ(projector.close(), 0) << projector.process.err();
}

// The movie calls a script through the external interface, and the script
// calls the movie back while that call is still open.
TEST(PlumetDesktop, MovieAndScriptsCallEachOther) {
  PLUMET_REQUIRE_DISPLAY();
  test::TempDir work;
  const fs::path built = packHelloWith(
      {{"mainMovie", "bridge.swf"}}, work.path(),
      {{"initialize",
        "Application.registerASMethods('movie_add');\n"
        "function host_echo(text, number, list, object) {\n"
        "  trace('echo ' + text + ' ' + number + ' ' + list.length + ' ' + object.key + ' add ' + movie_add(2, 3));\n"
        "  return 'back';\n"
        "}\n"}},
      {fs::path(PLUMET_FIXTURES_DIR) / "movies/bridge/bridge.swf"});
  ASSERT_FALSE(built.empty());
  const fs::path trace = work / "trace.txt";
  ShownProjector projector(built, work.path(), {"--trace", trace.string()});
  ASSERT_NE(projector.window, 0u) << projector.process.err();
  EXPECT_TRUE(eventually([&] { return test::readText(trace).find("echo ") != std::string::npos; }))
      << test::readText(trace) << projector.process.err();
  EXPECT_NE(test::readText(trace).find("echo a<b & \"c\" 42.5 3 value add 5\r\n"), std::string::npos)
      << test::readText(trace);
  EXPECT_EQ(projector.close(), 0) << projector.process.err();
}

// The desktop's screen saver service, on a session bus of its own that
// programs started meanwhile find: it records the calls it gets.
// A private session bus for one test, with stand-ins for the desktop's
// services on it. They answer on a thread of their own and write down each
// call they get: "Method(arguments)".
class SessionBus {
 public:
  struct Service {
    const char* name;
    const char* path;
    const char* interfaceXml;
    // The reply to a method; null for none.
    std::function<GVariant*(const std::string& method)> answer;
  };

  explicit SessionBus(std::vector<Service> services)
      : bus_(g_test_dbus_new(G_TEST_DBUS_NONE)), services_(std::move(services)) {
    g_test_dbus_up(bus_);
    keepDisplay();
    std::unique_lock lock(mutex_);
    thread_ = std::thread([this] { serve(); });
    changed_.wait(lock, [this] { return loop_ != nullptr; });
  }
  ~SessionBus() {
    g_main_context_invoke(
        g_main_loop_get_context(loop_),
        [](gpointer loop) {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return gboolean{G_SOURCE_REMOVE};
        },
        loop_);
    thread_.join();
    if (client_) g_object_unref(client_);
    g_test_dbus_down(bus_);
    keepDisplay();
    g_object_unref(bus_);
  }
  bool serving() const { return serving_; }
  std::vector<std::string> calls() const {
    const std::lock_guard lock(mutex_);
    return calls_;
  }
  // A call the test makes, as another program on the bus would; its reply
  // printed, or the error.
  std::string call(const std::string& service, const char* path, const char* interface, const char* method,
                   GVariant* arguments) {
    if (!client_) client_ = connect();
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(client_, service.c_str(), path, interface, method, arguments, nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (!reply) {
      std::string message = std::string("error: ") + error->message;
      g_error_free(error);
      return message;
    }
    gchar* text = g_variant_print(reply, FALSE);
    std::string printed = text;
    g_free(text);
    g_variant_unref(reply);
    return printed;
  }

 private:
  // Starting and stopping the bus clear the display too, which the tests
  // still need.
  void keepDisplay() const { g_setenv("DISPLAY", display_.c_str(), TRUE); }

  GDBusConnection* connect() {
    return g_dbus_connection_new_for_address_sync(
        g_test_dbus_get_bus_address(bus_),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
  }

  void serve() {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    GDBusConnection* connection = connect();
    std::vector<GDBusNodeInfo*> nodes;
    GDBusInterfaceVTable vtable{};
    vtable.method_call = [](GDBusConnection*, const char*, const char*, const char*, const char* method,
                            GVariant* arguments, GDBusMethodInvocation* invocation, gpointer service) {
      auto& [self, answer] = *static_cast<std::pair<SessionBus*, const Service*>*>(service);
      self->answer(*answer, method, arguments, invocation);
    };
    std::vector<std::pair<SessionBus*, const Service*>> targets;
    targets.reserve(services_.size());
    bool serving = connection != nullptr;
    for (const Service& service : services_) {
      if (!connection) break;
      nodes.push_back(g_dbus_node_info_new_for_xml(service.interfaceXml, nullptr));
      targets.emplace_back(this, &service);
      g_dbus_connection_register_object(connection, service.path, nodes.back()->interfaces[0], &vtable, &targets.back(),
                                        nullptr, nullptr);
      GVariant* owned = g_dbus_connection_call_sync(
          connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
          g_variant_new("(su)", service.name, 0u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
      serving = serving && owned != nullptr;
      if (owned) g_variant_unref(owned);
    }
    serving_ = serving;
    {
      const std::lock_guard lock(mutex_);
      loop_ = loop;
    }
    changed_.notify_all();
    g_main_loop_run(loop);
    if (connection) g_object_unref(connection);
    for (GDBusNodeInfo* node : nodes) g_dbus_node_info_unref(node);
    g_main_loop_unref(loop);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  void answer(const Service& service, const std::string& method, GVariant* arguments,
              GDBusMethodInvocation* invocation) {
    gchar* text = g_variant_print(arguments, FALSE);
    {
      const std::lock_guard lock(mutex_);
      calls_.push_back(method + text);
    }
    g_free(text);
    g_dbus_method_invocation_return_value(invocation, service.answer(method));
  }

  const std::string display_ = g_getenv("DISPLAY") ? g_getenv("DISPLAY") : "";
  GTestDBus* bus_;
  const std::vector<Service> services_;
  GDBusConnection* client_ = nullptr;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  GMainLoop* loop_ = nullptr;
  bool serving_ = false;
  std::vector<std::string> calls_;
};

const SessionBus::Service kScreenSaver{
    "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
    "<node><interface name='org.freedesktop.ScreenSaver'>"
    "<method name='Inhibit'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='u' direction='out'/></method>"
    "<method name='UnInhibit'><arg type='u' direction='in'/></method>"
    "</interface></node>",
    [](const std::string& method) { return method == "Inhibit" ? g_variant_new("(u)", 42u) : nullptr; }};

// "Disable screen savers" holds the desktop's screen saver off while the
// projector runs, and no longer.
TEST(PlumetDesktop, TheScreenSaverWaitsWhileTheProjectorRuns) {
  PLUMET_REQUIRE_DISPLAY();
  test::TempDir work;
  const fs::path built = packHelloWith({{"bDisableScr", "true"}}, work.path());
  ASSERT_FALSE(built.empty());
  SessionBus screenSaver({kScreenSaver});
  ASSERT_TRUE(screenSaver.serving());
  ShownProjector projector(built, work.path());
  ASSERT_NE(projector.window, 0u) << projector.process.err();
  EXPECT_EQ(screenSaver.calls(), std::vector<std::string>{"Inhibit('hello', 'Playing a movie')"});
  EXPECT_EQ(projector.close(), 0) << projector.process.err();
  EXPECT_EQ(screenSaver.calls(), (std::vector<std::string>{"Inhibit('hello', 'Playing a movie')", "UnInhibit(42,)"}));
}

const SessionBus::Service kTrayHost{"org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                    "<node><interface name='org.kde.StatusNotifierWatcher'>"
                                    "<method name='RegisterStatusNotifierItem'><arg type='s' direction='in'/></method>"
                                    "</interface></node>",
                                    [](const std::string&) -> GVariant* { return nullptr; }};

const SessionBus::Service kNotifications{
    "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
    "<node><interface name='org.freedesktop.Notifications'>"
    "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
    "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='as' direction='in'/><arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
    "<arg type='u' direction='out'/></method>"
    "<method name='CloseNotification'><arg type='u' direction='in'/></method>"
    "</interface></node>",
    [](const std::string& method) { return method == "Notify" ? g_variant_new("(u)", 7u) : nullptr; }};

// A script's tray icon on a desktop whose panel hosts status notifier
// items: the panel sees its icon and tip, activating it toggles the window,
// and its balloon is a desktop notification.
TEST(PlumetDesktop, TheTrayIconIsAnItemOfTheDesktopsPanel) {
  PLUMET_REQUIRE_DISPLAY();
  test::TempDir work;
  test::writeFile(work / "tray.ico", test::iconFile(16, 0xFF20C040));
  const fs::path built =
      packHelloWith({}, work.path(),
                    {{"initialize",
                      "_Tray_.icon = getAdditionalFile('tray.ico'); _Tray_.tip = 'Hello in the tray'; _Tray_.add();"
                      "_Tray_.balloonTitle = 'Hello'; _Tray_.balloonTip = 'From the tray'; _Tray_.balloonIcon = 'info';"
                      "_Tray_.showBalloonTip(); true;"}},
                    {work / "tray.ico"});
  ASSERT_FALSE(built.empty());
  SessionBus panel({kTrayHost, kNotifications});
  ASSERT_TRUE(panel.serving());
  ShownProjector projector(built, work.path());
  ASSERT_NE(projector.window, 0u) << projector.process.err();

  const std::vector<std::string> calls = panel.calls();
  ASSERT_EQ(calls.size(), 2u) << projector.process.err();
  const std::string registered = "RegisterStatusNotifierItem('";
  ASSERT_EQ(calls[0].rfind(registered, 0), 0u) << calls[0];
  const std::string item =
      calls[0].substr(registered.size(), calls[0].find('\'', registered.size()) - registered.size());
  EXPECT_EQ(calls[1], "Notify('hello', 0, 'dialog-information', 'Hello', 'From the tray', [], {}, 3000)");

  const auto property = [&](const char* name) {
    return panel.call(item, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                      g_variant_new("(ss)", "org.kde.StatusNotifierItem", name));
  };
  EXPECT_NE(property("ToolTip").find("'Hello in the tray'"), std::string::npos) << property("ToolTip");
  EXPECT_EQ(property("IconPixmap").rfind("(<[(16, 16, [byte 0xff, 0x20, 0xc0, 0x40,", 0), 0u) << property("IconPixmap");

  // The panel's activation is the double click that toggles the window.
  const auto activate = [&] {
    return panel.call(item, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate",
                      g_variant_new("(ii)", 0, 0));
  };
  EXPECT_EQ(activate(), "()");
  EXPECT_TRUE(eventually([&] { return !projector.x.viewable(projector.window); })) << projector.process.err();
  activate();
  EXPECT_TRUE(eventually([&] { return projector.x.viewable(projector.window); }));
  EXPECT_EQ(projector.close(), 0) << projector.process.err();
}

// The button's script throws the window to the right: the real window
// travels, tick by tick, and stops at the screen's edge, where onStop hears
// where it is.
TEST(PlumetDesktop, TheDesktopToyFliesTheWindowToTheEdge) {
  PLUMET_REQUIRE_DISPLAY();
  test::TempDir work;
  const fs::path built = packHelloWith({}, work.path(),
                                       {{"hello",
                                         "DesktopToy.onStop = function(left, top) {\n"
                                         "  Application.Appearance.caption = 'Stopped at ' + left + ',' + top;\n"
                                         "};\n"
                                         "DesktopToy.act(400, 0, 0, 0, 0);\n"}});
  ASSERT_FALSE(built.empty());
  ShownProjector projector(built, work.path());
  ASSERT_NE(projector.window, 0u) << projector.process.err();
  test::XClient& x = projector.x;
  const Window window = projector.window;
  ASSERT_TRUE(projector.showsStage());
  const platform::Rect start = projector.frame;
  x.click(start.left + 275, start.top + 290);
  std::vector<int> lefts;
  ASSERT_TRUE(eventually([&] {
    lefts.push_back(x.rootGeometry(window).left);
    return x.title(window).starts_with("Stopped at ");
  })) << x.title(window)
      << "; " << projector.process.err();
  const platform::Rect stopped = x.rootGeometry(window);
  EXPECT_EQ(stopped.right, x.screenSize().width);
  EXPECT_EQ(stopped.top, start.top);
  EXPECT_EQ(x.title(window), "Stopped at " + std::to_string(stopped.left) + "," + std::to_string(stopped.top));
  // Seen on its way, not only at its end.
  EXPECT_TRUE(std::ranges::any_of(lefts, [&](int left) { return left > start.left && left < stopped.left; }));
  EXPECT_EQ(projector.close(), 0) << projector.process.err();
}

// "Config..." from the context menu opens the five pages; the user looks
// through them, changes the width and confirms: the window takes it, and
// the next run finds it in the user's profile.
TEST(PlumetDesktop, TheConfigurationSheetEditsTheWindowAndIsKept) {
  PLUMET_REQUIRE_DISPLAY();
  test::TempDir work;
  const fs::path built =
      packHelloWith({{"rBtnClk", "$RBCONTEXTMENU"}, {"extendContextMenu", "$CMCONFIGURE"}}, work.path());
  ASSERT_FALSE(built.empty());
  const fs::path config = work / "config";
  test::RunningProcess projector(built, {}, work.path(), {"XDG_CONFIG_HOME=" + config.string()});
  test::XClient x;
  Window window = 0;
  ASSERT_TRUE(eventually([&] { return (window = x.findByTitle("Hello from Plumet")) != 0; })) << projector.err();
  const platform::Rect frame = x.rootGeometry(window);
  ASSERT_TRUE(eventually([&] { return x.pixel(frame.left + 10, frame.top + 10) == kStage; }));

  x.click(frame.left + 20, frame.top + 20, 3);
  ASSERT_TRUE(eventually([&] { return x.keyboardGrabbed(); })) << "the context menu shows";
  // Its last item.
  x.type(XK_Up);
  x.type(XK_Return);
  Window sheet = 0;
  ASSERT_TRUE(eventually([&] { return (sheet = x.findByTitle("Configuration")) != 0; })) << projector.err();
  const platform::Rect area = x.rootGeometry(sheet);
  const auto colourCount = [](std::vector<uint32_t> pixels) {
    std::sort(pixels.begin(), pixels.end());
    return std::unique(pixels.begin(), pixels.end()) - pixels.begin();
  };
  std::vector<std::vector<uint32_t>> pages;
  for (int page = 0; page < 5; ++page) {
    if (page > 0) x.type(XK_Next, {XK_Control_L});
    // A page has shown once it is drawn, differs from the one before and
    // stays.
    std::vector<uint32_t> shown, before;
    EXPECT_TRUE(eventually([&] {
      before = std::exchange(shown, x.pixels(area));
      return shown == before && colourCount(shown) > 8 && (pages.empty() || shown != pages.back());
    })) << "page "
        << page;
    EXPECT_EQ(std::find(pages.begin(), pages.end(), shown), pages.end()) << "page " << page << " is new";
    pages.push_back(std::move(shown));
  }

  // Back to Size and Position: its first control is the chosen size, the
  // width follows.
  for (int page = 4; page > 1; --page) x.type(XK_Prior, {XK_Control_L});
  x.type(XK_Tab);
  x.type(XK_Tab);
  for (const KeySym digit : {XK_3, XK_0, XK_0}) x.type(digit);
  // Still in the field: OK takes what it shows.
  x.type(XK_o, {XK_Alt_L});
  EXPECT_TRUE(eventually([&] { return x.findByTitle("Configuration") == 0; }));
  EXPECT_TRUE(eventually([&] { return x.rootGeometry(window).width() == 300; }))
      << x.rootGeometry(window).width() << " wide; " << projector.err();
  const auto stored =
      platform::ProfileStore(config / "plumet/Plumet Examples/Hello.ini").readBinary("Settings", "Options");
  ASSERT_TRUE(stored);
  EXPECT_EQ(package::readSettings(*stored).customWidth, 300);
  x.requestClose(window);
  EXPECT_EQ(projector.wait(std::chrono::seconds(30)), 0) << projector.err();

  test::RunningProcess again(built, {}, work.path(), {"XDG_CONFIG_HOME=" + config.string()});
  ASSERT_TRUE(eventually([&] { return (window = x.findByTitle("Hello from Plumet")) != 0; })) << again.err();
  EXPECT_EQ(x.rootGeometry(window).width(), 300);
  x.requestClose(window);
  EXPECT_EQ(again.wait(std::chrono::seconds(30)), 0) << again.err();
}

// The shared libraries `file` needs, as its dynamic section names them.
std::vector<std::string> neededLibraries(const fs::path& file) {
  test::TempDir scratch;
  const test::ProcessResult dynamic = test::runProcess("/usr/bin/readelf", {"-d", file.string()}, scratch.path());
  EXPECT_EQ(dynamic.exitCode, 0) << dynamic.err;
  std::vector<std::string> needed;
  std::istringstream lines(dynamic.out);
  for (std::string line; std::getline(lines, line);) {
    const size_t open = line.find("Shared library: [");
    if (open != std::string::npos) needed.push_back(line.substr(open + 17, line.find(']') - open - 17));
  }
  return needed;
}

// What every Linux system with GLib and GStreamer brings along.
const std::vector<std::string> kSystemLibraries = {
    "libgstreamer-1.0", "libgstvideo-1.0", "libgobject-2.0", "libglib-2.0", "libffi", "libxml2",   "libz.",
    "liblzma",          "libzstd",         "libbz2",         "libnettle",   "libacl", "libstdc++", "libm.",
    "libgcc_s",         "libc.",           "ld-linux"};
// What a desktop with GTK 3 and WebKitGTK adds.
const std::vector<std::string> kDesktopLibraries = {"libwebkit2gtk-4.1",
                                                    "libjavascriptcoregtk-4.1",
                                                    "libsoup-3.0",
                                                    "libgtk-3",
                                                    "libgdk-3",
                                                    "libgdk_pixbuf-2.0",
                                                    "libatk-1.0",
                                                    "libpango",
                                                    "libharfbuzz",
                                                    "libcairo",
                                                    "libgio-2.0",
                                                    "libgmodule-2.0",
                                                    "libX11",
                                                    "libXext",
                                                    "libXrandr"};

bool knownLibrary(const std::string& library, const std::vector<std::vector<std::string>>& lists) {
  return std::any_of(lists.begin(), lists.end(), [&](const std::vector<std::string>& list) {
    return std::any_of(list.begin(), list.end(), [&](const std::string& known) { return library.starts_with(known); });
  });
}

// What the runtime and its desktop module need from the system is what every
// desktop with GTK 3 and WebKitGTK already has; the rest is linked in. The
// runtime itself needs nothing of the desktop's: a headless start loads none.
TEST(PlumetDesktop, RuntimeNeedsOnlyWhatADesktopBrings) {
#ifndef PLUMET_STATIC_DEPS
  GTEST_SKIP() << "this build links its libraries shared (sanitizer builds do)";
#endif
  const struct {
    fs::path file;
    std::vector<std::vector<std::string>> allowed;
  } cases[] = {
      {kBin / "plumet", {kSystemLibraries}},
      {PLUMET_DESKTOP_MODULE, {kSystemLibraries, kDesktopLibraries}},
  };
  for (const auto& [file, allowed] : cases) {
    const std::vector<std::string> needed = neededLibraries(file);
    EXPECT_FALSE(needed.empty()) << file;
    for (const std::string& library : needed) EXPECT_TRUE(knownLibrary(library, allowed)) << file << ": " << library;
  }
}

// Started headless, or where no display is named, a projector loads none of
// the desktop's libraries, as the dynamic loader tells.
TEST(PlumetDesktop, AHeadlessStartLoadsNothingOfTheDesktop) {
#ifdef PLUMET_DESKTOP_LINKED_IN
  GTEST_SKIP() << "sanitizer builds link the desktop backend in";
#endif
  test::TempDir work;
  const fs::path built = pack(kHello, work.path());
  ASSERT_FALSE(built.empty());
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> environment;
  } starts[] = {
      {{"--headless", "--exit-after", "0"}, {"LD_DEBUG=files"}},
      {{"--exit-after", "0"}, {"LD_DEBUG=files", "DISPLAY="}},
  };
  for (const auto& [args, environment] : starts) {
    test::RunningProcess projector(built, args, work.path(), environment);
    ASSERT_TRUE(projector.started());
    EXPECT_EQ(projector.wait(std::chrono::seconds(60)), 0) << projector.err();
    const std::string loaded = projector.err();
    EXPECT_NE(loaded.find("libglib-2.0"), std::string::npos) << "the loader said nothing";
    for (const char* library : {"libgtk-3", "libwebkit2gtk-4.1", "libX11"})
      EXPECT_EQ(loaded.find(library), std::string::npos) << library;
  }
}

}  // namespace
}  // namespace plumet
