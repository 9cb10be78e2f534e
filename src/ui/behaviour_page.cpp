// Behaviour: window state and tray flags, and the items the context menu
// adds.
#include "ui/config_pages.h"

namespace plumet::ui {

namespace {

using package::Settings;
using platform::PropertySheet;

// The first five boxes have no group, and the four menu items share one. appIcon depends on
// showInTray; see changed().
constexpr FlagBox kFlagBoxes[] = {
    {"alwaysOnTop", "Always on top", &Settings::behaviourFlags, package::kBehaviourAlwaysOnTop},
    {"showInTray", "Show in the system tray", &Settings::behaviourFlags, package::kBehaviourShowInTray},
    {"appIcon", "Use the application icon", &Settings::behaviourFlags, package::kBehaviourAppIconInTray},
    {"startMinimized", "Start minimized", &Settings::behaviourFlags, package::kBehaviourStartMinimized},
    {"autoPlay", "Auto play", &Settings::behaviourFlags, package::kBehaviourAutoPlay},
    {"menuConfigure", "Configure", &Settings::contextMenu, package::kCmConfigure, "Add to Context Menu"},
    {"menuFlashPlayer", "Flash Player menu", &Settings::contextMenu, package::kCmFlashPlay, "Add to Context Menu"},
    {"menuAbout", "About", &Settings::contextMenu, package::kCmAbout, "Add to Context Menu"},
    {"menuHelp", "Help", &Settings::contextMenu, package::kCmHelp, "Add to Context Menu"},
};

platform::SheetPage show(const Settings& settings, const ConfigSources&) {
  platform::SheetPage page{"Behaviour", {}};
  addFlagBoxes(page.controls, settings, kFlagBoxes);
  return page;
}

// A disabled box still holds its bit, which is stored as it stands.
void confirm(const PropertySheet& sheet, Settings& settings) {
  // Every box, including appIcon while it is disabled, writes its bit from its checked state.
  storeFlagBoxes(sheet, settings, kFlagBoxes);
}

void changed(PropertySheet& sheet, std::string_view id, const ConfigSources&) {
  // This rule also runs at opening through kEveryControl, so appIcon starts disabled when
  // showInTray is unchecked.
  if (concerns(id, "showInTray")) setEnabled(sheet, {"appIcon"}, isChecked(sheet, "showInTray"));
}

}  // namespace

// The page's three functions are in the order ConfigPage declares them.
const ConfigPage kBehaviourPage{show, confirm, changed};

}  // namespace plumet::ui
