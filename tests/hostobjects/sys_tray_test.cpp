/*
 * Tests the script tray object against a fake desktop. The fixture gives the tray record an owner
 * window and writes one real 16-pixel icon file and one text file. Each test runs script through
 * evaluate and checks either the script's answer or what the desktop's notification area and
 * balloon list hold. Members are checked for how they coerce assigned values, add, remove and
 * showBalloonTip for their order rules, and mouse messages for which handler they reach.
 */
#include <gtest/gtest.h>

#include <string>

#include "host_objects_fixture.h"
#include "support/files.h"
#include "support/icon_bytes.h"

namespace plumet::hostobjects {
namespace {

namespace wm = platform::wm;

class SysTrayTest : public HostObjectsTest {
 protected:
  // Registers a class with no procedure and creates one window of it, so the tray record has an
  // owner window before any script runs. The two files give the icon member one path that loads
  // and one that does not.
  SysTrayTest() {
    host.desktop.registerWindowClass({"Plain", nullptr});
    platform::WindowCreation creation;
    creation.className = "Plain";
    window = host.desktop.createWindow(creation);
    host.trayRecord.setWindow(window);
    // 16 is the size that imageName later reports at the end of the icon's name.
    test::writeFile(host.dir / "tray.ico", test::iconFile(16, 0xFF00FF00));
    test::writeFile(host.dir / "not-an-icon.txt", "plain text");
  }
  std::string iconPath(const char* name) { return (host.dir / name).string(); }
  // What the notification area shows: the icon's file and its tip.
  std::string shown() {
    const auto& icons = host.desktop.trayIcons();
    // Answers "nothing" for an empty area, so a test can tell that apart from an icon whose tip is
    // empty.
    if (icons.empty()) return "nothing";
    // Packs the count, id, image and tip of the first icon into one string, so a whole state can
    // be compared before and after a change.
    return std::to_string(icons.size()) + " " + std::to_string(icons[0].id) + " " + std::to_string(icons[0].icon) +
           " " + icons[0].tip;
  }

