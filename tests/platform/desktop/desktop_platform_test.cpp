// Real windows under X11: what the model asks for is what another X client
// sees, and what a window manager does to a window reaches the model.
#include "platform/desktop/desktop_platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop/display.h"
#include "support/display.h"
#include "support/files.h"
#include "support/scoped.h"
#include "support/x11.h"

namespace plumet::platform::desktop {
namespace {

constexpr const char* kTitle = "Plumet desktop test";
constexpr uintptr_t kHeartbeat = 77;

class DesktopPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PLUMET_REQUIRE_DISPLAY();
    desktop = std::make_unique<DesktopPlatform>();
    ASSERT_TRUE(x.connected());
    desktop->registerWindowClass({"Test", [this](WindowHandle w, uint32_t m, uintptr_t wp, intptr_t lp) {
                                    messages.push_back(m);
                                    return desktop->defaultWindowProcedure(w, m, wp, lp);
                                  }});
  }

  void TearDown() override {
    desktop.reset();
    // Gone from the screen now, not at this process's next flush: a later
    // test's window must not lie under it.
    if (GdkDisplay* display = gdk_display_get_default()) gdk_display_sync(display);
  }

  WindowHandle create(uint32_t style, Rect frame) {
    WindowCreation creation{"Test", kTitle, style, 0, frame.left, frame.top, frame.width(), frame.height()};
    const WindowHandle window = desktop->createWindow(creation);
    // The loop wakes at least this often while a test waits for X.
    desktop->setTimer(window, kHeartbeat, 20);
    return window;
  }

  // Runs the loop until done, for at most five seconds.
  bool waitFor(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    return desktop->runUntil([&] { return done() || std::chrono::steady_clock::now() > deadline; }) && done();
  }

  Window shown() {
    Window found = 0;
    waitFor([&] { return (found = x.findByTitle(kTitle)) != 0; });
    return found;
  }

  test::XClient x;
  std::unique_ptr<DesktopPlatform> desktop;
  std::vector<uint32_t> messages;
};

TEST_F(DesktopPlatformTest, WindowAppearsWhereAndAsTheModelSays) {
  const WindowHandle window = create(ws::kCaption | ws::kSysMenu, {100, 120, 420, 360});
  // Without a window manager only the state a window is mapped with shows.
  desktop->setWindowPos(window, swp::kTopMost, 0, 0, 0, 0, swp::kNoMove | swp::kNoSize);
  desktop->showWindow(window, sw::kShow);
  const Window native = shown();
  ASSERT_NE(native, 0u);
  EXPECT_TRUE(waitFor([&] { return x.rootGeometry(native) == Rect{100, 120, 420, 360}; })) << "placed and sized";
  EXPECT_TRUE(x.fixedSize(native)) << "no sizing frame";
  EXPECT_TRUE(x.hasState(native, "_NET_WM_STATE_ABOVE")) << "top-most";

  desktop->setWindowText(window, "Renamed");
  EXPECT_TRUE(waitFor([&] { return x.title(native) == "Renamed"; }));
  desktop->setWindowPos(window, 0, 200, 100, 300, 200, swp::kNoZOrder);
  EXPECT_TRUE(waitFor([&] { return x.rootGeometry(native) == Rect{200, 100, 500, 300}; }));

  desktop->showWindow(window, sw::kHide);
  EXPECT_TRUE(waitFor([&] { return !x.viewable(native); }));
}

TEST_F(DesktopPlatformTest, MovesByOthersReachTheModel) {
  const WindowHandle window = create(ws::kOverlappedWindow, {50, 60, 350, 260});
  desktop->showWindow(window, sw::kShow);
  const Window native = shown();
  ASSERT_NE(native, 0u);
  ASSERT_TRUE(waitFor([&] { return x.rootGeometry(native) == Rect{50, 60, 350, 260}; }));
  EXPECT_FALSE(x.fixedSize(native)) << "a sizing frame";
  messages.clear();
  x.move(native, 80, 90);
  EXPECT_TRUE(waitFor([&] { return desktop->windowRect(window) == Rect{80, 90, 380, 290}; }));
  // Framed as a user's move, which ends once the reports pause.
  EXPECT_TRUE(waitFor([&] { return !messages.empty() && messages.back() == wm::kExitSizeMove; }));
  const auto enter = std::find(messages.begin(), messages.end(), wm::kEnterSizeMove);
  EXPECT_LT(enter, std::find(enter, messages.end(), wm::kMove));
  EXPECT_EQ(std::count(messages.begin(), messages.end(), wm::kExitSizeMove), 1);
}

TEST_F(DesktopPlatformTest, CloseButtonClosesThroughTheSystemCommand) {
  const WindowHandle window = create(ws::kOverlappedWindow, {50, 60, 350, 260});
  desktop->showWindow(window, sw::kShow);
  const Window native = shown();
  ASSERT_NE(native, 0u);
  messages.clear();
  x.requestClose(native);
  EXPECT_TRUE(waitFor([&] { return !desktop->isWindow(window); }));
  EXPECT_EQ(std::vector<uint32_t>(messages.begin(), messages.begin() + 2),
            (std::vector<uint32_t>{wm::kSysCommand, wm::kClose}));
  EXPECT_TRUE(waitFor([&] { return x.findByTitle(kTitle) == 0; }));
}

