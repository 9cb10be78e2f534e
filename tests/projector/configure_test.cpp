// "Config..." in the context menu: the user's choices reach the window at
// once and are kept for the next run; a cancelled sheet leaves no trace.
// (The desktop test starts the projector again to see them kept.)
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "package/settings.h"
#include "package/settings_cache.h"
#include "projector/app_fixture.h"

namespace plumet::projector {
namespace {

using namespace platform;
using fixture::App;

// Project settings for both tests: the caption "Before" and the muted speakers are what the tests
// later compare against, and rBtnClk with extendContextMenu make a right click open a context menu
// whose last item is "Config...".
constexpr std::string_view kConfigurable =
    "borderStyle = $BSSINGLE\nwindowSize = $SSCUSTOMIZED\ncustomWidth = 556\ncustomHeight = 426\n"
    "pos = 9\ncustomX = 100\ncustomY = 100\ncaption = Before\nbMuteSpeakers = true\n"
    "rBtnClk = $RBCONTEXTMENU\nextendContextMenu = $CMCONFIGURE\n";

// Joins the gtest fixture with App, which supplies the headless desktop, the projector, the
// project frame and start/finish.
class ConfigureTest : public ::testing::Test, public App {
 protected:
  // The user opens the sheet from the context menu and does `answer`.
  void configure(SheetAnswer answer) {
    // The sheet answer and the menu choice are queued before the right click, so the menu and the
    // sheet it opens find their answers ready once pump() delivers the click.
    desktop.answerPropertySheets({std::move(answer)});
    desktop.chooseMenuItems({frame_command::kConfigure});
    desktop.click({300, 300}, MouseButton::kRight);
    pump();
  }
  // Raw bytes stored under "Settings"/"Options"; the cancel test compares them byte for byte
  // before and after the sheet.
  std::optional<std::vector<uint8_t>> storedOptions() {
    return projector->profileStore()->readBinary("Settings", "Options");
  }
  // Always-on-top is read from the frame's extended style bits.
  bool topMost() { return (desktop.exStyle(frame()) & ws_ex::kTopMost) != 0; }
};

TEST_F(ConfigureTest, ConfirmedChoicesApplyAndOutliveTheRun) {
  project(std::string(kConfigurable));
  ASSERT_TRUE(start());
  // value() needs the desktop to report a mute state; the project's bMuteSpeakers has muted the
  // speakers by the time start() returns.
  ASSERT_TRUE(desktop.speakerMuted().value());
  // Control values for the sheet, then true for a confirmed sheet: width 300, height 200 and
  // alignment 0 are expected to put the frame at Rect{0, 0, 300, 200}, and mute 0 should lift the
  // mute.
  configure({{{"caption", std::string("After")},
              {"alwaysOnTop", 1},
              {"width", 300},
              {"height", 200},
              {"alignment", 0},
              {"showInTray", 1},
              {"mute", 0}},
             true});

  ASSERT_EQ(desktop.menusShown().size(), 1u);
  EXPECT_EQ(desktop.menusShown()[0].items.back().item.text, "Config...");
  ASSERT_EQ(desktop.propertySheets().size(), 1u);
  // The sheet's title, confirmation and page names, as the desktop reports them for the frame.
  const nlohmann::json shown = desktop.report(frame())["propertySheets"];
  EXPECT_EQ(shown, nlohmann::json::parse(R"([{"title": "Configuration", "confirmed": true, "pages":
      ["Appearance", "Size and Position", "Interaction", "Behaviour", "Miscellaneous"]}])"));
  EXPECT_EQ(desktop.windowText(frame()), "After");
  EXPECT_TRUE(topMost());
  EXPECT_EQ(desktop.windowRect(frame()), (Rect{0, 0, 300, 200}));
  EXPECT_TRUE(desktop.isVisible(frame()));
  ASSERT_EQ(desktop.trayIcons().size(), 1u);
  EXPECT_EQ(desktop.trayIcons()[0].tip, "After");
  EXPECT_FALSE(desktop.speakerMuted().value()) << "the mute found at start is back";
  // What the next run starts from.
  const package::ProjectRecords next = package::loadProjectRecords(*package, projector->profileStore());
  EXPECT_EQ(next.settings, projector->settings());
  EXPECT_EQ(next.settings.caption, "After");
  finish();
}

TEST_F(ConfigureTest, CancelledSheetChangesNothing) {
  project(std::string(kConfigurable));
  ASSERT_TRUE(start());
  // Snapshots of the stored options and the frame before the sheet opens; both must be unchanged
  // after the cancel.
  const auto before = storedOptions();
  const Rect frameBefore = desktop.windowRect(frame());
  configure({{{"caption", std::string("After")}, {"alwaysOnTop", 1}}, false});
  ASSERT_EQ(desktop.propertySheets().size(), 1u);
  EXPECT_FALSE(desktop.propertySheets()[0].confirmed);
  // The cancelled sheet's pages still hold the typed caption, so the values did reach the
  // controls; only the cancel kept them from being applied.
  EXPECT_EQ(desktop.propertySheets()[0].closed[0].controls.back().text, "After") << "the user typed it";
  EXPECT_EQ(storedOptions(), before);
  EXPECT_EQ(projector->settings().caption, "Before");
  EXPECT_EQ(desktop.windowText(frame()), "Before");
  EXPECT_EQ(desktop.windowRect(frame()), frameBefore);
  EXPECT_FALSE(topMost());
  finish();
}

}  // namespace
}  // namespace plumet::projector
