// Miscellaneous: help file, mute, splash window and background colour.
#include "ui/config_pages.h"

namespace plumet::ui {

namespace {

using package::Settings;
using platform::PropertySheet;

// The limit counts characters, not bytes; the edit and chooseHelpFile both use it.
constexpr size_t kHelpFileCharacters = 256;

// Kept apart from the other boxes so the help box comes before the help file edit and browse
// button, and the rest come after them.
constexpr FlagBox kHelpBox[] = {{"useHelp", "Use help file", &Settings::optionFlags, package::kOptionHelpFile}};
constexpr FlagBox kFlagBoxes[] = {
    {"mute", "Mute", &Settings::optionFlags, package::kOptionMuteSpeakers},
    {"splash", "Use About Box as splash window", &Settings::optionFlags, package::kOptionSplashAbout},
    {"customBackground", "Custom background color", &Settings::optionFlags, package::kOptionCustomBackground},
};

// The help opener hands the file to the desktop's viewer, which takes
// documents of other kinds too.
const std::vector<platform::FileFilter> kHelpFilters = {
    {"Help files", {"*.chm", "*.hlp"}},
    {"Documents", {"*.pdf", "*.html", "*.htm", "*.txt"}},
    {"All files", {"*"}},
};

platform::SheetControl colourButton(uint32_t colour) {
  platform::SheetControl control;
  control.id = "background";
  control.kind = platform::ControlKind::kColourButton;
  control.caption = "Background color";
  // Only the low 24 bits are kept, so 0xFF123456 shows as 0x123456; confirm masks the same way.
  control.value = colour & 0xFFFFFF;
  return control;
}

size_t characterCount(std::string_view text) {
  size_t count = 0;
  // Counts UTF-8 characters by counting every byte that is not a continuation byte (10xxxxxx):
  // café in five bytes gives 4.
  for (const char byte : text) count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
  return count;
}

platform::SheetPage show(const Settings& settings, const ConfigSources&) {
  platform::SheetPage page{"Miscellaneous", {}};
  auto& controls = page.controls;
  addFlagBoxes(controls, settings, kHelpBox);
  controls.push_back(edit("helpFile", "Help file", settings.helpFile, kHelpFileCharacters));
  // The browse button has no caption and offers the help filters; its chosen path lands in its own
  // text, which chooseHelpFile reads.
  controls.push_back(browse("helpBrowse", {}, kHelpFilters));
  addFlagBoxes(controls, settings, kFlagBoxes);
  controls.push_back(colourButton(settings.backgroundColour));
  return page;
}

void confirm(const PropertySheet& sheet, Settings& settings) {
  storeFlagBoxes(sheet, settings, kHelpBox);
  storeFlagBoxes(sheet, settings, kFlagBoxes);
  // The path is taken whether or not Use help file is checked.
  settings.helpFile = sheet.find("helpFile")->text;
  settings.backgroundColour = static_cast<uint32_t>(valueOf(sheet, "background")) & 0xFFFFFF;
}

// A path longer than the edit holds would be stored cut short, naming
// another file: it is not taken.
void chooseHelpFile(PropertySheet& sheet) {
  const std::string& chosen = sheet.find("helpBrowse")->text;
  // A 300-character pick leaves the edit as it was.
  if (characterCount(chosen) <= kHelpFileCharacters) sheet.find("helpFile")->text = chosen;
}

void changed(PropertySheet& sheet, std::string_view id, const ConfigSources&) {
  // Edit and browse are enabled only while the help box is checked.
  if (concerns(id, "useHelp")) setEnabled(sheet, {"helpFile", "helpBrowse"}, isChecked(sheet, "useHelp"));
  if (id == "helpBrowse") chooseHelpFile(sheet);
  if (concerns(id, "background")) {
    platform::SheetControl* button = sheet.find("background");
    // Text and its contrasting colour are both refreshed from the button's value, so the label
    // stays readable on the new colour.
    button->text = colourText(static_cast<uint32_t>(button->value));
    button->textColour = contrastColour(static_cast<uint32_t>(button->value));
  }
}

}  // namespace

const ConfigPage kMiscellaneousPage{show, confirm, changed};

}  // namespace plumet::ui