  platform::WindowHandle window = 0;
};

TEST_F(SysTrayTest, MembersReadAndWriteTheTrayRecord) {
  const struct {
    const char* script;
    const char* expected;
  } cases[] = {
      {"String(_Tray_)", "[object SysTray]"},
      {"Application.SysTray === _Tray_", "true"},
      {"_Tray_.tip", ""},
      {"_Tray_.tip = 12; _Tray_.tip", "12"},
      {"_Tray_.balloonTip = 'Saved'; _Tray_.balloonTip", "Saved"},
      {"_Tray_.balloonTitle = null; _Tray_.balloonTitle", "undefined"},
      {"_Tray_.balloonTimeout", "3000"},
      {"_Tray_.balloonTimeout = 2500.9; _Tray_.balloonTimeout", "2500"},
      {"_Tray_.balloonTimeout = -7.5; _Tray_.balloonTimeout", "-7"},
      {"_Tray_.balloonTimeout = 'soon'; _Tray_.balloonTimeout", "0"},
      {"_Tray_.balloonTimeout = '1500'; _Tray_.balloonTimeout", "1500"},
      {"_Tray_.useDefaultHandler", "true"},
      {"_Tray_.useDefaultHandler = 0; _Tray_.useDefaultHandler", "false"},
      {"_Tray_.icon = 'x'; typeof _Tray_.icon", "undefined"},
      {"typeof _Tray_.balloonIcon", "undefined"},
      // Only functions are kept as handlers.
      {"function f() {} _Tray_.onLClicked = f; _Tray_.onLClicked = 5; _Tray_.onLClicked === f", "true"},
  };
  // Every case runs on the same engine, so values set by one case are still there for the next;
  // the streamed script names the failing case.
  for (const auto& c : cases) EXPECT_EQ(evaluate(c.script), c.expected) << c.script;

  const struct {
    const char* name;
    int icon;
  } icons[] = {{"info", 1}, {"WARNING", 2}, {"Error", 3}, {"question", 0}, {"", 0}};
  // Names match without regard to case; an unknown name or an empty string leaves 0 on the record.
  for (const auto& c : icons) {
    evaluate(std::string("_Tray_.balloonIcon = '") + c.name + "'");
    // Reads the record directly, since balloonIcon reads back undefined from script.
    EXPECT_EQ(host.trayRecord.balloon.icon, c.icon) << c.name;
  }
}

TEST_F(SysTrayTest, TheIconShowsOnceAndUpdatesWhileShown) {
  // Nothing to show yet; and no balloon without an icon.
  EXPECT_EQ(evaluate("var r = [_Tray_.add()]; r.push(_Tray_.showBalloonTip(), _Tray_.remove()); r.join()"),
            "false,false,false");
  // A file that is not an icon makes add fail, so the area stays empty.
  EXPECT_EQ(evaluate("_Tray_.icon = '" + iconPath("not-an-icon.txt") + "'; _Tray_.add()"), "false");

  // A second add while the icon is shown answers false, so the icon is shown at most once.
  EXPECT_EQ(evaluate("_Tray_.icon = '" + iconPath("tray.ico") +
                     "'; _Tray_.tip = 'Tip';"
                     "var first = _Tray_.add(); [first, _Tray_.add()].join()"),
            "true,false");
  const std::string first = shown();
  EXPECT_EQ(host.desktop.imageName(host.desktop.trayIcons()[0].icon), "icon file " + iconPath("tray.ico") + " 16");
  // A file that is no icon keeps the icon; a new tip shows at once.
  evaluate("_Tray_.icon = '" + iconPath("not-an-icon.txt") + "'");
  EXPECT_EQ(shown(), first);
  evaluate("_Tray_.tip = 'Changed'");
  // The last seven characters of shown() are the tip, so this checks that the new tip reached the
  // area without another add.
  EXPECT_EQ(shown().substr(shown().size() - 7), "Changed");

  // The area shows 127 bytes of the tip, never half a character.
  evaluate("var s = ''; for (var i = 0; i < 100; i++) s += '\\u00e9'; _Tray_.tip = s;");
  // Each é is two bytes in UTF-8, so 63 whole characters fit in 127 bytes. A size of 126 shows the
  // cut falls before the 64th character, not in its middle.
  EXPECT_EQ(host.desktop.trayIcons()[0].tip.size(), 126u);
  // The script still reads all 100 characters: only the shown copy is cut.
  EXPECT_EQ(evaluate("_Tray_.tip.length"), "100");

  // remove succeeds once, a second remove has nothing to take, and add works again afterwards.
  EXPECT_EQ(evaluate("var r = [_Tray_.remove()]; r.push(_Tray_.remove()); r.push(_Tray_.add()); r.join()"),
            "true,false,true");
}

TEST_F(SysTrayTest, BalloonsShowWhatTheAreaHoldsOfTheirTexts) {
  evaluate("_Tray_.icon = '" + iconPath("tray.ico") + "'; _Tray_.add();");
  // Texts of 300 and 70 characters run past what the area holds, to see where each is cut.
  EXPECT_EQ(evaluate("var t = ''; for (var i = 0; i < 300; i++) t += 'x';"
                     "_Tray_.balloonTip = t; _Tray_.balloonTitle = t.substr(0, 70);"
                     "_Tray_.balloonTimeout = 5000; _Tray_.balloonIcon = 'error'; _Tray_.showBalloonTip()"),
            "true");
  ASSERT_EQ(host.desktop.trayBalloons().size(), 1u);
  const platform::TrayBalloon& balloon = host.desktop.trayBalloons()[0];
  // 255 characters of the text and 63 of the title reach the area.
  EXPECT_EQ(balloon.text, std::string(255, 'x'));
  EXPECT_EQ(balloon.title, std::string(63, 'x'));
  EXPECT_EQ(balloon.timeout, 5000);
  EXPECT_EQ(balloon.icon, platform::kBalloonError);
  // The record keeps the whole text.
  EXPECT_EQ(evaluate("_Tray_.balloonTip.length"), "300");
}

TEST_F(SysTrayTest, MouseActivityRaisesTheMatchingEvent) {
  evaluate(
      "var seen = [];"
      "_Tray_.onLClicked = function() { seen.push('left ' + (this === _Tray_) + ' ' + arguments.length); };"
      "_Tray_.onRDblClicked = function() { seen.push('right double'); };"
      "_Tray_.onMouseMove = function() { seen.push('move'); };");
  script::Engine& engine = *traced.engine;
  for (uint32_t message :
       {wm::kLButtonUp, wm::kLButtonDown, wm::kRButtonUp, wm::kRButtonDblClk, wm::kMouseMove, wm::kLButtonDblClk}) {
    // Only messages with a handler set count: left up raises onLClicked, right double-click
    // onRDblClicked and move onMouseMove. Left down and left double-click reach no handler here.
    announceTrayMouse(engine, message);
  }
  // The left handler runs with this bound to the tray object and gets no arguments.
  EXPECT_EQ(evaluate("seen.join()"), "left true 0,right double,move");
}

}  // namespace
}  // namespace plumet::hostobjects
