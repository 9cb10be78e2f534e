/*
 * Builds the configuration property sheet from a settings record, shows it, and writes the user's
 * choices back. configSheet collects each page's controls and installs one change handler that
 * passes every change to every page's rules. confirmConfigSheet then lets each page store its part
 * back into the record, in the same page order. The rest is the shared vocabulary: constructors
 * for each control kind, and helpers that map record fields to choice indexes and bits and back.
 */
#include "ui/config_sheet.h"

#include <algorithm>
#include <cstdio>

#include "package/settings_cache.h"
#include "ui/config_pages.h"

namespace plumet::ui {

namespace {

// Both the sheet's page order and the order of confirmation follow this array.
constexpr const ConfigPage* kPages[] = {&kAppearancePage, &kSizeAndPositionPage, &kInteractionPage, &kBehaviourPage,
                                        &kMiscellaneousPage};

}  // namespace

platform::PropertySheet configSheet(const package::Settings& settings, const ConfigSources& sources) {
  platform::PropertySheet sheet;
  sheet.title = kConfigTitle;
  for (const ConfigPage* page : kPages) sheet.pages.push_back(page->show(settings, sources));
  // The sources are captured by value, so the handler keeps its own copy for as long as the sheet
  // keeps the handler.
  sheet.changed = [sources](platform::PropertySheet& changed, std::string_view id) {
    for (const ConfigPage* page : kPages) page->changed(changed, id, sources);
  };
  // The rules hold from the start: every page hears of everything once.
  sheet.changed(sheet, kEveryControl);
  return sheet;
}

void confirmConfigSheet(const platform::PropertySheet& sheet, package::Settings& settings) {
  for (const ConfigPage* page : kPages) page->confirm(sheet, settings);
}

bool configure(platform::Platform& platform, platform::WindowHandle owner, package::Settings& settings,
               const ConfigSources& sources, platform::ProfileStore* store) {
  // Pages see the record as it stands before the sheet is shown.
  platform::PropertySheet sheet = configSheet(settings, sources);
  // When showPropertySheet returns false, the record is not changed and nothing is stored.
  if (!platform.showPropertySheet(owner, sheet)) return false;
  confirmConfigSheet(sheet, settings);
  // A null store leaves saving to the caller; the record is updated either way.
  if (store) package::storeSettings(*store, settings);
  return true;
}

std::string colourText(uint32_t colour) {
  char text[16];
  // Only the low 24 bits are shown, as six hex digits; 0x12345678 gives "0x345678".
  std::snprintf(text, sizeof text, "0x%06X", colour & 0xFFFFFF);
  return text;
}

uint32_t contrastColour(uint32_t colour) {
  uint32_t contrast = 0;
  for (const int shift : {0, 8, 16}) {
    // Each byte below 127 becomes 0xFF and any other byte becomes 0, so 0x204080 gives 0xFFFF00.
    // The top byte is always 0.
    if (((colour >> shift) & 0xFF) < 127) contrast |= 0xFFu << shift;
  }
  return contrast;
}

// ---- the pages' vocabulary

platform::SheetControl radioGroup(std::string id, std::string caption, std::vector<std::string> items, int64_t chosen) {
  platform::SheetControl control;
  control.id = std::move(id);
  control.kind = platform::ControlKind::kRadioGroup;
  // A radio group forms its own group, named by its caption; dropDown clears this.
  control.group = caption;
  control.caption = std::move(caption);
  control.items = std::move(items);
  control.value = chosen;
  return control;
}

platform::SheetControl checkBox(std::string id, std::string caption, bool checked) {
  platform::SheetControl control;
  control.id = std::move(id);
  control.kind = platform::ControlKind::kCheckBox;
  control.caption = std::move(caption);
  // The bool is stored as 1 or 0, and isChecked tests for exactly 1.
  control.value = checked;
  return control;
}

platform::SheetControl checkBox(std::string id, std::string caption, uint32_t field, uint32_t bit) {
  return checkBox(std::move(id), std::move(caption), (field & bit) != 0);
}

platform::SheetControl edit(std::string id, std::string caption, std::string text, size_t maxLength) {
  platform::SheetControl control;
  control.id = std::move(id);
  control.kind = platform::ControlKind::kEdit;
  control.caption = std::move(caption);
  control.text = std::move(text);
  control.maxLength = maxLength;
  return control;
}

platform::SheetControl spin(std::string id, std::string caption, int64_t value, int64_t minimum, int64_t maximum) {
  platform::SheetControl control;
  control.id = std::move(id);
  control.kind = platform::ControlKind::kSpin;
  control.caption = std::move(caption);
  control.minimum = minimum;
  control.maximum = maximum;
  // The value shown is kept inside the range. std::clamp requires the minimum not to be above the
  // maximum.
  control.value = std::clamp(value, minimum, maximum);
  return control;
}

platform::SheetControl dropDown(std::string id, std::string caption, std::vector<std::string> items, int64_t chosen) {
  platform::SheetControl control = radioGroup(std::move(id), std::move(caption), std::move(items), chosen);
  control.kind = platform::ControlKind::kDropDown;
  // A drop-down reuses radioGroup's fields but belongs to no group.
  control.group.clear();
  return control;
}

platform::SheetControl browse(std::string id, std::string folder, std::vector<platform::FileFilter> filters) {
  platform::SheetControl control;
  control.id = std::move(id);
  control.kind = platform::ControlKind::kBrowse;
  control.caption = "...";
  control.folder = std::move(folder);
  control.filters = std::move(filters);
  return control;
}

int64_t choiceOf(uint32_t field, std::initializer_list<uint32_t> values) {
  int64_t index = 0;
  for (const uint32_t value : values) {
    // Only an exact match counts. A field holding a value not in the list, for example a shape
    // outside kShapes, gives -1.
    if (field == value) return index;
    ++index;
  }
  return -1;
}

int64_t bitChoiceOf(uint32_t field, std::initializer_list<uint32_t> bits) {
  int64_t index = 0;
  for (const uint32_t bit : bits) {
    // The first set bit wins: with bits {A, B, C} and a field of A|C, the result is 0.
    if (field & bit) return index;
    ++index;
  }
  return -1;
}

int64_t valueOf(const platform::PropertySheet& sheet, std::string_view id) {
  const platform::SheetControl* control = sheet.find(id);
  // A missing control reads as -1, which every store treats as nothing chosen.
  return control ? control->value : -1;
}

bool isChecked(const platform::PropertySheet& sheet, std::string_view id) {
  return valueOf(sheet, id) == 1;
}

void storeChoice(const platform::PropertySheet& sheet, std::string_view id, uint32_t& field,
                 std::initializer_list<uint32_t> values) {
  const int64_t chosen = valueOf(sheet, id);
  // Any index out of range, -1 included, leaves the field as it was.
  if (chosen >= 0 && static_cast<size_t>(chosen) < values.size()) field = values.begin()[chosen];
}

void storeBitChoice(const platform::PropertySheet& sheet, std::string_view id, uint32_t& field,
                    std::initializer_list<uint32_t> bits) {
  const int64_t chosen = valueOf(sheet, id);
  if (chosen < 0 || static_cast<size_t>(chosen) >= bits.size()) return;
  // Only the listed bits are cleared, so other flags in the same field keep their state.
  for (const uint32_t bit : bits) field &= ~bit;
  field |= bits.begin()[chosen];
}

void storeBit(const platform::PropertySheet& sheet, std::string_view id, uint32_t& field, uint32_t bit) {
  // A missing control reads as unchecked and clears the bit.
  if (isChecked(sheet, id)) {
    field |= bit;
  } else {
    field &= ~bit;
  }
}

void addFlagBoxes(std::vector<platform::SheetControl>& controls, const package::Settings& settings,
                  std::span<const FlagBox> boxes) {
  for (const FlagBox& box : boxes) {
    controls.push_back(checkBox(std::string(box.id), std::string(box.caption), settings.*box.field, box.bit));
    // Each box takes its table entry's group, which is empty when the entry gives none.
    controls.back().group = box.group;
  }
}

void storeFlagBoxes(const platform::PropertySheet& sheet, package::Settings& settings, std::span<const FlagBox> boxes) {
  for (const FlagBox& box : boxes) storeBit(sheet, box.id, settings.*box.field, box.bit);
}

void setEnabled(platform::PropertySheet& sheet, std::initializer_list<std::string_view> ids, bool enabled) {
  for (const std::string_view id : ids) {
    // Ids with no control are skipped.
    if (platform::SheetControl* control = sheet.find(id)) control->enabled = enabled;
  }
}

}  // namespace plumet::ui
