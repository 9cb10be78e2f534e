// Appearance: window shape and mask, border, border icons, scale mode and
// caption.
#include <algorithm>
#include <filesystem>

#include "ui/config_pages.h"

namespace plumet::ui {

namespace {

using package::Settings;
using platform::PropertySheet;

// Each list is in the order of its radio group's items in show(). An item's index is therefore its
// position here, which lets choiceOf and storeChoice translate between the two.
constexpr std::initializer_list<uint32_t> kShapes = {package::kWsRectangle, package::kWsTransparent, package::kWsMask};
constexpr std::initializer_list<uint32_t> kBorders = {package::kBsNone, package::kBsSingle, package::kBsResizable};
constexpr std::initializer_list<uint32_t> kScaleModes = {package::kSmShowAll, package::kSmNormal, package::kSmNoBorder,
                                                         package::kSmStretchFit};

// The first two share borderStyle with the border radio group. storeBitChoice clears only the bits
// in kBorders, so these flags survive it, whichever of the two runs first.
constexpr FlagBox kFlagBoxes[] = {
    {"smallCaption", "Small caption", &Settings::borderStyle, package::kBsSmallCaption, "Border Style"},
    {"hideTaskButton", "Hide Taskbar button", &Settings::borderStyle, package::kBsHideTaskButton, "Border Style"},
    {"maximize", "Maximize", &Settings::borderIcons, package::kBiMaximize, "Border Icons"},
    {"minimize", "Minimize", &Settings::borderIcons, package::kBiMinimize, "Border Icons"},
    {"systemMenu", "System menu", &Settings::borderIcons, package::kBiSystemMenu, "Border Icons"},
    {"help", "Help", &Settings::borderIcons, package::kBiHelp, "Border Icons"},
};

// The masks the application carries, and the record's own when it names
// another, so that confirming keeps it.
std::vector<std::string> maskItems(const Settings& settings, const ConfigSources& sources) {
  // The drop-down shows these names, and confirm() reads the chosen name back out of the same list
  // by index.
  std::vector<std::string> items = sources.maskNames;
  // The record's name is added only when it is non-empty and not already listed. This way no name
  // appears twice, and a mask the folder lacks can still be shown and kept.
  if (!settings.maskName.empty() && std::find(items.begin(), items.end(), settings.maskName) == items.end())
    items.push_back(settings.maskName);
  return items;
}

platform::SheetPage show(const Settings& settings, const ConfigSources& sources) {
  platform::SheetPage page{"Appearance", {}};
  auto& controls = page.controls;
  controls.push_back(radioGroup("shape", "Window Shape", {"Rectangle", "Transparent background", "Set clip shape"},
                                choiceOf(settings.windowShape, kShapes)));
  std::vector<std::string> masks = maskItems(settings, sources);
  const auto named = std::find(masks.begin(), masks.end(), settings.maskName);
  // An index of -1 leaves the drop-down with nothing chosen, for example when the record's mask
  // name is empty and no listed name is empty.
  const int64_t chosen = named == masks.end() ? -1 : named - masks.begin();
  controls.push_back(dropDown("mask", "Mask", std::move(masks), chosen));
  // Browsing starts in the run folder and shows only .msk files; chooseMaskFile rejects anything
  // outside that folder.
  controls.push_back(browse("maskBrowse", sources.runFolder, {{"Window masks", {"*.msk"}}}));
  controls.push_back(radioGroup("border", "Border Style", {"None", "Single", "Resizable"},
                                bitChoiceOf(settings.borderStyle, kBorders)));
  addFlagBoxes(controls, settings, kFlagBoxes);
  controls.push_back(radioGroup("scale", "Scale", {"Show all", "100%", "No border", "Exact Fit"},
                                choiceOf(settings.scaleMode, kScaleModes)));
  // The caption is limited to the record's fixed text size.
  controls.push_back(edit("caption", "Caption/Taskbar text", settings.caption, package::kFixedTextBytes));
  return page;
}

void confirm(const PropertySheet& sheet, Settings& settings) {
  storeChoice(sheet, "shape", settings.windowShape, kShapes);
  const platform::SheetControl* mask = sheet.find("mask");
  // The mask name changes only while the mask shape is chosen and an item is selected; otherwise
  // the stored name stays as it was.
  if (settings.windowShape == package::kWsMask && mask->value >= 0) settings.maskName = mask->items[mask->value];
  storeBitChoice(sheet, "border", settings.borderStyle, kBorders);
  storeFlagBoxes(sheet, settings, kFlagBoxes);
  storeChoice(sheet, "scale", settings.scaleMode, kScaleModes);
  // The caption is copied as typed, with its length bounded by the edit's maxLength.
  settings.caption = sheet.find("caption")->text;
}

// A mask file chosen in the folder of the application's masks selects that
// mask; a file elsewhere is not one the window can take.
void chooseMaskFile(PropertySheet& sheet, const ConfigSources& sources) {
  const std::filesystem::path chosen = sheet.find("maskBrowse")->text;
  platform::SheetControl* mask = sheet.find("mask");
  // Appending an empty element and normalising adds a trailing separator, so "a/b", "a/b/" and
  // "a/./b" all compare equal.
  const auto folder = [](const std::filesystem::path& path) { return (path / "").lexically_normal(); };
  if (chosen.extension() != ".msk" || folder(chosen.parent_path()) != folder(sources.runFolder)) return;
  // The stem must match an item already listed. Nothing is added, so an unlisted file leaves the
  // choice unchanged.
  const auto named = std::find(mask->items.begin(), mask->items.end(), chosen.stem().string());
  if (named != mask->items.end()) mask->value = named - mask->items.begin();
}

void changed(PropertySheet& sheet, std::string_view id, const ConfigSources& sources) {
  // Index 2 is "Set clip shape", the mask shape, and the mask controls are usable only then. The
  // kEveryControl call at opening applies this rule from the start.
  if (concerns(id, "shape")) setEnabled(sheet, {"mask", "maskBrowse"}, valueOf(sheet, "shape") == 2);
  // The browse id is matched exactly, not through concerns(), so the opening call does not pick a
  // file.
  if (id == "maskBrowse") chooseMaskFile(sheet, sources);
}

}  // namespace

// The page's three functions are in the order ConfigPage declares them.
const ConfigPage kAppearancePage{show, confirm, changed};

}  // namespace plumet::ui
