// The pages of the configuration sheet, each with its part of the record,
// and the small vocabulary they build their controls with.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "package/settings.h"
#include "platform/property_sheet.h"
#include "ui/config_sheet.h"

namespace plumet::ui {

struct ConfigPage {
  platform::SheetPage (*show)(const package::Settings& settings, const ConfigSources& sources);
  void (*confirm)(const platform::PropertySheet& sheet, package::Settings& settings);
  // After the user changed a control: the page's rules for what depends on it.
  void (*changed)(platform::PropertySheet& sheet, std::string_view id, const ConfigSources& sources);
};

// The id the pages' rules hear when the sheet opens.
inline constexpr std::string_view kEveryControl = "";

// Whether a rule about control `about` must run after `changed` changed.
inline bool concerns(std::string_view changed, std::string_view about) {
  return changed == kEveryControl || changed == about;
}

// In the order the sheet shows them.
extern const ConfigPage kAppearancePage;
extern const ConfigPage kSizeAndPositionPage;
extern const ConfigPage kInteractionPage;
extern const ConfigPage kBehaviourPage;
extern const ConfigPage kMiscellaneousPage;

// Controls.
platform::SheetControl radioGroup(std::string id, std::string caption, std::vector<std::string> items, int64_t chosen);
platform::SheetControl checkBox(std::string id, std::string caption, bool checked);
platform::SheetControl checkBox(std::string id, std::string caption, uint32_t field, uint32_t bit);
platform::SheetControl edit(std::string id, std::string caption, std::string text, size_t maxLength);
platform::SheetControl spin(std::string id, std::string caption, int64_t value, int64_t minimum, int64_t maximum);
platform::SheetControl dropDown(std::string id, std::string caption, std::vector<std::string> items, int64_t chosen);
platform::SheetControl browse(std::string id, std::string folder, std::vector<platform::FileFilter> filters);

// Choices stored as values: the index of the field's value, -1 for none.
int64_t choiceOf(uint32_t field, std::initializer_list<uint32_t> values);
// Choices stored as bits of a set: the first item whose bit is set.
int64_t bitChoiceOf(uint32_t field, std::initializer_list<uint32_t> bits);

// Reading back; a group with nothing chosen leaves its field alone.
int64_t valueOf(const platform::PropertySheet& sheet, std::string_view id);
bool isChecked(const platform::PropertySheet& sheet, std::string_view id);
void storeChoice(const platform::PropertySheet& sheet, std::string_view id, uint32_t& field,
                 std::initializer_list<uint32_t> values);
void storeBitChoice(const platform::PropertySheet& sheet, std::string_view id, uint32_t& field,
                    std::initializer_list<uint32_t> bits);
void storeBit(const platform::PropertySheet& sheet, std::string_view id, uint32_t& field, uint32_t bit);

// Check boxes that stand for one bit of a field each.
struct FlagBox {
  std::string_view id;
  std::string_view caption;
  uint32_t package::Settings::*field;
  uint32_t bit;
  std::string_view group = {};
};
void addFlagBoxes(std::vector<platform::SheetControl>& controls, const package::Settings& settings,
                  std::span<const FlagBox> boxes);
void storeFlagBoxes(const platform::PropertySheet& sheet, package::Settings& settings, std::span<const FlagBox> boxes);

void setEnabled(platform::PropertySheet& sheet, std::initializer_list<std::string_view> ids, bool enabled);

}  // namespace plumet::ui