// While the player is waited for, the user's close request waits too, and
// is handled once the wait is over.
TEST_F(DesktopPlatformTest, EventsWaitWhileThePlayerIsWaitedFor) {
  const WindowHandle window = create(ws::kOverlappedWindow, {50, 60, 350, 260});
  desktop->showWindow(window, sw::kShow);
  const Window native = shown();
  ASSERT_NE(native, 0u);
  {
    const EventHold hold;
    x.requestClose(native);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (std::chrono::steady_clock::now() < until) g_main_context_iteration(nullptr, FALSE);
    EXPECT_TRUE(desktop->isWindow(window));
  }
  EXPECT_TRUE(waitFor([&] { return !desktop->isWindow(window); }));
}

TEST_F(DesktopPlatformTest, WindowRegionShapesTheWindow) {
  const WindowHandle window = create(ws::kPopup, {10, 10, 210, 110});
  desktop->setWindowRegion(window, Region{{{0, 0, 100, 100}}}, true);
  desktop->showWindow(window, sw::kShow);
  const Window native = shown();
  ASSERT_NE(native, 0u);
  EXPECT_TRUE(waitFor([&] { return x.shape(native) == std::vector<Rect>{{0, 0, 100, 100}}; }));
}

// A native widget shows where the model puts its child window, and a click
// on it passes the application's filter before the widget may see it.
TEST_F(DesktopPlatformTest, AttachedWidgetShowsAtItsChildAndTheFilterSeesItsInputFirst) {
  const WindowHandle window = create(ws::kPopup, {100, 100, 300, 250});
  const WindowHandle child =
      desktop->createWindow({"Test", "", ws::kChild | ws::kVisible, 0, 20, 30, 100, 80, window, 0, 1113});
  GtkWidget* area = gtk_drawing_area_new();
  g_signal_connect(area, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cairo, gpointer) {
                     cairo_set_source_rgb(cairo, 0x33 / 255.0, 0x66 / 255.0, 0xCC / 255.0);
                     cairo_paint(cairo);
                     return FALSE;
                   }),
                   nullptr);
  int widgetPresses = 0;
  desktop->attach(child, area);
  g_signal_connect(area, "button-press-event", G_CALLBACK(+[](GtkWidget*, GdkEvent* event, gpointer count) {
                     if (event->type == GDK_BUTTON_PRESS) ++*static_cast<int*>(count);
                     return TRUE;
                   }),
                   &widgetPresses);
  bool swallow = true;
  std::vector<uint32_t> filtered;
  desktop->setMessageFilter([&](const Message& message) {
    if (message.window == child && message.message == wm::kLButtonDown) filtered.push_back(message.message);
    return swallow && message.message == wm::kLButtonDown;
  });
  desktop->showWindow(window, sw::kShow);
  ASSERT_TRUE(waitFor([&] { return x.pixel(170, 170) == 0x3366CC; })) << std::hex << x.pixel(170, 170);
  EXPECT_EQ(x.pixel(110, 110) == 0x3366CC, false) << "only the child's area";

  x.click(170, 170);
  ASSERT_TRUE(waitFor([&] { return filtered.size() == 1; }));
  EXPECT_EQ(widgetPresses, 0) << "swallowed";
  swallow = false;
  x.click(170, 170);
  ASSERT_TRUE(waitFor([&] { return filtered.size() == 2 && widgetPresses == 1; }));
  EXPECT_NE(std::find(messages.begin(), messages.end(), wm::kLButtonUp), messages.end())
      << "the child's procedure had the click";
}

// The speaker mute goes through the sound server's own tool; without one
// the desktop has no mixer.
TEST_F(DesktopPlatformTest, SpeakerMuteGoesThroughTheSoundServer) {
  test::TempDir bin;
  const std::filesystem::path log = bin / "calls";
  test::writeFile(bin / "pactl", "#!/bin/sh\necho \"$*\" >> '" + log.string() +
                                     "'\n"
                                     "[ \"$1\" = get-sink-mute ] && echo 'Mute: no'\nexit 0\n");
  std::filesystem::permissions(bin / "pactl", std::filesystem::perms::owner_all);
  {
    test::ScopedEnv path{"PATH", bin.path().string()};
    EXPECT_EQ(desktop->speakerMuted(), false);
    EXPECT_TRUE(desktop->setSpeakerMuted(true));
    EXPECT_EQ(test::readText(log), "get-sink-mute @DEFAULT_SINK@\nset-sink-mute @DEFAULT_SINK@ 1\n");
  }
  test::ScopedEnv nowhere{"PATH", (bin / "missing").string()};
  EXPECT_EQ(desktop->speakerMuted(), std::nullopt);
  EXPECT_FALSE(desktop->setSpeakerMuted(false));
}

