/*
 * Applies a user's changes to a sheet's controls. Each userSets overload finds the control by id,
 * refuses unknown or disabled ones, brings the input into the form its kind allows, stores it and
 * reports the change through the changed handler. Text is cut to maxLength characters for edits
 * only.
 */
#include "platform/property_sheet.h"

#include <algorithm>

namespace plumet::platform {

namespace {

// The first maxLength characters of UTF-8 text, as a native edit keeps them.
std::string_view limited(std::string_view text, size_t maxLength) {
  if (maxLength == 0) return text;
  size_t characters = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool continuation = (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
    // Each byte not of the form 10xxxxxx starts a character, and the text is cut just before the
    // start that would go past the limit; maxLength 2 on "aéb" (61 C3 A9 62) cuts at byte 3,
    // giving "aé".
    if (!continuation && characters++ == maxLength) return text.substr(0, i);
  }
  return text;
}

}  // namespace

SheetControl* PropertySheet::find(std::string_view id) {
  for (SheetPage& page : pages) {
    for (SheetControl& control : page.controls) {
      if (control.id == id) return &control;
    }
  }
  return nullptr;
}

const SheetControl* PropertySheet::find(std::string_view id) const {
  return const_cast<PropertySheet*>(this)->find(id);
}

bool PropertySheet::userSets(std::string_view id, int64_t value) {
  SheetControl* control = find(id);
  if (!control || !control->enabled) return false;
  switch (control->kind) {
    case ControlKind::kRadioGroup:
    case ControlKind::kDropDown:
      // Only an item can be chosen.
      if (value < 0 || static_cast<uint64_t>(value) >= control->items.size()) return false;
      break;
    case ControlKind::kCheckBox:
      value = value != 0;
      break;
    case ControlKind::kSpin:
    case ControlKind::kSlider:
      value = std::clamp(value, control->minimum, control->maximum);
      break;
    default:
      break;
  }
  control->value = value;
  return announce(control);
}

bool PropertySheet::userSets(std::string_view id, std::string_view text) {
  SheetControl* control = find(id);
  if (!control || !control->enabled) return false;
  control->text = control->kind == ControlKind::kEdit ? limited(text, control->maxLength) : text;
  return announce(control);
}

bool PropertySheet::announce(SheetControl* control) {
  // The handler may change the sheet's other controls, never their number.
  if (changed) changed(*this, std::string(control->id));
  return true;
}

}  // namespace plumet::platform
