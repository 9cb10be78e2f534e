// The four settings objects over the live record: what each member reads and
// writes, and which effect on the main window a write asks for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostobjects/host_objects_fixture.h"

namespace plumet::hostobjects {
namespace {

using SettingsObjectsTest = HostObjectsTest;

// Every case runs on the same engine, so the record checked after the loop holds the combined
// result of all the writes. Names such as `_Appearance_` and `Application.Appearance` reach the
// same object. A write of the wrong kind keeps the old value: `caption = 5` leaves 'Hi' and
// `lBtnClk = 'x'` leaves 1.
TEST_F(SettingsObjectsTest, MembersReadAndWriteTheRecord) {
  const struct {
    const char* source;
    const char* value;
  } cases[] = {
      {"'' + Application.Appearance + _SizeAndPos_ + Application.Interaction + _Behaviour_",
       "[object Appearance][object SizeAndPos][object Interaction][object Behaviour]"},
      {"$BSRESIZABLE + $CMHELP + $SSPERCENT", "4356"},
      {"Application.Appearance.windowShape = 'round'; _Appearance_.windowShape", "round"},
      {"_Appearance_.windowShape = 0; _Appearance_.windowShape", "0"},
      {"_Appearance_.caption = 'Hi'; _Appearance_.caption = 5; _Appearance_.caption", "Hi"},
      {"typeof _Appearance_.icon", "undefined"},
      {"_SizeAndPos_.setCustomSize(800); _SizeAndPos_.windowSize", "0"},
      {"_SizeAndPos_.setCustomSizeAndPos(10, 20, 640, 480); _SizeAndPos_.windowSize + ',' + _SizeAndPos_.pos", "3,9"},
      {"_SizeAndPos_.bKeepRatio = 'yes'; _SizeAndPos_.bKeepRatio", "true"},
      {"_Behaviour_.extendContextMenu = $CMABOUT; _Behaviour_.extendContextMenu = $CMHELP;"
       "_Behaviour_.extendContextMenu",
       "4352"},
      {"_Behaviour_.bAllowExtendContextMenu = false; _Behaviour_.bAllowExtendContextMenu", "false"},
      {"_Interaction_.hotKey = 'ctrl+alt+Q'; _Interaction_.hotKey", "CTRL+ALT+Q"},
      {"_Interaction_.hotKey = 'None'; _Interaction_.hotKey", "None"},
      {"_Interaction_.lBtnClk = $LBDRAG; _Interaction_.lBtnClk = 'x'; _Interaction_.lBtnClk", "1"},
      {"_Interaction_.bDisableCursor = true; _Interaction_.bDisableCursor", "true"},
      {"typeof _Behaviour_.noSuchMember", "undefined"},
  };
  // The trace names the failing source, because all the cases share one test.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(evaluate(c.source), c.value);
  }
  // These values are read once, after every case has run. For example, the hot key's code is 0
  // because 'None' was the last hot key written.
  const package::Settings& record = host.record;
  EXPECT_EQ(record.caption, "Hi");
  EXPECT_EQ((std::vector<int>{record.customX, record.customY, record.customWidth, record.customHeight}),
            (std::vector<int>{10, 20, 640, 480}));
  EXPECT_EQ(record.hotKeyCode, 0);
  EXPECT_EQ(record.systemFlags, package::kSystemHideCursor);
  // The two context-menu writes end with both of their bits set, and disallowing extension adds
  // the no-extend bit.
  EXPECT_EQ(record.contextMenu, package::kCmAbout | package::kCmHelp | package::kContextMenuNoExtend);
}

// Effects are cleared before each case, so every case expects exactly what its own writes asked
// for. Each write asks once, so two writes give two entries, while keeping the ratio, key presses
// and writes of the wrong kind ask for nothing.
TEST_F(SettingsObjectsTest, WritesTakeEffectOnTheWindow) {
  const struct {
    const char* source;
    std::vector<SettingsEffect> effects;
  } cases[] = {
      {"_Appearance_.windowShape = 1", {SettingsEffect::kShape}},
      {"_Appearance_.borderStyle = $BSNONE; _Appearance_.borderIcons = 0",
       {SettingsEffect::kStyle, SettingsEffect::kStyle}},
      {"_Appearance_.scaleMode = $SMNOBORDER", {SettingsEffect::kScaleMode}},
      {"_Appearance_.caption = 'x'", {SettingsEffect::kTitle}},
      {"_SizeAndPos_.pos = 4; _SizeAndPos_.setCustomPos(1, 2)",
       {SettingsEffect::kSizeAndPosition, SettingsEffect::kSizeAndPosition}},
      {"_SizeAndPos_.bKeepRatio = true; _Interaction_.keyPress = 1", {}},
      {"_Interaction_.bDisableScr = true", {SettingsEffect::kInteractionFlags}},
      {"_Behaviour_.extendContextMenu = 1", {SettingsEffect::kContextMenu}},
      {"_Behaviour_.bAlwaysOnTop = true", {SettingsEffect::kWindowStateFlags}},
      {"_Behaviour_.bShowInSystemTray = true", {SettingsEffect::kTrayIcon}},
      // Writes of the wrong kind change nothing.
      {"_Appearance_.borderStyle = 'x'; _SizeAndPos_.setCustomPos(1, 'y')", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    host.effects.clear();
    evaluate(c.source);
    EXPECT_EQ(host.effects, c.effects);
  }
  // Writing `bShowInSystemTray` also set this behaviour flag in the record.
  EXPECT_TRUE(host.record.behaviourFlags & package::kBehaviourAppIconInTray) << "the tray shows the application icon";
}

}  // namespace
}  // namespace plumet::hostobjects
