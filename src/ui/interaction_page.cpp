// Interaction: what mouse buttons and keys do, the system flags, and the
// keys that close the window.
#include "package/hot_key.h"
#include "ui/config_pages.h"

namespace plumet::ui {

namespace {

using package::Settings;
using platform::PropertySheet;

// Each list holds the setting values in the order of the radio captions in show, so a value's
// position is the button that stands for it; reordering one without the other mixes up the
// choices.
constexpr std::initializer_list<uint32_t> kLeftButton = {package::kLbSend, package::kLbDrag, package::kLbIgnore};
constexpr std::initializer_list<uint32_t> kRightButton = {package::kRbSend, package::kRbContextMenu,
                                                          package::kRbIgnore};
constexpr std::initializer_list<uint32_t> kKeyPress = {package::kKpSend, package::kKpIgnore};

// The Disable Windows keys box sets a bit in keyPress, the same field whose send and ignore bits
// the Key Press radio group reads. The system boxes share systemFlags, and the two exit boxes
// share exitKeys with the hot key field of the same group.
constexpr FlagBox kFlagBoxes[] = {
    {"disableWindowKeys", "Disable Windows keys", &Settings::keyPress, package::kKpDisableWindowKeys, "Key Press"},
    {"disableAltTab", "Disable ALT-TAB and ALT-CTRL-DEL(for win9x only)", &Settings::systemFlags,
     package::kSystemDisableTaskSwitch},
    {"disableCursor", "Disable cursors", &Settings::systemFlags, package::kSystemHideCursor},
    {"disableScreenSaver", "Disable Screen Savers", &Settings::systemFlags, package::kSystemNoScreenSaver},
    {"exitEsc", "ESC", &Settings::exitKeys, package::kEkEsc, "Exit Keys"},
    {"exitHotKey", "Custom Hot Key", &Settings::exitKeys, package::kEkHotKey, "Exit Keys"},
};

platform::SheetControl hotKeyField(const Settings& settings) {
  platform::SheetControl control;
  control.id = "hotKey";
  control.kind = platform::ControlKind::kHotKey;
  control.caption = "Hot Key";
  control.group = "Exit Keys";
  // Packs the key code into the low 16 bits and the modifiers above them: code 0x41 with modifiers
  // 0x3 gives 0x30041, which hotKeyOf splits back.
  control.value = settings.hotKeyCode | int64_t{settings.hotKeyModifiers} << 16;
  return control;
}

package::HotKey hotKeyOf(int64_t value) {
  return {static_cast<uint16_t>(value & 0xFFFF), static_cast<uint16_t>((value >> 16) & 0xFFFF)};
}

// The mouse filter ignores keys whenever the ignore bit is set.
int64_t keyPressChoice(uint32_t keyPress) {
  // Ignore wins when both bits are set, giving the second button; neither bit gives -1, so no
  // button starts selected.
  if (keyPress & package::kKpIgnore) return 1;
  return (keyPress & package::kKpSend) ? 0 : -1;
}

platform::SheetPage show(const Settings& settings, const ConfigSources&) {
  platform::SheetPage page{"Interaction", {}};
  auto& controls = page.controls;
  controls.push_back(radioGroup("leftButton", "Left Mouse Button Click",
                                {"Send to Flash Player", "Drag window", "Ignore"},
                                choiceOf(settings.leftButton, kLeftButton)));
  controls.push_back(radioGroup("rightButton", "Right Mouse Button Click",
                                {"Show Flash Player menu", "Show Context menu", "Ignore"},
                                choiceOf(settings.rightButton, kRightButton)));
  controls.push_back(
      radioGroup("keyPress", "Key Press", {"Send to Flash Player", "Ignore"}, keyPressChoice(settings.keyPress)));
  addFlagBoxes(controls, settings, kFlagBoxes);
  controls.push_back(hotKeyField(settings));
  return page;
}

void confirm(const PropertySheet& sheet, Settings& settings) {
  storeChoice(sheet, "leftButton", settings.leftButton, kLeftButton);
  storeChoice(sheet, "rightButton", settings.rightButton, kRightButton);
  // keyPress also carries the Disable Windows keys bit, so its choice goes through storeBitChoice
  // rather than storeChoice.
  storeBitChoice(sheet, "keyPress", settings.keyPress, kKeyPress);
  storeFlagBoxes(sheet, settings, kFlagBoxes);
  const package::HotKey key = hotKeyOf(valueOf(sheet, "hotKey"));
  settings.hotKeyCode = key.code;
  settings.hotKeyModifiers = key.modifiers;
}

void changed(PropertySheet& sheet, std::string_view id, const ConfigSources&) {
  if (!concerns(id, "hotKey")) return;
  platform::SheetControl* field = sheet.find("hotKey");
  // The text is rebuilt from the packed value on every change, so the shown name follows the keys
  // pressed.
  field->text = package::hotKeyText(hotKeyOf(field->value));
}

}  // namespace

const ConfigPage kInteractionPage{show, confirm, changed};

}  // namespace plumet::ui
