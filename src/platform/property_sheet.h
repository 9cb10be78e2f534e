// A modal property sheet described as data: pages of controls that a
// backend shows as it can. The application owns what the controls mean: the
// sheet tells it of every change the user makes and it answers by updating
// values, ranges, texts and enabled states, which the backend shows again.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dialogs.h"

namespace plumet::platform {

enum class ControlKind {
  kRadioGroup,    // value: index of the chosen item, -1 for none; caption names the group
  kCheckBox,      // value: 0 or 1
  kEdit,          // text, at most maxLength characters when above 0
  kSpin,          // value within minimum..maximum
  kDropDown,      // value: index of the chosen item, -1 for none
  kSlider,        // value within minimum..maximum; text: the label beside it
  kColourButton,  // value: the colour (red, green, blue in bytes 0, 1, 2); text shown in textColour
  kHotKey,        // value: virtual-key code | modifiers << 16 (1 Shift, 2 Ctrl, 4 Alt); text shows it
  kBrowse,        // a "..." button choosing a file; text: the file chosen last
};

struct SheetControl {
  std::string id;  // unique within the sheet
  ControlKind kind = ControlKind::kCheckBox;
  std::string caption;
  // Neighbours of the same group are shown together under its name.
  std::string group;
  std::vector<std::string> items;  // radio groups and drop-down lists
  int64_t value = 0;
  std::string text;
  int64_t minimum = 0;
  int64_t maximum = 0;
  size_t maxLength = 0;
  bool enabled = true;
  uint32_t textColour = 0;          // colour buttons, as value
  std::vector<FileFilter> filters;  // browse buttons
  std::string folder;               // browse buttons: where the chooser opens
};

struct SheetPage {
  std::string title;
  std::vector<SheetControl> controls;
};

class PropertySheet {
 public:
  std::string title;
  std::vector<SheetPage> pages;
  // Called after the user changed the control with this id (a browse button:
  // chose a file; a colour button: chose a colour).
  std::function<void(PropertySheet& sheet, std::string_view id)> changed;

  SheetControl* find(std::string_view id);
  const SheetControl* find(std::string_view id) const;
  // The user's change: ignored for unknown or disabled controls, else
  // stored and announced.
  bool userSets(std::string_view id, int64_t value);
  bool userSets(std::string_view id, std::string_view text);

 private:
  bool announce(SheetControl* control);
};

}  // namespace plumet::platform
