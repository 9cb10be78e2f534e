// The configuration pages as a user meets them through the sheet: what each
// page shows of the record, what confirming writes back, and the rules
// that tie controls together.
#include "ui/config_sheet.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "package/hot_key.h"

namespace plumet::ui {
namespace {

using package::Settings;
using platform::PropertySheet;

// One simulated user input: a control id and either a number or a text.
struct Action {
  std::string id;
  std::variant<int64_t, std::string> input;
};

// Inputs are replayed in order, because a later one may hit a control that an earlier one enabled
// or disabled.
void play(PropertySheet& sheet, const std::vector<Action>& actions) {
  for (const Action& action : actions) {
    // std::visit calls the userSets overload that matches the held type.
    std::visit([&](const auto& input) { sheet.userSets(action.id, input); }, action.input);
  }
}

// A record whose values each match one choice on the pages; its mask "star" is the first name in
// kSources.
Settings helloSettings() {
  Settings settings;
  settings.caption = "Hello";
  settings.borderStyle = package::kBsSingle;
  settings.borderIcons = package::kBiMinimize | package::kBiSystemMenu;
  settings.scaleMode = package::kSmShowAll;
  settings.windowSize = package::kSsCustomized;
  settings.customWidth = 550;
  settings.customHeight = 400;
  settings.position = package::kAsScreenCenter;
  settings.customX = 0;
  settings.customY = 7;
  settings.keepRatio = 5;
  settings.keyPress = package::kKpSend;
  settings.exitKeys = package::kEkEsc;
  settings.contextMenu = package::kCmAbout | uint32_t{package::kContextMenuNoExtend};
  settings.behaviourFlags = package::kBehaviourAutoPlay;
  settings.backgroundColour = 0x112233;
  settings.maskName = "star";
  return settings;
}

// The mask names offered, in order, and the folder a browsed mask must come from.
const ConfigSources kSources{{"star", "moon"}, "/tmp/run/"};

struct RoundTrip {
  std::string name;
  std::vector<Action> actions;
  // Null means confirming must leave the record exactly as it was.
  std::function<void(Settings&)> expected;  // applied to the settings before
};

class ConfirmTest : public ::testing::TestWithParam<RoundTrip> {};

// Confirming writes into a copy of the original record, so a page that changes fields its controls
// never touched fails the comparison.
TEST_P(ConfirmTest, WritesBackOnlyItsFields) {
  const Settings before = helloSettings();
  PropertySheet sheet = configSheet(before, kSources);
  play(sheet, GetParam().actions);
  Settings after = before;
  confirmConfigSheet(sheet, after);
  Settings expected = before;
  if (GetParam().expected) GetParam().expected(expected);
  EXPECT_EQ(after, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, ConfirmTest,
    ::testing::Values(
        RoundTrip{"Untouched", {}, nullptr},
        RoundTrip{"MaskShape",
                  {{"shape", 2}, {"mask", 1}, {"caption", std::string("Mine")}},
                  [](Settings& s) {
                    // Shape item 2 enables the mask list, so mask item 1 selects "moon", the
                    // second source.
                    s.windowShape = package::kWsMask;
                    s.maskName = "moon";
                    s.caption = "Mine";
                  }},
        RoundTrip{"BorderKeepsItsOtherBits",
                  {{"border", 2}, {"smallCaption", 1}, {"maximize", 1}, {"systemMenu", 0}, {"scale", 3}},
                  [](Settings& s) {
                    // Border item 2 is Resizable, and the small caption bit is added to it; each
                    // icon switch changes only its own bit of borderIcons, so minimize survives.
                    s.borderStyle = package::kBsResizable | package::kBsSmallCaption;
                    s.borderIcons = package::kBiMinimize | package::kBiMaximize;
                    s.scaleMode = package::kSmStretchFit;
                  }},
        RoundTrip{"CustomSize",
                  {{"width", 800}, {"height", 600}, {"keepRatio", 0}},
                  [](Settings& s) {
                    s.customWidth = 800;
                    s.customHeight = 600;
                    s.keepRatio = 0;
                  }},
        RoundTrip{"PercentGoesIntoTheHeight",
                  {{"size", 4}, {"percent", 50}, {"width", 9}},
                  [](Settings& s) {
                    // With size item 4 the percent is stored in customHeight, and the width typed
                    // afterwards is not stored, so customWidth stays 550.
                    s.windowSize = package::kSsPercent;
                    s.customHeight = 50;
                  }},
        RoundTrip{"HiddenSizeKeepsItsValues",
                  {{"width", 9}, {"height", 9}, {"size", 2}},
                  [](Settings& s) { s.windowSize = package::kSsMaximized; }},
        RoundTrip{"RelativePosition",
                  {{"alignment", 10}, {"left", 30}, {"top", 70}},
                  [](Settings& s) {
                    // Alignment item 10 is stored as position 10, with left and top going into
                    // customX and customY.
                    s.position = 10;
                    s.customX = 30;
                    s.customY = 70;
                  }},
        RoundTrip{"Interaction",
                  {{"leftButton", 1},
                   {"rightButton", 1},
                   {"keyPress", 1},
                   {"disableWindowKeys", 1},
                   {"disableCursor", 1},
                   {"exitHotKey", 1},
                   {"exitEsc", 0},
                   {"hotKey", int64_t{'Q'} | int64_t{package::kHotKeyControl | package::kHotKeyAlt} << 16}},
                  [](Settings& s) {
                    // keyPress item 1 and disableWindowKeys combine in one field; clearing exitEsc
                    // and setting exitHotKey leaves only the hot-key bit; the hotKey input carries
                    // the key code in its low 16 bits and the modifiers above.
                    s.leftButton = package::kLbDrag;
                    s.rightButton = package::kRbContextMenu;
                    s.keyPress = package::kKpIgnore | package::kKpDisableWindowKeys;
                    s.systemFlags = package::kSystemHideCursor;
                    s.exitKeys = package::kEkHotKey;
                    s.hotKeyCode = 'Q';
                    s.hotKeyModifiers = package::kHotKeyControl | package::kHotKeyAlt;
                  }},
        RoundTrip{"BehaviourKeepsTheNoExtendBit",
                  {{"alwaysOnTop", 1}, {"showInTray", 1}, {"autoPlay", 0}, {"menuConfigure", 1}, {"menuAbout", 0}},
                  [](Settings& s) {
                    // The behaviour switches rebuild behaviourFlags, while contextMenu swaps About
                    // for Configure and keeps its no-extend bit.
                    s.behaviourFlags = package::kBehaviourAlwaysOnTop | package::kBehaviourShowInTray;
                    s.contextMenu = package::kCmConfigure | uint32_t{package::kContextMenuNoExtend};
                  }},
        RoundTrip{"Miscellaneous",
                  {{"useHelp", 1},
                   {"helpFile", std::string("manual.chm")},
                   {"mute", 1},
                   {"splash", 1},
                   {"customBackground", 1},
                   {"background", 0x80FF00}},
                  [](Settings& s) {
                    // Each Miscellaneous switch sets its own option bit, and the help file text
                    // and colour are stored as given.
                    s.optionFlags = package::kOptionHelpFile | package::kOptionMuteSpeakers |
                                    package::kOptionSplashAbout | package::kOptionCustomBackground;
                    s.helpFile = "manual.chm";
                    s.backgroundColour = 0x80FF00;
                  }},
        RoundTrip{"DisabledControlsTakeNothing",
                  {{"mask", 1}, {"left", 99}, {"helpFile", std::string("x.chm")}, {"shape", 7}, {"nothing", 1}},
                  nullptr},
        RoundTrip{"PreviewStoresNothing", {{"preview", 7}}, nullptr}),
    [](const ::testing::TestParamInfo<RoundTrip>& info) { return info.param.name; });

// The five pages in their order, each with the record's values.
TEST(ConfigSheetTest, PagesShowTheRecord) {
  // Confirming is not needed here: only what the pages show is checked.
  const PropertySheet sheet = configSheet(helloSettings(), kSources);
  std::vector<std::string> titles;
  for (const platform::SheetPage& page : sheet.pages) titles.push_back(page.title);
  EXPECT_EQ(titles,
            (std::vector<std::string>{"Appearance", "Size and Position", "Interaction", "Behaviour", "Miscellaneous"}));
  EXPECT_EQ(sheet.find("border")->items, (std::vector<std::string>{"None", "Single", "Resizable"}));
  // Item 1 is Single, the record's border style.
  EXPECT_EQ(sheet.find("border")->value, 1);
  EXPECT_EQ(sheet.find("scale")->value, 0);
  // "star" is the first mask source, so the list shows item 0.
  EXPECT_EQ(sheet.find("mask")->value, 0);
  EXPECT_EQ(sheet.find("caption")->text, "Hello");
  EXPECT_EQ(sheet.find("alignment")->items.size(), 11u);
  // Screen centre is item 4 of the 11 alignments.
  EXPECT_EQ(sheet.find("alignment")->value, 4);
  EXPECT_EQ(sheet.find("width")->value, 550);
  EXPECT_EQ(sheet.find("width")->maximum, 65535);
  EXPECT_EQ(sheet.find("percent")->maximum, 100);
  EXPECT_EQ(sheet.find("keyPress")->value, 0);
  EXPECT_EQ(sheet.find("hotKey")->text, "None");
  EXPECT_EQ(sheet.find("menuAbout")->value, 1);
  // The preview starts at item 3 with its size as text, though no Settings field holds it.
  EXPECT_EQ(sheet.find("preview")->value, 3);
  EXPECT_EQ(sheet.find("preview")->text, "800x600");
  EXPECT_EQ(sheet.find("background")->text, "0x112233");
  // The help file edit takes up to 256 characters.
  EXPECT_EQ(sheet.find("helpFile")->maxLength, 256u);
}

// A field holding none of a group's values shows nothing chosen and keeps
// its value when confirmed.
TEST(ConfigSheetTest, GroupsWithoutAChoiceKeepTheirField) {
  // Each of these fields holds a value no item matches; keyPress keeps the default of a fresh
  // Settings, which matches none either.
  Settings settings;
  settings.borderStyle = package::kBsHideTaskButton;
  settings.scaleMode = 0;
  settings.windowSize = 9;
  settings.position = 12;
  PropertySheet sheet = configSheet(settings, kSources);
  // -1 means no item of the group is chosen.
  for (const char* id : {"border", "scale", "size", "alignment", "keyPress"})
    EXPECT_EQ(sheet.find(id)->value, -1) << id;
  Settings after = settings;
  confirmConfigSheet(sheet, after);
  // A group with nothing chosen writes nothing, so the odd values survive confirming.
  EXPECT_EQ(after, settings);
}

struct EnableRule {
  std::string changed;
  int64_t value;
  std::vector<std::string> dependents;
  bool enabled;
};

class EnableRuleTest : public ::testing::TestWithParam<EnableRule> {};

// Help, tray, mask shape and custom position are all switched on, so every dependent starts
// enabled and each case's single change decides.
TEST_P(EnableRuleTest, DependentsFollow) {
  Settings settings = helloSettings();
  settings.optionFlags = package::kOptionHelpFile;
  settings.behaviourFlags |= package::kBehaviourShowInTray;
  settings.windowShape = package::kWsMask;
  settings.position = package::kAsCustom;
  PropertySheet sheet = configSheet(settings, kSources);
  sheet.userSets(GetParam().changed, GetParam().value);
  for (const std::string& id : GetParam().dependents) EXPECT_EQ(sheet.find(id)->enabled, GetParam().enabled) << id;
}

INSTANTIATE_TEST_SUITE_P(Rules, EnableRuleTest,
                         ::testing::Values(EnableRule{"shape", 2, {"mask", "maskBrowse"}, true},
                                           EnableRule{"shape", 1, {"mask", "maskBrowse"}, false},
                                           EnableRule{"alignment", 9, {"left", "top"}, true},
                                           EnableRule{"alignment", 10, {"left", "top"}, true},
                                           EnableRule{"alignment", 8, {"left", "top"}, false},
                                           EnableRule{"showInTray", 1, {"appIcon"}, true},
                                           EnableRule{"showInTray", 0, {"appIcon"}, false},
                                           EnableRule{"useHelp", 1, {"helpFile", "helpBrowse"}, true},
                                           EnableRule{"useHelp", 0, {"helpFile", "helpBrowse"}, false}));

// helloSettings has no mask shape, a centred window, no tray and no help file, so every dependent
// control starts disabled.
TEST(ConfigSheetTest, RulesHoldWhenTheSheetOpens) {
  const PropertySheet sheet = configSheet(helloSettings(), kSources);
  for (const char* id : {"mask", "maskBrowse", "left", "top", "appIcon", "helpFile", "helpBrowse"}) {
    EXPECT_FALSE(sheet.find(id)->enabled) << id;
  }
}

// Relative positions are percents of the screen: a larger value cannot
// stand, and becomes the middle.
TEST(ConfigSheetTest, RelativePositionSwitchesTheRanges) {
  Settings settings = helloSettings();
  settings.position = package::kAsCustom;
  settings.customX = 300;
  settings.customY = 100;
  PropertySheet sheet = configSheet(settings, kSources);
  sheet.userSets("alignment", 10);
  // 300 is too large for a percent, so left becomes the middle, 50; top's 100 fits and stays.
  EXPECT_EQ(sheet.find("left")->value, 50);
  EXPECT_EQ(sheet.find("top")->value, 100);
  EXPECT_EQ(sheet.find("left")->maximum, 100);
  sheet.userSets("top", 101);
  // 101 is past the percent range and is clamped to 100.
  EXPECT_EQ(sheet.find("top")->value, 100) << "clamped to the range";
  sheet.userSets("alignment", 9);
  // Back at item 9 the range is 0 to 65535 again, and left keeps 50 rather than returning to 300.
  EXPECT_EQ(sheet.find("left")->maximum, 65535);
  EXPECT_EQ(sheet.find("left")->value, 50);
  EXPECT_EQ(sheet.find("left")->minimum, 0) << "the screen's left edge";
  sheet.userSets("left", 70000);
  // 70000 is clamped to the absolute range's maximum.
  EXPECT_EQ(sheet.find("left")->value, 65535);
}

// The tray's icon choice waits, unchanged, for the tray to come back.
TEST(ConfigSheetTest, HidingTheTrayKeepsTheIconChoice) {
  Settings settings = helloSettings();
  settings.behaviourFlags = package::kBehaviourShowInTray | package::kBehaviourAppIconInTray;
  PropertySheet sheet = configSheet(settings, kSources);
  sheet.userSets("showInTray", 0);
  EXPECT_FALSE(sheet.find("appIcon")->enabled);
  // A disabled control refuses the input, and userSets returns false.
  EXPECT_FALSE(sheet.userSets("appIcon", 0));
  confirmConfigSheet(sheet, settings);
  // Only the tray bit is cleared; the icon bit set before the sheet opened is kept.
  EXPECT_EQ(settings.behaviourFlags, package::kBehaviourAppIconInTray);
}

TEST(ConfigSheetTest, ColourTextAndContrast) {
  const struct {
    uint32_t colour;
    const char* text;
    uint32_t contrast;
  } cases[] = {
      {0x000000, "0x000000", 0xFFFFFF},
      {0xFFFFFF, "0xFFFFFF", 0x000000},
      {0x7E7F80, "0x7E7F80", 0xFF0000},  // 126 is below the middle, 127 is not
      {0x12345678, "0x345678", 0xFFFFFF},
  };
  // Each channel below 127 becomes 0xFF in the contrast colour and the others 0, so 0x7E7F80 gives
  // 0xFF0000; the top byte of 0x12345678 is ignored in both text and contrast.
  for (const auto& c : cases) {
    EXPECT_EQ(colourText(c.colour), c.text);
    EXPECT_EQ(contrastColour(c.colour), c.contrast) << c.text;
  }
  PropertySheet sheet = configSheet(helloSettings(), kSources);
  sheet.userSets("background", 0xF0F0F0);
  EXPECT_EQ(sheet.find("background")->text, "0xF0F0F0");
  // Every channel of 0xF0F0F0 is at least 127, so the text colour is 0.
  EXPECT_EQ(sheet.find("background")->textColour, 0u);
}

TEST(ConfigSheetTest, HotKeyAndPreviewShowTheirTexts) {
  PropertySheet sheet = configSheet(helloSettings(), kSources);
  sheet.userSets("hotKey", int64_t{'Q'} | int64_t{package::kHotKeyControl | package::kHotKeyAlt} << 16);
  // The packed value from the input is shown as modifier names followed by the key.
  EXPECT_EQ(sheet.find("hotKey")->text, "CTRL+ALT+Q");
  sheet.userSets("preview", 7);
  EXPECT_EQ(sheet.find("preview")->text, "1280x1024");
  // 99 matches no preview item, so the previous text stays.
  sheet.userSets("preview", 99);
  EXPECT_EQ(sheet.find("preview")->text, "1280x1024");
}

// Chosen files: a mask only from the folder holding the application's
// masks; a help file only when its whole name fits the edit.
TEST(ConfigSheetTest, BrowseButtonsTakeOnlyFilesThatFit) {
  Settings settings = helloSettings();
  settings.windowShape = package::kWsMask;
  settings.optionFlags = package::kOptionHelpFile;
  PropertySheet sheet = configSheet(settings, kSources);
  // The path is outside /tmp/run/, so the mask list stays at item 0.
  sheet.userSets("maskBrowse", std::string_view("/elsewhere/moon.msk"));
  EXPECT_EQ(sheet.find("mask")->value, 0);
  sheet.userSets("maskBrowse", std::string_view("/tmp/run/moon.msk"));
  // The same name inside the sources folder selects "moon", item 1.
  EXPECT_EQ(sheet.find("mask")->value, 1);

  sheet.userSets("helpBrowse", std::string_view("/home/u/manual.chm"));
  EXPECT_EQ(sheet.find("helpFile")->text, "/home/u/manual.chm");
  // One slash, 256 letters and ".chm" make 261 characters, more than the edit's 256, so this
  // browse is ignored.
  const std::string tooLong = "/" + std::string(256, 'h') + ".chm";
  sheet.userSets("helpBrowse", std::string_view(tooLong));
  EXPECT_EQ(sheet.find("helpFile")->text, "/home/u/manual.chm");
  // Typed text stops at 256 characters, however many bytes they take.
  std::string typed;
  // 300 two-byte characters make 600 bytes; keeping the first 256 characters keeps 512 bytes.
  for (int i = 0; i < 300; ++i) typed += "\xC3\xA9";
  sheet.userSets("helpFile", std::string_view(typed));
  EXPECT_EQ(sheet.find("helpFile")->text, typed.substr(0, 512));
}

}  // namespace
}  // namespace plumet::ui