// Keys typed a moment after the desktop starts waiting for the user.
// Types the keys from the loop once what they are meant for is there (a
// fixed delay loses them on a loaded machine), or after ten seconds.
struct DelayedTyping {
  test::XClient* x;
  std::vector<KeySym> keys;
  std::function<bool()> ready;
  int polls = 0;
  int readyPolls = 0;  // a few in a row, so that it has settled (taken the focus)
  void start() {
    g_timeout_add(
        50,
        +[](gpointer data) {
          auto* typing = static_cast<DelayedTyping*>(data);
          typing->readyPolls = typing->ready() ? typing->readyPolls + 1 : 0;
          if (typing->readyPolls < 3 && ++typing->polls < 200) return gboolean{G_SOURCE_CONTINUE};
          for (KeySym key : typing->keys) typing->x->type(key);
          return gboolean{G_SOURCE_REMOVE};
        },
        this);
  }
};

// Message boxes answer with the button taken; a box with no obvious answer
// for closing it stays until a button is taken.
TEST_F(DesktopPlatformTest, MessageBoxAnswersLikeWindows) {
  struct Case {
    unsigned style;
    std::vector<KeySym> keys;
    int answer;
  };
  const std::vector<Case> cases = {
      {kMbOk | kMbIconInformation, {XK_Return}, kIdOk},
      {kMbOkCancel, {XK_Escape}, kIdCancel},
      {kMbYesNo | kMbIconQuestion, {XK_Escape, XK_Return}, kIdYes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    // The box takes the keyboard as it is shown.
    DelayedTyping typing{&x, c.keys, [&] { return x.findByTitle("Caption") != 0; }};
    typing.start();
    EXPECT_EQ(desktop->messageBox("Text", "Caption", c.style), c.answer);
  }
}

// A popup menu shows the model's items and answers what the user chose;
// the menu closes by itself when the user goes elsewhere.
TEST_F(DesktopPlatformTest, PopupMenuAnswersTheUsersChoice) {
  const WindowHandle window = create(ws::kPopup, {100, 100, 300, 250});
  desktop->showWindow(window, sw::kShow);
  ASSERT_NE(shown(), 0u);
  const MenuHandle menu = desktop->createPopupMenu();
  desktop->insertMenuItem(menu, -1, {mf::kString, 11, 0, "&First"});
  desktop->insertMenuItem(menu, -1, {mf::kSeparator, 0, 0, ""});
  desktop->insertMenuItem(menu, -1, {mf::kChecked, 12, 0, "Second"});
  struct Case {
    std::vector<KeySym> keys;
    uint32_t chosen;
  };
  for (const Case& c :
       {Case{{XK_Down, XK_Return}, 11}, Case{{XK_Down, XK_Down, XK_Return}, 12}, Case{{XK_Escape}, 0}}) {
    DelayedTyping typing{&x, c.keys, [&] { return x.keyboardGrabbed(); }};
    typing.start();
    EXPECT_EQ(desktop->trackPopupMenu(menu, tpm::kReturnCmd, {150, 150}, window), c.chosen);
  }
  ASSERT_EQ(desktop->menusShown().size(), 3u);
  EXPECT_EQ(desktop->menusShown()[1].chosen, 12u) << "recorded as on the headless desktop";
}

// A property sheet's controls take the keyboard as the user uses them: the
// hot-key field the next key with its modifiers, a spin button a number
// held to its range; each change reaches the sheet.
TEST_F(DesktopPlatformTest, PropertySheetControlsTakeTheUsersInput) {
  const WindowHandle window = create(ws::kPopup, {100, 100, 300, 250});
  desktop->showWindow(window, sw::kShow);
  ASSERT_NE(shown(), 0u);
  const auto control = [](std::string id, ControlKind kind) {
    SheetControl made;
    made.id = made.caption = std::move(id);
    made.kind = kind;
    return made;
  };
  SheetControl count = control("count", ControlKind::kSpin);
  count.value = 3;
  count.maximum = 10;
  PropertySheet sheet;
  sheet.title = "Sheet test";
  sheet.pages = {{"Page", {control("hotKey", ControlKind::kHotKey), count, control("check", ControlKind::kCheckBox)}}};
  std::vector<std::string> changes;
  sheet.changed = [&](PropertySheet&, std::string_view id) { changes.emplace_back(id); };
  std::thread user([] {
    test::XClient typist;
    for (int i = 0; i < 200 && !typist.findByTitle("Sheet test"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    typist.type(XK_Tab);
    typist.type(XK_k, {XK_Control_L, XK_Alt_L});
    typist.type(XK_Tab);
    typist.type(XK_4);
    typist.type(XK_2);
    typist.type(XK_Tab);
    typist.type(XK_space);
    typist.type(XK_o, {XK_Alt_L});
  });
  const bool confirmed = desktop->showPropertySheet(window, sheet);
  user.join();
  EXPECT_TRUE(confirmed);
  EXPECT_EQ(sheet.find("hotKey")->value, 'K' | int64_t{2 | 4} << 16);
  EXPECT_EQ(sheet.find("count")->value, 10);
  EXPECT_EQ(sheet.find("check")->value, 1);
  EXPECT_EQ(changes, (std::vector<std::string>{"hotKey", "count", "check"}));
}

}  // namespace
}  // namespace plumet::platform::desktop
