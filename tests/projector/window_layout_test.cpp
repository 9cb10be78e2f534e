/*
 * Checks the pure helpers behind the projector window, mostly through named case tables run as
 * parameterized tests. appearanceStyles maps the border-style and border-icon settings onto window
 * and extended styles. playerScaleMode and customBackground each decode one settings field.
 * windowPlacement sizes and places the frame on a given screen, and keepRatio corrects a dragged
 * frame so its client area keeps an aspect ratio. No window is created; the screen, border and
 * current size are fixed numbers.
 */
#include "projector/window_layout.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "platform/player.h"
#include "platform/windows.h"

namespace plumet::platform {
// Readable failures for the geometry the tables compare.
void PrintTo(const Rect& r, std::ostream* os) {
  *os << "{" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "}";
}
}  // namespace plumet::platform

namespace plumet::projector {
namespace {

using package::Settings;
using platform::Rect;
using platform::Size;
namespace ws = platform::ws;
namespace ws_ex = platform::ws_ex;

// One appearance case holds the settings bits, the styles the window has before the call and the
// styles expected after it.
struct AppearanceCase {
  std::string name;
  uint32_t borderStyle;
  uint32_t borderIcons;
  WindowStyles current;
  WindowStyles expected;
};

// These style bits lie outside the border settings' control and must pass through untouched.
constexpr uint32_t kKeptStyles = ws::kVisible | ws::kClipChildren;

// The cases fix the precedence None, then Single, then Resizable. A popup drops the maximize box,
// the small caption and help, while a captioned window shows help as context help. Client-edge and
// transparent extended bits are cleared, top-most and layered survive, and the taskbar-button bit
// is added unless it is hidden.
const AppearanceCase kAppearanceCases[] = {
    {"ZeroSettingsClearTheFrameAndShowATaskButton",
     0,
     0,
     {ws::kOverlappedWindow | kKeptStyles, 0},
     {kKeptStyles, ws_ex::kAppWindow}},
    {"NoBorderWithMaximizeAndMinimizeIsAPopupWithOnlyTheMinimizeBox",
     package::kBsNone,
     package::kBiMaximize | package::kBiMinimize,
     {},
     {ws::kPopup | ws::kMinimizeBox, ws_ex::kAppWindow}},
    {"NoBorderIgnoresHelpAndRemovesTheClientEdge",
     package::kBsNone,
     package::kBiHelp | package::kBiSystemMenu,
     {0, ws_ex::kClientEdge | ws_ex::kTopMost},
     {ws::kPopup | ws::kSysMenu, ws_ex::kTopMost | ws_ex::kAppWindow}},
    {"SingleAddsACaption", package::kBsSingle, 0, {}, {ws::kCaption, ws_ex::kAppWindow}},
    {"ResizableAddsCaptionAndSizingFrame",
     package::kBsResizable,
     0,
     {ws::kPopup, 0},
     {ws::kCaption | ws::kThickFrame, ws_ex::kAppWindow}},
    {"SingleIsTestedBeforeResizable",
     package::kBsSingle | package::kBsResizable,
     0,
     {},
     {ws::kCaption, ws_ex::kAppWindow}},
    {"NoneIsTestedBeforeSingle", package::kBsNone | package::kBsSingle, 0, {}, {ws::kPopup, ws_ex::kAppWindow}},
    {"SmallCaptionMakesAToolWindow",
     package::kBsSingle | package::kBsSmallCaption,
     0,
     {},
     {ws::kCaption, ws_ex::kToolWindow | ws_ex::kAppWindow}},
    {"SmallCaptionIsIgnoredOnAPopup",
     package::kBsNone | package::kBsSmallCaption,
     0,
     {},
     {ws::kPopup, ws_ex::kAppWindow}},
    {"EveryIconOnACaptionedWindow",
     package::kBsSingle,
     package::kBiMaximize | package::kBiMinimize | package::kBiSystemMenu | package::kBiHelp,
     {},
     {ws::kCaption | ws::kMaximizeBox | ws::kMinimizeBox | ws::kSysMenu, ws_ex::kContextHelp | ws_ex::kAppWindow}},
    {"HiddenTaskButtonAndEveryGovernedBitRemoved",
     package::kBsResizable | package::kBsHideTaskButton,
     0,
     {ws::kPopup | ws::kOverlappedWindow | ws::kVisible,
      ws_ex::kAppWindow | ws_ex::kContextHelp | ws_ex::kToolWindow | ws_ex::kTransparent | ws_ex::kLayered},
     {ws::kCaption | ws::kThickFrame | ws::kVisible, ws_ex::kLayered}},
};

class Appearance : public testing::TestWithParam<AppearanceCase> {};

TEST_P(Appearance, StylesFollowBorderStyleAndIcons) {
  const AppearanceCase& c = GetParam();
  Settings settings;
  settings.borderStyle = c.borderStyle;
  settings.borderIcons = c.borderIcons;
  const WindowStyles styles = appearanceStyles(settings, c.current.style, c.current.exStyle);
  EXPECT_EQ(styles.style, c.expected.style) << std::hex << styles.style;
  EXPECT_EQ(styles.exStyle, c.expected.exStyle) << std::hex << styles.exStyle;
}

// Case names become test names, so each must be unique and made only of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(WindowLayout, Appearance, testing::ValuesIn(kAppearanceCases),
                         [](const auto& info) { return info.param.name; });

TEST(WindowLayout, ScaleModeMapsTheFourSettingsValuesOnly) {
  namespace scale = platform::player_scale;
  const struct {
    uint32_t setting;
    std::optional<int> expected;
  } cases[] = {{package::kSmShowAll, scale::kShowAll},
               {package::kSmNoBorder, scale::kNoBorder},
               {package::kSmStretchFit, scale::kExactFit},
               {package::kSmNormal, scale::kNoScale},
               {0, std::nullopt},
               {package::kSmShowAll | package::kSmNormal, std::nullopt},
               {3, std::nullopt}};
  // Only a value equal to exactly one of the four flags maps to a mode; zero, two flags together
  // or any other value gives none.
  for (const auto& c : cases) EXPECT_EQ(playerScaleMode(c.setting), c.expected) << c.setting;
}

TEST(WindowLayout, CustomBackgroundOnlyWithItsOptionBit) {
  const struct {
    uint32_t flags;
    uint32_t colour;
    std::optional<uint32_t> expected;
  } cases[] = {{package::kOptionCustomBackground, 0x00332211, 0x112233},
               {package::kOptionCustomBackground | package::kOptionMuteSpeakers, 0xFF0000FF, 0xFF0000},
               {0, 0x00332211, std::nullopt},
               {package::kOptionSplashAbout, 0x00332211, std::nullopt}};
  // The stored colour has its low byte first, so 0x00332211 comes back as 0x112233, and the top
  // byte is dropped, so 0xFF0000FF gives 0xFF0000. Without the custom-background bit nothing is
  // returned, whatever other options are set.
  for (const auto& c : cases) EXPECT_EQ(customBackground(c.flags, c.colour), c.expected) << std::hex << c.colour;
}

struct PlacementCase {
  std::string name;
  uint32_t windowSize;
  Size custom;  // fields 15, 16
  uint32_t position;
  Size customPosition;  // fields 18, 19
  std::optional<Size> movie;
  FramePlacement expected;
};

// These are the fixed inputs to windowPlacement: the screen, the border the frame adds around the
// client area and the window's present frame size.
constexpr Size kScreen{1024, 768};
constexpr Size kBorder{16, 39};
constexpr Size kCurrent{300, 200};

const PlacementCase kPlacementCases[] = {
    {"DefaultIsTheMovieSizePlusBorder", package::kSsDefault, {}, 0, {}, Size{550, 400}, {{0, 0, 566, 439}, false}},
    {"DefaultWithoutMovieKeepsTheCurrentSize", package::kSsDefault, {}, 0, {}, std::nullopt, {{0, 0, 300, 200}, false}},
    {"DefaultWithAnEmptyStageKeepsTheCurrentSize",
     package::kSsDefault,
     {},
     0,
     {},
     Size{0, 400},
     {{0, 0, 300, 200}, false}},
    {"MaximizedSizesLikeDefaultAndShowsMaximized",
     package::kSsMaximized,
     {},
     package::kAsScreenCenter,
     {},
     Size{550, 400},
     {{229, 164, 795, 603}, true}},
    {"CustomizedTakesBothFields", package::kSsCustomized, {640, 480}, 0, {}, Size{550, 400}, {{0, 0, 640, 480}, false}},
    {"PercentHalfOfTheScreen", package::kSsPercent, {0, 50}, 0, {}, std::nullopt, {{0, 0, 512, 384}, false}},
    {"PercentTruncates", package::kSsPercent, {0, 33}, 0, {}, std::nullopt, {{0, 0, 337, 253}, false}},
    {"FullScreenIgnoresThePosition",
     package::kSsFullScreen,
     {},
     package::kAsBottomRight,
     {},
     Size{550, 400},
     {{0, 0, 1024, 768}, false}},
    {"TopCenter", package::kSsCustomized, {301, 201}, package::kAsTopCenter, {}, {}, {{361, 0, 662, 201}, false}},
    {"TopRight", package::kSsCustomized, {301, 201}, package::kAsTopRight, {}, {}, {{723, 0, 1024, 201}, false}},
    {"CenterLeft", package::kSsCustomized, {301, 201}, package::kAsCenterLeft, {}, {}, {{0, 283, 301, 484}, false}},
    {"ScreenCenter",
     package::kSsCustomized,
     {301, 201},
     package::kAsScreenCenter,
     {},
     {},
     {{361, 283, 662, 484}, false}},
    {"CenterRight",
     package::kSsCustomized,
     {301, 201},
     package::kAsCenterRight,
     {},
     {},
     {{723, 283, 1024, 484}, false}},
    {"BottomLeft", package::kSsCustomized, {301, 201}, package::kAsBottomLeft, {}, {}, {{0, 567, 301, 768}, false}},
    {"BottomCenter",
     package::kSsCustomized,
     {301, 201},
     package::kAsBottomCenter,
     {},
     {},
     {{361, 567, 662, 768}, false}},
    {"BottomRight",
     package::kSsCustomized,
     {301, 201},
     package::kAsBottomRight,
     {},
     {},
     {{723, 567, 1024, 768}, false}},
    {"CentredLargerThanTheScreenOverhangsWithHalvesTowardZero",
     package::kSsCustomized,
     {1101, 800},
     package::kAsScreenCenter,
     {},
     {},
     {{-38, -16, 1063, 784}, false}},
    {"CustomPosition",
     package::kSsCustomized,
     {301, 201},
     package::kAsCustom,
     {100, 50},
     {},
     {{100, 50, 401, 251}, false}},
    {"PercentPosition", package::kSsCustomized, {301, 201}, 10, {25, 50}, {}, {{256, 384, 557, 585}, false}},
    {"UnknownPositionIsTopLeft", package::kSsCustomized, {301, 201}, 11, {25, 50}, {}, {{0, 0, 301, 201}, false}},
};

class Placement : public testing::TestWithParam<PlacementCase> {};

TEST_P(Placement, FrameFollowsSizeAndPosition) {
  const PlacementCase& c = GetParam();
  Settings settings;
  settings.windowSize = c.windowSize;
  // The settings fields are 16-bit, so case values must stay below 65536.
  settings.customWidth = static_cast<uint16_t>(c.custom.width);
  settings.customHeight = static_cast<uint16_t>(c.custom.height);
  settings.position = c.position;
  settings.customX = static_cast<uint16_t>(c.customPosition.width);
  settings.customY = static_cast<uint16_t>(c.customPosition.height);
  // Centring halves the spare space toward zero, so (1024 - 301) / 2 = 361.5 gives 361 and (1024 -
  // 1101) / 2 = -38.5 gives -38, letting a larger frame overhang both sides. Position 10 reads the
  // custom position as screen percentages, 25% of 1024 = 256. An unknown position and full screen
  // both land at the top left.
  const FramePlacement placement = windowPlacement(settings, kScreen, c.movie, kBorder, kCurrent);
  EXPECT_EQ(placement.frame, c.expected.frame);
  EXPECT_EQ(placement.maximized, c.expected.maximized);
}

INSTANTIATE_TEST_SUITE_P(WindowLayout, Placement, testing::ValuesIn(kPlacementCases),
                         [](const auto& info) { return info.param.name; });

// The expected left is 65535% of 100000 = 65,535,000, but 65535 × 100000 = 6,553,500,000 exceeds
// the 32-bit signed limit, so the percentage needs wider arithmetic. Percentages above 100 are not
// clamped.
TEST(WindowLayout, PercentPositionOnAHugeScreenDoesNotOverflow) {
  Settings settings;
  settings.windowSize = package::kSsCustomized;
  settings.position = 10;
  settings.customX = 65535;
  const FramePlacement placement = windowPlacement(settings, {100000, 768}, {}, kBorder, kCurrent);
  EXPECT_EQ(placement.frame.left, 65535000);
}

struct RatioCase {
  std::string name;
  Rect start;
  Rect end;
  float ratio;
  Rect expected;
};

// A 640x480 movie in a frame with a 16x39 border.
constexpr Rect kMovieFrame{100, 100, 756, 619};
constexpr float kFourThirds = 4.0f / 3.0f;

// The client is the frame minus the border. When the width changes, the height follows it;
// otherwise a changed height sets the width, and the dragged top-left is kept. For the right-edge
// drag, 916 - 100 - 16 = 800 wide gives 600 high, and adding 39 puts the bottom at 739. For the
// left-edge drag, 720 wide gives 540 + 39 = 579, so the bottom is 679. A ratio of zero or less
// returns the dragged frame unchanged.
const RatioCase kRatioCases[] = {
    {"BottomEdgeDragChangesTheWidth", kMovieFrame, {100, 100, 756, 739}, kFourThirds, {100, 100, 916, 739}},
    {"RightEdgeDragChangesTheHeightRounded", kMovieFrame, {100, 100, 916, 619}, kFourThirds, {100, 100, 916, 739}},
    {"CornerDragFollowsTheWidth", kMovieFrame, {100, 100, 916, 700}, kFourThirds, {100, 100, 916, 739}},
    {"LeftEdgeDragKeepsTheNewTopLeft", kMovieFrame, {20, 100, 756, 619}, kFourThirds, {20, 100, 756, 679}},
    {"MoveOnlyKeepsTheSize", kMovieFrame, {300, 50, 956, 569}, kFourThirds, {300, 50, 956, 569}},
    {"ZeroRatioChangesNothing", kMovieFrame, {100, 100, 756, 739}, 0.0f, {100, 100, 756, 739}},
    {"NegativeRatioChangesNothing", kMovieFrame, {100, 100, 756, 739}, -1.0f, {100, 100, 756, 739}},
};

class KeepRatio : public testing::TestWithParam<RatioCase> {};

TEST_P(KeepRatio, ClientAreaKeepsTheRatio) {
  const RatioCase& c = GetParam();
  EXPECT_EQ(keepRatio(c.start, c.end, kBorder, c.ratio), c.expected);
}

INSTANTIATE_TEST_SUITE_P(WindowLayout, KeepRatio, testing::ValuesIn(kRatioCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace plumet::projector
