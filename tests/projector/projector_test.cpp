// The projector on the headless desktop: start-up and exit as the desktop
// and the player saw them, the main window's settings, its input filters,
// context menu and closing sequence.
#include "projector/projector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hostobjects/data_cipher.h"
#include "pack/project_loader.h"
#include "platform/headless/headless_platform.h"
#include "platform/headless/player_double.h"
#include "platform/region_data.h"
#include "projector/app_fixture.h"
#include "projector/main_frame.h"
#include "support/files.h"
#include "support/icon_bytes.h"
#include "support/movie_bytes.h"
#include "support/scoped.h"

namespace plumet::projector {
namespace {

using namespace platform;
using nlohmann::json;
using test::readText;
using test::writeFile;

using fixture::App;
using fixture::helloMovie;

// Google Test builds a new fixture object for each test, so each test starts from its own App.
// Tests that need other desktop options, or a clean project for each case, build their own App t
// instead of using the inherited members.
class ProjectorTest : public ::testing::Test, public App {};

TEST_F(ProjectorTest, StartsShowsTheMovieInItsWindowAndCleansUp) {
  // customWidth and customHeight set the outer frame. A 550 x 400 frame centred on the 1024 x 768
  // screen starts at (1024 - 550) / 2 = 237 and (768 - 400) / 2 = 184. Its client area is 544 x
  // 374 inside a 3-pixel border and a 20-pixel caption.
  project(
      "caption = Hello\nborderStyle = $BSSINGLE\nborderIcons = $BIMINIMIZE | $BISYSTEMMENU\n"
      "scaleMode = $SMSHOWALL\nwindowSize = $SSCUSTOMIZED\ncustomWidth = 550\ncustomHeight = 400\n"
      "pos = $ASSCREENCENTER\nbAutoPlay = true\n");
  script("initialize", "trace(\"initialized\"); true;");
  ASSERT_TRUE(start());
  // The run folder is read while the package is live, because the last check needs it again after
  // finish(), when it must be gone.
  const std::string runFolder = package->runFolder();
  EXPECT_TRUE(std::filesystem::exists(runFolder));
  EXPECT_EQ(finish(), 0);
  EXPECT_EQ(trace(), "initialized\r\n");

  const json window = windowReport(mainWindow);
  EXPECT_EQ(window["title"], "Hello");
  EXPECT_EQ(window["frame"], json({237, 184, 787, 584}));
  EXPECT_EQ(window["client"], json({240, 207, 784, 581}));
  // The visible bit is masked off, so only the border, caption and box styles that the settings
  // asked for are compared.
  EXPECT_EQ(window["style"].get<uint32_t>() & ~ws::kVisible, ws::kCaption | ws::kSysMenu | ws::kMinimizeBox);
  EXPECT_EQ(window["exStyle"], ws_ex::kAppWindow);
  EXPECT_TRUE(window["visible"]);
  EXPECT_NE(window["owner"], 0) << "owned by the hidden owner window";

  // The player double records its calls in order. Playback is switched on before the movie is set,
  // and the movie path points into the folder named runFolder() followed by _extra.
  const json operations = report["player"]["operations"];
  ASSERT_GE(operations.size(), 3u);
  EXPECT_EQ(operations[0], "put_Playing(true)");
  EXPECT_EQ(operations[1], "put_Movie(" + runFolder + "_extra/movie.swf)");
  EXPECT_EQ(operations[2], "put_ScaleMode(0)");
  EXPECT_EQ(report["player"]["width"], 550);
  EXPECT_EQ(report["player"]["height"], 400);
  EXPECT_FALSE(std::filesystem::exists(runFolder)) << "the run folder goes at exit";
}

// A window of known geometry: a 550 x 400 client area at 100, 100 with a
// 3-pixel border and a 20-pixel caption.
constexpr std::string_view kFixedWindow =
    "borderStyle = $BSSINGLE\nwindowSize = $SSCUSTOMIZED\ncustomWidth = 556\ncustomHeight = 426\n"
    "pos = 9\ncustomX = 100\ncustomY = 100\n";

// A window counts as closed once its handle no longer names a window on the desktop, while the
// Projector object itself still exists. The const_cast is there because mainFrame() is reached
// only through a non-const Projector.
bool closed(const HeadlessPlatform& desktop, const Projector& projector) {
  return !desktop.isWindow(const_cast<Projector&>(projector).mainFrame()->window());
}

TEST_F(ProjectorTest, StartUpFailuresSayWhatIsWrong) {
  // One start-up failure. damage changes the prepared project before start(), desktop holds the
  // options for the case's own App, message is the single message box text expected, and status is
  // the exit code.
  struct Case {
    std::string name;
    std::function<void(App&)> damage;
    HeadlessOptions desktop;
    std::string message;  // empty: ends without one
    int status;
  };
  const std::vector<Case> cases = {
      {"no player", {}, {.quiet = true, .playerAvailable = false}, "Failed to load the Adobe Flash Player!", 1},
      {"main movie gone",
       [](App& t) { t.beforeStart = [&t] { std::filesystem::remove(t.dir / "Application/movie.swf"); }; },
       {},
       "The main movie \"movie.swf\" is missing from the application",
       1},
      {"not a movie",
       [](App& t) { writeFile(t.dir / "Application/movie.swf", "GIF89a"); },
       {},
       "The main movie \"movie.swf\" is not a movie",
       1},
      {"damaged mask",
       [](App& t) {
         // damage runs after the loop's own project(""), so the settings that name the round mask
         // are written here.
         t.project("windowShape = round\n");
         // The mask file gets content that cannot be read as a mask, so start-up has to report it
         // as damaged.
         writeFile(t.dir / "masks/round.msk", "\x04\x00\x00\x00junk");
       },
       {},
       "The window mask \"round\" is damaged",
       1},
      {"Initialize says no", [](App& t) { t.script("initialize", "trace(\"ran\"); false;"); }, {}, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessOptions options = c.desktop;
    options.quiet = true;
    // Each case gets its own App, so a failed start leaves nothing behind for the next case. quiet
    // is set on top of whatever options the case supplies.
    App t(options);
    t.project("");
    // Every case traces from Initialize, which shows that Initialize ran before the failure was
    // found. The last case replaces this script with one that returns false.
    t.script("initialize", "trace(\"ran\");");
    if (c.damage) c.damage(t);
    // start() is false for every case, including the one where Initialize declines and no message
    // appears.
    EXPECT_FALSE(t.start());
    EXPECT_EQ(t.finish(), c.status);
    EXPECT_EQ(t.trace(), "ran\r\n") << "Initialize runs first";
    std::vector<std::string> texts;
    // The texts are gathered so that the number of boxes and their text are checked in one
    // comparison, against either no message or exactly one.
    for (const RecordedMessageBox& box : t.desktop.messageBoxes()) {
      texts.push_back(box.text);
      EXPECT_EQ(box.caption, "hello") << "the projector's name while the window has no title";
    }
    // An empty expected message means no box at all, not a box with empty text.
    EXPECT_EQ(texts, c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
    EXPECT_TRUE(t.desktop.topLevelWindows().empty());
  }
}

TEST_F(ProjectorTest, ScriptsEncryptWithTheProjectsDataKeys) {
  // The cipher key setting is 48 'a' characters. The check below rebuilds the key by filling every
  // byte with 0xAA, so the setting is read as hex digits.
  project("dataPassword = app secret\ndataCipherKey = " + std::string(48, 'a') + "\n");
  const std::string sealedPath = (dir / "secret.enc").string();
  // The script saves the variable secret into the file and encrypts it with the project's data
  // keys.
  script("initialize", "var secret = 'kept'; DataFile.saveAndEnc('" + sealedPath + "', 'secret');");
  ASSERT_TRUE(start());
  EXPECT_EQ(finish(), 0);
  package::DataCipherKey key;
  key.fill(0xAA);
  // Decrypting with a key built the same way from the password and key shows that the script used
  // the project's keys. The ASSERT that follows stops the test if nothing came back.
  const auto plain = hostobjects::openData(hostobjects::blowfishKey("app secret", key), test::readFile(sealedPath));
  ASSERT_TRUE(plain);
  // The decrypted text holds the saved variable's name, type and value as lines ending in CR LF.
  EXPECT_EQ(std::string(plain->begin(), plain->end()), "[secret]\r\ntype=string\r\nvalue=kept\r\n");
}

TEST_F(ProjectorTest, DamagedDataKeysStopTheStart) {
  project("");
  // A three-byte DK resource is added under the projector's resource type, and start-up must
  // refuse data keys of that shape.
  extraResources.push_back({std::string(package::kResourceTypePlumet), "DK", {1, 2, 3}});
  EXPECT_FALSE(start());
  EXPECT_EQ(finish(), 1);
  ASSERT_EQ(desktop.messageBoxes().size(), 1u);
  EXPECT_EQ(desktop.messageBoxes()[0].text, "Invalid application data");
  EXPECT_TRUE(desktop.topLevelWindows().empty());
}

TEST_F(ProjectorTest, WithoutAValidIdentityNoWindowIsShown) {
  project("");
  // The project is loaded and its ID resource removed, so the package is built here by hand rather
  // than through start().
  pack::LoadedProject loaded = pack::loadProject(dir.path());
  std::erase_if(loaded.resources, [](const package::Resource& r) { return r.name == "ID"; });
  package::ApplicationPackage bare(dir / "hello", package::ResourceDirectory::fromResources(loaded.resources), desktop);
  // Projector::run is called directly. It returns 1 and shows an error-icon message box before any
  // window exists.
  Projector projector(desktop, bare, {});
  EXPECT_EQ(projector.run(), 1);
  ASSERT_EQ(desktop.messageBoxes().size(), 1u);
  EXPECT_EQ(desktop.messageBoxes()[0].text, "Invalid application data");
  EXPECT_EQ(desktop.messageBoxes()[0].style, kMbIconError);
  EXPECT_TRUE(desktop.topLevelWindows().empty());
}

TEST_F(ProjectorTest, InstallerCallRunsOnlyItsScript) {
  project("");
  script("initialize", "trace(\"Initialize\");");
  script("afterinstall", "trace(\"after install\");");
  // The /AFTERINSTALL argument makes start() return false without a window. Only the afterinstall
  // script runs, the argument after it is ignored, and Initialize never traces.
  EXPECT_FALSE(start({"/AFTERINSTALL", "ignored"}));
  EXPECT_EQ(finish(), 0);
  EXPECT_EQ(trace(), "after install\r\n");
  EXPECT_TRUE(desktop.topLevelWindows().empty());
  // An empty runFolder() shows that nothing was extracted for this call.
  EXPECT_EQ(package->runFolder(), "") << "never created";
}

TEST_F(ProjectorTest, MovieCommandsReachTheScriptsAndQuitCloses) {
  project("");
  ASSERT_TRUE(start());
  // EMBER_EVAL here and Ember_Eval in later tests both evaluate their argument, so command names
  // match regardless of case.
  player().raiseFSCommand("EMBER_EVAL", "x = 1; trace(\"x is \" + x);");
  // No script named later exists in this project, so this queued run adds nothing to the trace.
  player().raiseFSCommand("Ember_AsynRun", "later");
  player().raiseFSCommand("quit", "");
  // quit only takes effect after the command returns; the window closes when desktop.run()
  // processes the loop.
  EXPECT_FALSE(closed(desktop, *projector)) << "quit waits for the command to return";
  EXPECT_EQ(desktop.run(), 0);
  EXPECT_TRUE(closed(desktop, *projector));
  EXPECT_EQ(finish(), 0);
  EXPECT_EQ(trace(), "x is 1\r\n");
}

TEST_F(ProjectorTest, QueuedScriptsRunWhenTheLoopIsIdle) {
  project("");
  script("later", "trace(\"later\");");
  ASSERT_TRUE(start());
  // Two requests queue two runs. Neither runs inside raiseFSCommand, so the trace is still empty
  // right after.
  player().raiseFSCommand("Ember_AsynRun", "later");
  player().raiseFSCommand("Ember_AsynRun", "later");
  EXPECT_EQ(trace(), "");
  // runUntil pumps the loop until both runs have traced, which shows that two queued requests for
  // the same script are not merged.
  EXPECT_TRUE(desktop.runUntil([this] { return trace() == "later\r\nlater\r\n"; })) << trace();
  finish();
}

// The script's own message pump meets the close request and returns false;
// the window closes once the script has ended.
TEST_F(ProjectorTest, CloseWhileAScriptRunsWaitsForIt) {
  project("");
  ASSERT_TRUE(start());
  // The close is posted before the script starts, so the script's processMsg() loop is what meets
  // it.
  desktop.postMessage(frame(), wm::kClose);
  // processMsg() returns false on the close, which ends the while loop; the script then traces and
  // returns.
  player().raiseFSCommand("Ember_Eval", "while (processMsg()) {} trace('returned');");
  EXPECT_EQ(trace(), "returned\r\n");
  // The window is still open because the close waits for the script to end. The next pump()
  // carries it out.
  EXPECT_FALSE(closed(desktop, *projector));
  pump();
  EXPECT_TRUE(closed(desktop, *projector));
  finish();
}

// A script's main window: its onQueryClose may keep the application open;
// after its onClose the application closes as it would without one.
TEST_F(ProjectorTest, TheMainWindowsScriptHandlersSeeItsClose) {
  project("");
  ASSERT_TRUE(start());
  // allow starts false, so onQueryClose refuses the first close and onClose is not called.
  player().raiseFSCommand("Ember_Eval",
                          "var allow = false; var w = getMainWnd();"
                          "w.onQueryClose = function() { trace('asked'); return allow; };"
                          "w.onClose = function() { trace('closing'); };");
  desktop.postMessage(frame(), wm::kClose);
  pump();
  EXPECT_FALSE(closed(desktop, *projector));
  // Setting allow to true lets the second close through. onQueryClose is asked again, and onClose
  // runs before the window goes.
  player().raiseFSCommand("Ember_Eval", "allow = true;");
  desktop.postMessage(frame(), wm::kClose);
  EXPECT_TRUE(desktop.runUntil([&] { return closed(desktop, *projector); }));
  // "asked" appears once for each close request, and "closing" only for the one that went through.
  EXPECT_EQ(trace(), "asked\r\nasked\r\nclosing\r\n");
  finish();
}

TEST_F(ProjectorTest, ExitKeysClose) {
  // settings holds extra project lines, keys the virtual keys pressed in order, and closes whether
  // the window must be gone afterwards.
  struct Case {
    std::string settings;
    std::vector<uint32_t> keys;
    bool closes;
  };
  // The third case leaves out ALT, so a partial hotkey must not close. The last case shows that
  // exitKeys = 0 stops Escape from closing.
  const std::vector<Case> cases = {
      {"exitKeys = $EKESC", {vk::kEscape}, true},
      {"exitKeys = $EKHOTKEY\nhotKey = CTRL+ALT+Q", {vk::kControl, vk::kMenu, 'Q'}, true},
      {"exitKeys = $EKHOTKEY\nhotKey = CTRL+ALT+Q", {vk::kControl, 'Q'}, false},
      {"exitKeys = 0", {vk::kEscape}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    App t;
    t.project(c.settings + "\n");
    ASSERT_TRUE(t.start());
    // Each keystroke is handled before the next, as a person types.
    for (uint32_t key : c.keys) {
      t.desktop.keyDown(key);
      t.pump();
    }
    // Keys are released in reverse order, the way a chord is let go.
    for (auto key = c.keys.rbegin(); key != c.keys.rend(); ++key) {
      t.desktop.keyUp(*key);
      t.pump();
    }
    // A final pump lets a posted close run before the check.
    t.pump();
    EXPECT_EQ(closed(t.desktop, *t.projector), c.closes);
    t.finish();
  }
}

TEST_F(ProjectorTest, LeftButtonDragsTheWindow) {
  // kFixedWindow puts the 556 x 426 frame at 100, 100. A drag of 30, 20 moves it to 130, 120
  // through 686, 546, with its size unchanged.
  project(std::string(kFixedWindow) + "lBtnClk = $LBDRAG\n");
  ASSERT_TRUE(start());
  desktop.mouseDown({300, 300});
  desktop.mouseMove({330, 320});
  desktop.mouseUp({330, 320});
  pump();
  EXPECT_EQ(desktop.windowRect(frame()), (Rect{130, 120, 686, 546}));
  // Capture must be released once the button is up, so later moves do not keep dragging.
  EXPECT_EQ(desktop.capture(), 0u);
  finish();
}

// Depth-first search through a shown menu and its submenus for the item with a given command id.
// Popup entries never match themselves, but their submenus are searched. Returns the first match
// in menu order, or nullptr when no item has that id.
const ShownMenuItem* findShownItem(const std::vector<ShownMenuItem>& items, uint32_t id) {
  for (const ShownMenuItem& item : items) {
    if (item.item.id == id && !(item.item.flags & mf::kPopup)) return &item;
    if (const ShownMenuItem* inner = findShownItem(item.submenu, id)) return inner;
  }
  return nullptr;
}

TEST_F(ProjectorTest, ContextMenuCommandsReachPlayerAndWindow) {
  // kFixedWindow puts the 550 x 400 client area at 103, 123, so the clicks at 300, 300 land inside
  // it.
  project(std::string(kFixedWindow) +
          "rBtnClk = $RBCONTEXTMENU\nextendContextMenu = $CMFLASHPLAY | $CMABOUT\nproductName = Hello\n");
  ASSERT_TRUE(start());
  // onContextMenu traces once per showing, and the final trace check counts these.
  player().raiseFSCommand("Ember_Eval", "function shown() { trace('menu'); } FlashPlayer.onContextMenu = shown;");
  // Choices are queued for the next two showings: the first picks the player's Loop item, the
  // second About.
  desktop.chooseMenuItems({player_command::kLoop, frame_command::kAbout});
  desktop.click({300, 300}, MouseButton::kRight);
  pump();
  desktop.click({300, 300}, MouseButton::kRight);
  pump();
  ASSERT_EQ(desktop.menusShown().size(), 2u);
  const ShownMenu& shown = desktop.menusShown()[0];
  EXPECT_EQ(shown.items.back().item.text, "About...");
  const auto playerMenu = std::find_if(shown.items.begin(), shown.items.end(),
                                       [](const ShownMenuItem& i) { return i.item.text == "Macromedia Flash Player"; });
  ASSERT_NE(playerMenu, shown.items.end());
  // Loop was checked when it was chosen, so choosing it turned looping off.
  EXPECT_EQ(player().operations().back(), "put_Loop(false)");
  // Each showing reflects the player's state at that moment.
  const auto state = [&](size_t showing, uint32_t id) {
    const ShownMenuItem* item = findShownItem(desktop.menusShown()[showing].items, id);
    return item ? item->item.flags & (mf::kChecked | mf::kGrayed) : ~0u;
  };
  // Loop is checked in the first showing and clear in the second, after the first choice turned it
  // off.
  EXPECT_EQ(state(0, player_command::kLoop), mf::kChecked);
  EXPECT_EQ(state(1, player_command::kLoop), 0u);
  EXPECT_EQ(state(0, player_command::kZoomOut), mf::kGrayed) << "nothing to zoom out of";
  EXPECT_EQ(state(0, player_command::kQualityHigh), mf::kChecked);
  EXPECT_EQ(state(0, player_command::kQualityLow), 0u);
  EXPECT_EQ(state(0, player_command::kShowAll), mf::kChecked);
  ASSERT_EQ(desktop.messageBoxes().size(), 1u);
  // The About box shows the productName setting as its text.
  EXPECT_EQ(desktop.messageBoxes()[0].text, "Hello");
  EXPECT_EQ(trace(), "menu\r\nmenu\r\n");
  finish();
}

// An ignored right button shows no menu; the player sees a left click in
// its place so that a press it captured on is paired.
TEST_F(ProjectorTest, IgnoredRightButtonShowsNoMenu) {
  project(std::string(kFixedWindow) + "rBtnClk = $RBIGNORE\nextendContextMenu = $CMABOUT\n");
  ASSERT_TRUE(start());
  // A wrapper window procedure records every button message from left-down to right-up that
  // reaches the player's window. It then hands the message to the previous procedure, or to the
  // default one if there was none.
  std::vector<uint32_t> seen;
  WindowProcedure original;
  // original is captured by reference and assigned from setWindowProcedure's return, so the
  // wrapper can forward once it is installed.
  original = desktop.setWindowProcedure(player().window(), [&](WindowHandle w, uint32_t m, uintptr_t wp, intptr_t lp) {
    if (m >= wm::kLButtonDown && m <= wm::kRButtonUp) seen.push_back(m);
    return original ? original(w, m, wp, lp) : desktop.defaultWindowProcedure(w, m, wp, lp);
  });
  desktop.click({300, 300}, MouseButton::kRight);
  pump();
  EXPECT_TRUE(desktop.menusShown().empty());
  // The right click reaches the player as a left down and up pair, with no right-button message at
  // all.
  EXPECT_EQ(seen, (std::vector<uint32_t>{wm::kLButtonDown, wm::kLButtonUp}));
  finish();
}

// Collects item captions in menu order. Entries with no caption come out as empty strings, as in
// the tray menu's expected list.
std::vector<std::string> itemTexts(const std::vector<ShownMenuItem>& items) {
  std::vector<std::string> texts;
  for (const ShownMenuItem& shown : items) texts.push_back(shown.item.text);
  return texts;
}

// The host's own handling: a double click and the tray menu's first item
// toggle the window, whose state that item names; "&Close" closes.
TEST_F(ProjectorTest, TheTrayIconTogglesTheWindowAndOffersItsMenu) {
  // The tray icon's tip comes from the caption setting.
  project("caption = Tray Test\nbShowInSystemTray = true\nextendContextMenu = $CMFLASHPLAY | $CMHELP | $CMABOUT\n");
  ASSERT_TRUE(start());
  ASSERT_EQ(desktop.trayIcons().size(), 1u);
  EXPECT_EQ(desktop.trayIcons()[0].id, 128u);
  EXPECT_EQ(desktop.trayIcons()[0].tip, "Tray Test");
  // trayMenu queues one choice, opens the tray menu with a right-button-up on icon 128, pumps, and
  // returns the items of the last menu shown.
  const auto trayMenu = [&](uint32_t choice) {
    desktop.chooseMenuItems({choice});
    EXPECT_TRUE(desktop.clickTrayIcon(frame(), 128, wm::kRButtonUp));
    pump();
    return desktop.menusShown().back().items;
  };

  // Choosing the toggle item hides the window. The item read "Hide" because the window was visible
  // when the menu opened.
  const std::vector<ShownMenuItem> items = trayMenu(frame_command::kToggleWindow);
  EXPECT_EQ(itemTexts(items), (std::vector<std::string>{"Hide Tray Test", "", "Macromedia Flash Player", "Help", "",
                                                        "About...", "", "&Close"}));
  EXPECT_TRUE(items[0].item.flags & mf::kDefault);
  EXPECT_FALSE(desktop.isVisible(frame()));

  // Choice 0 picks nothing, so this showing only reads the first item, which now offers to show
  // the hidden window.
  EXPECT_EQ(trayMenu(0)[0].item.text, "Show Tray Test");
  // A double click on the icon shows the hidden window, restores it rather than minimizing it, and
  // activates it.
  desktop.clickTrayIcon(frame(), 128, wm::kLButtonDblClk);
  pump();
  EXPECT_TRUE(desktop.isVisible(frame()));
  EXPECT_FALSE(desktop.isIconic(frame())) << "shown, not minimized";
  EXPECT_EQ(desktop.activeWindow(), frame());

  // Minimizing first shows that a single button-down on the icon is ignored.
  desktop.showWindow(frame(), sw::kMinimize);
  desktop.clickTrayIcon(frame(), 128, wm::kLButtonDown);
  pump();
  EXPECT_TRUE(desktop.isIconic(frame())) << "a single click does nothing";
  // For a minimized window the item reads Restore, and choosing it restores the window.
  EXPECT_EQ(trayMenu(frame_command::kToggleWindow)[0].item.text, "Restore Tray Test");
  EXPECT_FALSE(desktop.isIconic(frame()));

  // Choosing &Close closes the window and removes the tray icon as part of the closing sequence.
  trayMenu(frame_command::kCloseWindow);
  EXPECT_TRUE(closed(desktop, *projector));
  EXPECT_TRUE(desktop.trayIcons().empty());
  finish();
}

// A script's menu bar, its accelerator and a popup it shows: the class's
// handlers hear the item names and set the items' states.
TEST_F(ProjectorTest, ScriptMenusHearTheirCommandsAndUpdateTheirItems) {
  project("caption = Menus\n");
  // The bar's File popup holds open and autosave. onCommand traces the item name and whether this
  // is the Menu class itself. onUpdateItem checks and renames autosave and disables every other
  // item.
  script("initialize",
         "var bar = new Menu(); bar.createMenu(); var file = new Menu(); file.createPopupMenu();"
         "file.appendItem('open', '&Open\\tCtrl+O'); file.appendItem('autosave', 'Auto save');"
         "bar.appendItem(file, '&File'); bar.setMenu(); bar.enableAccel = true;"
         "Menu.onCommand = function(name) { trace('command ' + name + ' ' + (this === Menu)); };"
         "Menu.onUpdateItem = function(name, state) {"
         "  if (name == 'autosave') { state.check = true; state.caption = 'Auto save (on)'; }"
         "  else state.enable = false; };"
         "true;");
  // The popup script shows the File submenu and traces its choice, or "nothing" when show()
  // returns null.
  script("popup", "var chosen = bar.getSubMenu(0).show(); trace('chose ' + (chosen === null ? 'nothing' : chosen));");
  ASSERT_TRUE(start());
  const MenuHandle bar = desktop.windowMenu(frame());
  ASSERT_NE(bar, 0u);
  const MenuHandle file = desktop.menuItem(bar, 0, mf::kByPosition)->submenu;
  // open's command id is read from the bar so the test can send it as a click on the item would.
  const uint32_t open = desktop.menuItem(file, 0, mf::kByPosition)->id;

  // Sending the command id directly gives the first "command open true"; the Ctrl+O keystrokes
  // below give the second through the accelerator.
  desktop.sendMessage(frame(), wm::kCommand, open);
  // Each keystroke is handled before the next, as a person types.
  for (const auto& press : {std::pair{vk::kControl, true}, {'O', true}, {'O', false}, {vk::kControl, false}}) {
    press.second ? desktop.keyDown(press.first) : desktop.keyUp(press.first);
    pump();
  }
  // Choice 0 dismisses the popup, so show() returns null.
  desktop.chooseMenuItems({0});
  projector->runScript("popup");
  ASSERT_FALSE(desktop.menusShown().empty());
  const std::vector<ShownMenuItem>& shown = desktop.menusShown().back().items;
  EXPECT_EQ(itemTexts(shown), (std::vector<std::string>{"&Open\tCtrl+O", "Auto save (on)"}));
  // Open is grayed and autosave is checked and renamed, so the update handler ran before the popup
  // was shown.
  EXPECT_TRUE(shown[0].item.flags & mf::kGrayed);
  EXPECT_TRUE(shown[1].item.flags & mf::kChecked);
  EXPECT_EQ(trace(), "command open true\r\ncommand open true\r\nchose nothing\r\n");
  finish();
}

// A menu described in the project, packed and loaded by a script.
TEST_F(ProjectorTest, AProjectsMenuLoadsAsItsDescriptionSays) {
  project("caption = Menus\n");
  // The description gives a File popup with a default Open item that has an icon, a separator, and
  // a nested Recent popup with a checked item. It is followed by a grayed Help item on the bar
  // itself.
  writeFile(dir / "menus/main.menu",
            "# the menu bar\n"
            "popup \"&File\"\n"
            "  item open \"&Open...\\tCtrl+O\" default icon=\"open.ico\"\n"
            "  separator\n"
            "  popup \"Recent\"\n"
            "    item recent1 \"First\" checked\n"
            "  end\n"
            "end\n"
            "item help \"Help\" grayed\n");
  writeFile(dir / "open.ico", test::iconFile(16, 0xFF0000FF));  // beside the program file
  // The name passed to load differs in case from the file main.menu, yet it loads. load and
  // setMenu both succeeding traces true.
  script("initialize", "var bar = new Menu(); trace(bar.load('Main') && bar.setMenu()); true;");
  ASSERT_TRUE(start());
  EXPECT_EQ(trace(), "true\r\n");
  const MenuHandle bar = desktop.windowMenu(frame());
  ASSERT_NE(bar, 0u);
  // The bar has two entries, File and Help, because the comment line in the description adds
  // nothing.
  ASSERT_EQ(desktop.menuItemCount(bar), 2);
  const MenuItem file = *desktop.menuItem(bar, 0, mf::kByPosition);
  EXPECT_EQ(file.text, "&File");
  ASSERT_TRUE(file.flags & mf::kPopup);
  EXPECT_EQ(desktop.menuItem(file.submenu, 0, mf::kByPosition)->text, "&Open...\tCtrl+O");
  EXPECT_TRUE(desktop.menuItem(file.submenu, 0, mf::kByPosition)->flags & mf::kDefault);
  // The icon is loaded at 16 pixels from the file beside the program.
  EXPECT_EQ(desktop.imageName(desktop.menuItem(file.submenu, 0, mf::kByPosition)->icon),
            "icon file " + (dir / "open.ico").string() + " 16");
  EXPECT_TRUE(desktop.menuItem(file.submenu, 1, mf::kByPosition)->flags & mf::kSeparator);
  // Position 2 is Recent, after Open and the separator.
  const MenuHandle recent = desktop.menuItem(file.submenu, 2, mf::kByPosition)->submenu;
  EXPECT_TRUE(desktop.menuItem(recent, 0, mf::kByPosition)->flags & mf::kChecked);
  EXPECT_TRUE(desktop.menuItem(bar, 1, mf::kByPosition)->flags & mf::kGrayed);
  // The bar takes its height from the client area, which the player fills.
  const Rect client = desktop.clientRect(frame());
  // adjustWindowRect gives the frame the client area would need without a menu. The real frame's
  // extra height is exactly the bar's.
  const Rect bare = desktop.adjustWindowRect(client, desktop.style(frame()), desktop.exStyle(frame()));
  EXPECT_EQ(desktop.windowRect(frame()).height() - bare.height(), headless::kMenuBarHeight);
  // The player window still matches the client area, which the bar does not cover.
  EXPECT_EQ(desktop.windowRect(player().window()).size(), client.size());
  finish();
}

// A script's own icon, without the host's: start-up leaves it shown.
TEST_F(ProjectorTest, ScriptsTakeTheTrayIconsMouseOverFromTheHost) {
  project("caption = Tray Test\n");
  // tray.ico sits in the Application folder, where the script reaches it through
  // getAdditionalFile.
  writeFile(dir / "Application/tray.ico", test::iconFile(16, 0xFF00FF00));
  script("initialize",
         "_Tray_.icon = getAdditionalFile('tray.ico'); _Tray_.tip = 'Tray Test'; _Tray_.add();"
         "_Tray_.useDefaultHandler = false;"
         "_Tray_.onLDblClicked = function() { trace('double click on ' + this.tip); }; true;");
  ASSERT_TRUE(start());
  ASSERT_EQ(desktop.trayIcons().size(), 1u);
  // Both messages go to icon 128 before a single pump.
  for (uint32_t message : {wm::kLButtonDblClk, wm::kRButtonUp}) desktop.clickTrayIcon(frame(), 128, message);
  pump();
  // The window stays visible and no menu appears, so the host handled neither message; only the
  // script's double-click handler ran.
  EXPECT_TRUE(desktop.isVisible(frame()));
  EXPECT_TRUE(desktop.menusShown().empty());
  EXPECT_EQ(trace(), "double click on Tray Test\r\n");
  finish();
}

// The player draws itself over black and over white; where the two agree
// the window is opaque, elsewhere see-through.
// Without layering, the window is cut to what the movie draws, and is whole
// again once it is no longer transparent.
TEST_F(ProjectorTest, ARegionTransparentWindowIsWholeAgainAfterwards) {
  project("windowShape = $WSTRANSPARENT\n");
  script("rectangle", "Application.Appearance.windowShape = $WSRECTANGLE;");
  ASSERT_TRUE(start());
  // The first pump lets the window draw, which is when the transparent window gets its region.
  pump();
  EXPECT_TRUE(desktop.windowRegion(frame()));
  // The rectangle script sets the shape back to rectangle, and the region is gone after the next
  // pump.
  projector->runScript("rectangle");
  pump();
  EXPECT_FALSE(desktop.windowRegion(frame()));
  finish();
}

TEST_F(ProjectorTest, TransparentWindowIsLayeredWhereTheDesktopCan) {
  // This App's desktop offers layered windows, unlike the fixture's own.
  App t({.quiet = true, .layeredWindows = true});
  // Client 550 x 500: the shown-in-full stage leaves 50-pixel bands.
  t.project(
      "borderStyle = $BSSINGLE\nwindowSize = $SSCUSTOMIZED\ncustomWidth = 556\ncustomHeight = 526\n"
      "scaleMode = $SMSHOWALL\nwindowShape = $WSTRANSPARENT\n");
  // With a 3-pixel border and a 20-pixel caption, 556 - 6 = 550 and 526 - 26 = 500. The 100 pixels
  // the stage leaves are split into a 50-pixel band above it and another below.
  ASSERT_TRUE(t.start());
  // Windowless before the movie loads: a player may read it only then.
  const std::vector<std::string>& operations = t.desktop.player()->operations();
  // windowless(true) must come earlier in the recorded operations than the first put_Movie call.
  const auto windowless = std::find(operations.begin(), operations.end(), "windowless(true)");
  EXPECT_LT(windowless - operations.begin(),
            std::find_if(operations.begin(), operations.end(), [](const std::string& operation) {
              return operation.starts_with("put_Movie(");
            }) - operations.begin());
  EXPECT_TRUE(t.desktop.exStyle(t.frame()) & ws_ex::kLayered);
  EXPECT_FALSE(t.desktop.windowRegion(t.frame())) << "layering needs no shape";
  const std::optional<Bitmap> image = t.desktop.layeredImage(t.frame());
  ASSERT_TRUE(image);
  // The image covers the whole 550 x 500 client area, bands included.
  EXPECT_EQ((Size{image->width, image->height}), (Size{550, 500}));
  // 10, 10 lies in the top band, so its alpha byte is zero. 10, 60 lies 10 pixels into the stage.
  EXPECT_EQ(image->at(10, 10) >> 24, 0u) << "the band is see-through";
  EXPECT_EQ(image->at(10, 60), 0xFF224488u) << "the stage is opaque";
  // The window became its image over the former client area, and stays so
  // when drawn again.
  const Rect layeredFrame{3, 23, 553, 523};
  // layeredFrame is the former client area: a frame at 0, 0 with a 3-pixel border and a 20-pixel
  // caption puts it at 3, 23, and 550 x 500 from there ends at 553, 523.
  EXPECT_EQ(t.desktop.windowRect(t.frame()), layeredFrame);
  // A size message must leave the layered window's rectangle as it is.
  t.desktop.sendMessage(t.frame(), wm::kSize, size_type::kRestored, makeLParam(544, 474));
  EXPECT_EQ(t.desktop.windowRect(t.frame()), layeredFrame);
  // A drawing the player could not make leaves the last image, not a
  // window that is see-through all over.
  t.desktop.player()->setDrawingFails(true);
  t.desktop.invalidate(t.frame());
  t.pump();
  // Comparing pixels shows that the failed drawing left the previous image in place.
  EXPECT_EQ(t.desktop.layeredImage(t.frame())->pixels, image->pixels);
  t.desktop.player()->setDrawingFails(false);

  // kTransparency with 0 turns transparency off. The frame returns to its full 556 x 526 at 0, 0
  // and loses the layered style.
  t.desktop.sendMessage(t.frame(), frame_message::kTransparency, 0);
  EXPECT_EQ(t.desktop.windowRect(t.frame()), (Rect{0, 0, 556, 526}));
  EXPECT_FALSE(t.desktop.exStyle(t.frame()) & ws_ex::kLayered);
  t.finish();
}

// The desktop toy's sprite: a layered window shows the clip's bounds, asked
// of the movie at each drawing, and nothing around them.
TEST_F(ProjectorTest, ALayeredWindowShowsOnlyTheSprite) {
  App t({.quiet = true, .layeredWindows = true});
  // Client 550 x 500: the stage is shown in full 50 pixels down.
  t.project(
      "borderStyle = $BSSINGLE\nwindowSize = $SSCUSTOMIZED\ncustomWidth = 556\ncustomHeight = 526\n"
      "scaleMode = $SMSHOWALL\nwindowShape = $WSTRANSPARENT\n");
  // spriteBounds names the clip whose bounds are read, and spriteInfoFrame names the label the
  // movie is called at before each reading.
  t.script("initialize", "DesktopToy.spriteBounds = '_root.ball'; DesktopToy.spriteInfoFrame = 'measure'; true;");
  ASSERT_TRUE(t.start());
  ASSERT_TRUE(t.desktop.layeredImage(t.frame()));
  EXPECT_EQ(t.desktop.layeredImage(t.frame())->at(10, 60), 0xFF224488u)
      << "a sprite the player cannot measure hides nothing";
  // Until bounds are set the player cannot measure the sprite, which is why the stage was still
  // shown in full above.
  PlayerDouble& player = *t.desktop.player();
  // 100.5,50 .. 200,150 on the stage: 100,100 .. 200,200 in the window.
  for (const auto& [edge, value] :
       {std::pair{"xMin", "100.5"}, std::pair{"yMin", "50"}, std::pair{"xMax", "200"}, std::pair{"yMax", "150"}}) {
    // Each edge is set as a movie variable under _root.ball, where the drawing reads it.
    player.setMovieVariable(std::string("_root.ball.") + edge, value);
  }
  t.desktop.invalidate(t.frame());
  t.pump();
  const std::vector<std::string>& operations = player.operations();
  // The drawing called the measure label on _root, which the double records as TCallLabel.
  EXPECT_NE(std::find(operations.begin(), operations.end(), "TCallLabel(_root, measure)"), operations.end());
  const std::optional<Bitmap> image = t.desktop.layeredImage(t.frame());
  ASSERT_TRUE(image);
  EXPECT_EQ((Size{image->width, image->height}), (Size{550, 500}));
  // 100, 100 and 199, 199 are inside and opaque. 150, 99, 99, 150, 200, 150 and 150, 200 are each
  // one pixel outside an edge and clear. xMin 100.5 still covers column 100, and stage y 50 to 150
  // moves 50 pixels down to 100 to 200.
  const struct {
    Point at;
    uint32_t pixel;
  } cases[] = {
      {{100, 100}, 0xFF224488}, {{199, 199}, 0xFF224488}, {{150, 99}, 0},
      {{99, 150}, 0},           {{200, 150}, 0},          {{150, 200}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(image->at(c.at.x, c.at.y), c.pixel) << c.at.x << "," << c.at.y;
  t.finish();
}

// Setting the region it just drew must not ask for another drawing.
TEST_F(ProjectorTest, ATransparentWindowIsDrawnOncePerInvalidation) {
  project(std::string(kFixedWindow) + "windowShape = $WSTRANSPARENT\n");
  ASSERT_TRUE(start());
  int paints = 0;
  // Passing nullptr takes out the frame's procedure and returns it, so the wrapper below can count
  // paints and still call the real drawing.
  WindowProcedure drawing = desktop.setWindowProcedure(frame(), nullptr);
  desktop.setWindowProcedure(frame(), [&](WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (message == wm::kPaint && ++paints > 10) return intptr_t{0};  // endless: stop drawing to get out
    return drawing(window, message, wParam, lParam);
  });
  desktop.invalidate(frame());
  pump();
  // Exactly one paint for one invalidation shows that setting the region did not invalidate the
  // window again.
  EXPECT_EQ(paints, 1);
  ASSERT_TRUE(desktop.windowRegion(frame()));
  // The real procedure is put back before finish, so the closing sequence runs without the
  // wrapper.
  desktop.setWindowProcedure(frame(), drawing);
  finish();
}

// Application.onGetMovie may name another movie; onMovieLoaded hears which.
TEST_F(ProjectorTest, ScriptsMayChooseTheMainMovie) {
  // handler is the body of onGetMovie, and played is the movie expected. A named movie with true
  // is taken; true alone keeps movie.swf; false ignores the value; a non-string value is ignored.
  const struct {
    const char* handler;
    const char* played;
  } cases[] = {
      {"o.value = getAdditionalFile('other.swf'); return true;", "other.swf"},
      {"return true;", "movie.swf"},
      {"o.value = getAdditionalFile('other.swf'); return false;", "movie.swf"},
      {"o.value = 12; return true;", "movie.swf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.handler);
    App t;
    // other.swf is a real movie, so choosing it can succeed.
    writeFile(t.dir / "Application/other.swf", helloMovie());
    t.project("");
    // onMovieLoaded traces only the file name after the last slash, so the check does not depend
    // on the run folder.
    t.script("Initialize", std::string("Application.onGetMovie = function(o) { ") + c.handler +
                               " };\n"
                               "Application.onMovieLoaded = function(path) {\n"
                               "  trace('loaded ' + path.substring(path.lastIndexOf('/') + 1)); };\n");
    ASSERT_TRUE(t.start());
    EXPECT_TRUE(t.player().movie().ends_with(c.played)) << t.player().movie();
    EXPECT_EQ(t.trace(), std::string("loaded ") + c.played + "\r\n");
    t.finish();
  }
}

// Intervals tick through the message loop with the arguments they were set
// with; one may clear itself from its own callback.
TEST_F(ProjectorTest, ScriptIntervalsTickUntilCleared) {
  project("");
  // tick runs every 100 ms and clears itself on its third call. o.bump runs every 50 ms with 2 as
  // its argument. A non-function and a non-numeric interval must each be refused with 0, and
  // clearing an unknown id must do nothing.
  script("Initialize",
         "n = 0;\n"
         "function tick(label) { n++; trace(label + n); if (n == 3) Application.clearInterval(id); }\n"
         "id = Application.setInterval(tick, 100, 'tick ');\n"
         "o = new Object(); o.count = 0; o.bump = function(by) { this.count += by; };\n"
         "Application.setInterval(o, 'bump', 50, 2);\n"
         "trace('refused ' + Application.setInterval('x', 100) + ' ' + Application.setInterval(o, 'bump', 'x'));\n"
         "Application.clearInterval(12345);\n");
  ASSERT_TRUE(start());
  EXPECT_TRUE(desktop.runUntil([this] { return trace().find("tick 3") != std::string::npos; })) << trace();
  // Advancing the clock by 1000 ms lets bump's interval fire many more times, while the cleared
  // tick adds nothing.
  desktop.advanceClock(1000);
  pump();
  // count >= 12 needs at least six bump calls of 2 each.
  player().raiseFSCommand("Ember_Eval", "trace('bumped ' + (o.count >= 12))");
  // The refusals come first because Initialize traces before any interval fires, and no "tick 4"
  // appears after the extra second.
  EXPECT_EQ(trace(), "refused 0 0\r\ntick 1\r\ntick 2\r\ntick 3\r\nbumped true\r\n");
  finish();
}

// Scripts change the live settings, and the window follows at once.
TEST_F(ProjectorTest, SettingsObjectsChangeTheWindow) {
  project(std::string(kFixedWindow) + "scaleMode = $SMSHOWALL\n");
  ASSERT_TRUE(start());
  const auto eval = [&](const std::string& source) { player().raiseFSCommand("Ember_Eval", source); };
  // Each eval runs synchronously inside raiseFSCommand, so the window is checked right after it.
  eval("Application.Appearance.caption = 'Renamed'");
  EXPECT_EQ(desktop.windowText(frame()), "Renamed");
  // setCustomSizeAndPos takes the frame's x, y, width and height: 40 + 306 = 346 and 50 + 226 =
  // 276.
  eval("_SizeAndPos_.setCustomSizeAndPos(40, 50, 306, 226)");
  EXPECT_EQ(desktop.windowRect(frame()), (Rect{40, 50, 346, 276}));
  eval("_Behaviour_.bAlwaysOnTop = true");
  EXPECT_TRUE(desktop.exStyle(frame()) & ws_ex::kTopMost);
  eval("_Appearance_.windowShape = $WSTRANSPARENT");
  EXPECT_TRUE(desktop.windowRegion(frame()));
  eval("_Appearance_.scaleMode = $SMNOBORDER");
  EXPECT_EQ(player().scaleMode(), player_scale::kNoBorder);
  eval("_Appearance_.borderStyle = $BSNONE");
  // $BSNONE leaves a popup window with no frame.
  EXPECT_TRUE(desktop.style(frame()) & ws::kPopup);
  const std::filesystem::path icon = dir / "small.ico";
  test::writeFile(icon, std::string("\0\0\1\0", 4));
  // The icon setting points at the small file written just above, and the desktop records it as a
  // 16-pixel icon.
  eval("_Appearance_.icon = '" + icon.string() + "'");
  EXPECT_EQ(desktop.iconOf(frame()), "icon file " + icon.string() + " 16");
  finish();
}

TEST_F(ProjectorTest, ApplicationMembersActOnTheWindowAndThePlayer) {
  project(std::string(kFixedWindow) + "scaleMode = $SMSHOWALL\n");
  ASSERT_TRUE(start());
  const auto eval = [&](const std::string& source) { player().raiseFSCommand("Ember_Eval", source); };
  eval(
      "Application.captureMouse = true; Application.setFocus = true;"
      "trace(Application.captureMouse + ' ' + Application.setFocus)");
  EXPECT_EQ(desktop.capture(), player().window());
  EXPECT_EQ(desktop.focus(), player().window());
  // Sending message 0x87D1 to the frame with $SMNOBORDER as its last argument ends with the player
  // in no-border mode. The call's result, 0, is traced.
  eval("trace(Application.sendMessage(" + std::to_string(frame()) + ", 0x87D1, 0, $SMNOBORDER))");
  EXPECT_EQ(player().scaleMode(), player_scale::kNoBorder);
  eval("setWindowless(true)");
  EXPECT_FALSE(desktop.windowRegion(frame())) << "posted, applied by the loop";
  pump();
  EXPECT_TRUE(desktop.windowRegion(frame()));
  EXPECT_EQ(trace(), "true true\r\n0\r\n");
  finish();
}

// A script's cursor shows over the player, from a file or the archive;
// null gives the player its own back.
TEST_F(ProjectorTest, ScriptsChooseTheCursorOverThePlayer) {
  // hand.cur sits in the Application folder, so it is found among the extracted files under
  // runFolder() followed by _extra.
  test::writeFile(dir / "Application/hand.cur", "cursor");
  project(std::string(kFixedWindow));
  ASSERT_TRUE(start());
  const auto eval = [&](const std::string& source) { player().raiseFSCommand("Ember_Eval", source); };
  const platform::Point overPlayer = desktop.clientToScreen(player().window(), {20, 20});
  desktop.mouseMove(overPlayer);
  // own records the player's cursor so the null case can be compared against it.
  const std::string own = desktop.shownCursor();
  eval("Application.cursor = 'hand.cur'");
  EXPECT_EQ(desktop.shownCursor(), "cursor file " + package->runFolder() + "_extra/hand.cur") << "at once";
  desktop.mouseMove({overPlayer.x + 1, overPlayer.y});
  EXPECT_EQ(desktop.shownCursor(), "cursor file " + package->runFolder() + "_extra/hand.cur") << "kept";
  eval("Application.cursor = 'no such.cur'");
  EXPECT_EQ(desktop.shownCursor(), "cursor file " + package->runFolder() + "_extra/hand.cur")
      << "a failed load changes nothing";
  eval("Application.cursor = null");
  EXPECT_EQ(desktop.shownCursor(), own);
  // cursorCount is read before hiding, so the hide is measured as one step down.
  const int shown = desktop.cursorCount();
  // 'HIDE' hides the cursor. The null after it gives the player its cursor back but must not undo
  // the hide.
  eval("Application.cursor = 'HIDE'; Application.cursor = null");
  EXPECT_EQ(desktop.cursorCount(), shown - 1) << "null does not show a hidden cursor";
  finish();
}

// FlashPlayer reaches the projector's own player, its window and its print
// dialog.
TEST_F(ProjectorTest, FlashPlayerDrivesThePlayerAndItsPrinting) {
  project(std::string(kFixedWindow) + "scaleMode = $SMSHOWALL\n");
  ASSERT_TRUE(start());
  const auto eval = [&](const std::string& source) { player().raiseFSCommand("Ember_Eval", source); };
  // gotoFrame(0) leaves currentFrame at 0. movieToWindow of a 1 x 1 rectangle gives its width in
  // window pixels, which is the show-all scale, and size.width is the client width.
  eval(
      "FlashPlayer.gotoFrame(0); var r = FlashPlayer.movieToWindow(0, 0, 1, 1); "
      "trace(FlashPlayer.currentFrame() + ' ' + (r.right - r.left) + ' ' + FlashPlayer.size.width);"
      "FlashPlayer.showPrintDlg = false; FlashPlayer.printerProperties = {copies: 2};");
  const platform::Size client = desktop.clientRect(frame()).size();
  const platform::Size stage = *projector->movieSize();
  // The expected scale is the smaller of the client-to-stage ratios for width and height, rounded
  // to a whole number.
  EXPECT_EQ(trace(), "0 " +
                         std::to_string(std::lround(
                             std::min(double(client.width) / stage.width, double(client.height) / stage.height))) +
                         " " + std::to_string(client.width) + "\r\n");
  platform::PrintRequest request;
  // The script's printerProperties reach the print request, so copies is 2 there.
  EXPECT_TRUE(player().raisePrintDialog(request));
  EXPECT_EQ(request.copies, 2);
  EXPECT_EQ(player().operations().back(), "PrintDlg(default, copies 1)");
  // The base URL may name the folder the archive's files are unpacked in.
  eval("Application.setBasePath('attachments'); trace(Application.getBasePath())");
  // setBasePath('attachments') resolves to the extracted folder itself, which the trace shows as a
  // file URL and which must exist as a directory.
  const std::string attachments = package->runFolder() + "_extra/";
  EXPECT_TRUE(trace().ends_with("file://" + attachments + "\r\n")) << trace();
  EXPECT_TRUE(std::filesystem::is_directory(attachments));
  finish();
}

TEST_F(ProjectorTest, ExecStartsAProgramFromTheApplication) {
  std::filesystem::create_directories(dir / "Application/tools");
  // /usr/bin/touch copied as tools/mark gives a program whose only visible effect is creating the
  // file named in its argument.
  std::filesystem::copy_file("/usr/bin/touch", dir / "Application/tools/mark");
  project("");
  ASSERT_TRUE(start());
  // The backslash path is resolved inside the extracted folder. touch creates made inside tools,
  // so the program runs with its own folder as its working directory.
  player().raiseFSCommand("exec", "tools\\mark made");
  // eventuallyExists waits, because the started program runs apart from the test.
  EXPECT_TRUE(test::eventuallyExists(package->runFolder() + "_extra/tools/made"));
  finish();
}

TEST_F(ProjectorTest, KeepRatioFollowsABottomEdgeDrag) {
  project(std::string(kFixedWindow) + "bKeepRatio = true\n");
  ASSERT_TRUE(start());
  // The resize happens between entering and leaving size-move, as a drag of the bottom edge would.
  desktop.sendMessage(frame(), wm::kEnterSizeMove);
  // Only the size changes in this call. Height 226 leaves a 200-pixel client area under the border
  // and caption.
  desktop.setWindowPos(frame(), swp::kTop, 0, 0, 556, 226, swp::kNoMove | swp::kNoZOrder);
  desktop.sendMessage(frame(), wm::kExitSizeMove);
  // Client 550 x 400 keeps 1.375: a 200-pixel client height gets 275 wide.
  EXPECT_EQ(desktop.windowRect(frame()), (Rect{100, 100, 100 + 275 + 6, 326}));
  EXPECT_EQ(desktop.windowRect(player().window()).size(), (Size{275, 200}));
  finish();
}

TEST_F(ProjectorTest, WindowShapes) {
  // The mask region covers the top-left 275 x 200 of the client area.
  const Region maskRegion{{{0, 0, 275, 200}}};
  struct Case {
    std::string settings;
    std::optional<Rect> bounds;
  };
  // Rectangle has no region. Transparent's region bounds the 550 x 400 client area at 3, 23, and
  // the half mask's rectangle is moved by the same 3, 23.
  const std::vector<Case> cases = {
      {"windowShape = $WSRECTANGLE", std::nullopt},
      // The stage fills the client area, offset by border and caption.
      {"windowShape = $WSTRANSPARENT", Rect{3, 23, 553, 423}},
      {"windowShape = half", Rect{3, 23, 278, 223}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    App t;
    // Each case writes the mask named half into masks/, where the third case's setting finds it.
    writeFile(t.dir / "masks/half.msk", writeMaskFile(maskRegion));
    t.project(std::string(kFixedWindow) + "scaleMode = $SMSHOWALL\n" + c.settings + "\n");
    ASSERT_TRUE(t.start());
    const std::optional<Region> region = t.desktop.windowRegion(t.frame());
    // A missing region becomes nullopt, which equals only the rectangle case's expected bounds.
    EXPECT_EQ(region ? std::optional(region->bounds()) : std::nullopt, c.bounds);
    t.finish();
  }
}

TEST_F(ProjectorTest, DesktopStateIsRestoredAtExit) {
  project(
      "bDisableCursor = true\nbDisableScr = true\nbMuteSpeakers = true\nbShowInSystemTray = true\ncaption = Tray\n");
  ASSERT_TRUE(start());
  EXPECT_TRUE(desktop.screenSaverInhibited());
  EXPECT_TRUE(desktop.speakerMuted().value());
  // showCursor returns the new counter. Reaching 0 after one increment shows it was -1 while
  // hidden, and the next line puts it back before finish.
  EXPECT_EQ(desktop.showCursor(true), 0) << "hidden: the counter was -1";
  desktop.showCursor(false);
  ASSERT_EQ(desktop.trayIcons().size(), 1u);
  EXPECT_EQ(desktop.trayIcons()[0].tip, "Tray");
  finish();
  EXPECT_FALSE(desktop.screenSaverInhibited());
  EXPECT_FALSE(desktop.speakerMuted().value());
  // After exit the counter is 0, so the same call reaches 1.
  EXPECT_EQ(desktop.showCursor(true), 1) << "shown again";
  EXPECT_TRUE(desktop.trayIcons().empty());
}

TEST_F(ProjectorTest, PlayerChoice) {
  const std::filesystem::path installed = dir / "installed-player";
  const std::filesystem::path scripted = dir / "scripted-player";
  std::filesystem::create_directories(installed);
  std::filesystem::create_directories(scripted);
  struct Case {
    std::string name;
    std::string script;  // "_GetFlashPlayer"; empty: none
    std::string expected;
  };
  // In the relative case the C++ literal gives the script "\\beside\\player", a string with single
  // backslashes, which is resolved against the project folder. "no-such-player" names no folder,
  // and 42 is not a string, so both fall back to the installed player.
  const std::vector<Case> cases = {
      {"installed", "", installed.string()},
      {"absolute", "\"" + scripted.string() + "\";", scripted.string()},
      {"relative to the projector", "\"\\\\beside\\\\player\";", "beside/player"},
      {"missing falls back", "\"no-such-player\";", installed.string()},
      {"not a string falls back", "42;", installed.string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    App t({.quiet = true, .installedPlayer = installed});
    // The project folder stands for the projector's folder.
    t.project("");
    if (!c.script.empty()) t.script("_GetFlashPlayer", c.script);
    // beside/player is created in every case, so the relative case names an existing folder.
    std::filesystem::create_directories(t.dir / "beside/player");
    ASSERT_TRUE(t.start());
    // Relative expectations are joined onto this App's own folder; absolute ones are used as they
    // are.
    const std::filesystem::path expected = c.expected.starts_with("/") ? c.expected : (t.dir / c.expected).string();
    EXPECT_EQ(t.player().installation(), expected);
    t.finish();
  }
}

// The runtime's own player comes before the one installed beside it and is
// handed over in memory; a named installation still wins.
TEST_F(ProjectorTest, CarriedPlayerIsServedFromMemory) {
  const std::filesystem::path installed = dir / "installed-player";
  std::filesystem::create_directories(installed);
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "named" : "carried");
    App t({.quiet = true, .installedPlayer = installed});
    // A PLUMET/PLAYER resource carries the three bytes as the runtime's own player package.
    t.extraResources.push_back({"PLUMET", "PLAYER", {'t', 'g', 'z'}});
    t.project("");
    if (named) t.script("_GetFlashPlayer", "\"" + installed.string() + "\";");
    ASSERT_TRUE(t.start());
    const PlayerSource& source = t.player().source();
    // A named folder wins, so there is no package callback. Without one the folder is empty and
    // the callback returns the carried bytes.
    EXPECT_EQ(source.folder, named ? installed : std::filesystem::path());
    EXPECT_EQ(source.package != nullptr, !named);
    if (source.package) {
      const platform::PlayerPackage package = source.package();
      ASSERT_NE(package, nullptr);
      EXPECT_EQ(*package, (std::vector<uint8_t>{'t', 'g', 'z'}));
    }
    t.finish();
  }
}

TEST_F(ProjectorTest, SuppliedPlayerPackageIsUnpackedIntoTheRunFolder) {
  writeFile(dir / "package-source/player/ruffle.js", "// player");
  // tar packs package-source/player into Application/player.tar.gz, so the archive holds a single
  // folder named player.
  ASSERT_EQ(std::system(("tar -czf '" + (dir / "Application/player.tar.gz").string() + "' -C '" +
                         (dir / "package-source").string() + "' player")
                            .c_str()),
            0);
  project("flashPlayerPackage = player.tar.gz\n");
  ASSERT_TRUE(start());
  const std::filesystem::path installation = player().installation();
  // rfind with position 0 returns 0 only when the installation path starts with the run folder.
  EXPECT_EQ(installation.string().rfind(package->runFolder(), 0), 0u) << installation;
  EXPECT_EQ(installation.filename(), "player") << "the package's single folder";
  EXPECT_EQ(readText(installation / "ruffle.js"), "// player");
  finish();
}

TEST_F(ProjectorTest, FullScreenAndBack) {
  project(std::string(kFixedWindow));
  ASSERT_TRUE(start());
  // fullscreen true turns the frame into a popup that covers the 1024 x 768 screen. false restores
  // the kFixedWindow frame at 100, 100 through 656, 526 with its caption.
  player().raiseFSCommand("fullscreen", "true");
  EXPECT_EQ(desktop.windowRect(frame()), (Rect{0, 0, 1024, 768}));
  EXPECT_TRUE(desktop.style(frame()) & ws::kPopup);
  player().raiseFSCommand("fullscreen", "false");
  EXPECT_EQ(desktop.windowRect(frame()), (Rect{100, 100, 656, 526}));
  EXPECT_TRUE(desktop.style(frame()) & ws::kCaption);
  finish();
}

TEST_F(ProjectorTest, HelpOpensTheExtractedHelpFile) {
  writeFile(dir / "Application/manual.chm", "help");
  project("helpFile = manual.chm\nextendContextMenu = $CMHELP\n");
  ASSERT_TRUE(start());
  // The help command arrives as a system command, and the desktop records the extracted help file
  // as the document it opened.
  desktop.sendMessage(frame(), wm::kSysCommand, frame_command::kHelp);
  ASSERT_EQ(desktop.openedDocuments().size(), 1u);
  EXPECT_EQ(desktop.openedDocuments()[0], package->runFolder() + "_extra/manual.chm");
  finish();
}

}  // namespace
}  // namespace plumet::projector
