// Interaction: what the mouse buttons and keys do, the hot key, and the
// system flags (task switching, cursor, screen saver).
#include "hostobjects/settings_object.h"
#include "package/hot_key.h"
#include "script/runtime/strings.h"

namespace plumet::hostobjects {

namespace {

using package::Settings;
using script::NativeCall;

void getHotKey(NativeCall& call) {
  const Settings& settings = settingsOf(call);
  call.result =
      script::stringFromAnsi(call.engine, package::hotKeyText({settings.hotKeyCode, settings.hotKeyModifiers}));
}

// A write that is not a String leaves both fields unchanged; otherwise the parsed code and
// modifiers replace the old pair together, whatever parseHotKey made of the text.
void setHotKey(NativeCall& call) {
  const auto text = writtenString(call);
  if (!text) return;
  const package::HotKey key = package::parseHotKey(*text);
  settingsOf(call).hotKeyCode = key.code;
  settingsOf(call).hotKeyModifiers = key.modifiers;
}

constexpr script::MethodEntry kMethods[] = {{"toString", objectText}};

// The first four entries map straight onto Settings fields. Each system flag reads and writes one
// bit of systemFlags, and only those setters carry SettingsEffect::kInteractionFlags. hotKey is
// the one property that goes through text in both directions.
constexpr script::PropertyEntry kProperties[] = {
    {"lBtnClk", getField<&Settings::leftButton>, setField<&Settings::leftButton>},
    {"rBtnClk", getField<&Settings::rightButton>, setField<&Settings::rightButton>},
    {"keyPress", getField<&Settings::keyPress>, setField<&Settings::keyPress>},
    {"exitKeys", getField<&Settings::exitKeys>, setField<&Settings::exitKeys>},
    {"hotKey", getHotKey, setHotKey},
    {"bDisableAltTab", getBit<&Settings::systemFlags, package::kSystemDisableTaskSwitch>,
     setBit<&Settings::systemFlags, package::kSystemDisableTaskSwitch, SettingsEffect::kInteractionFlags>},
    {"bDisableCursor", getBit<&Settings::systemFlags, package::kSystemHideCursor>,
     setBit<&Settings::systemFlags, package::kSystemHideCursor, SettingsEffect::kInteractionFlags>},
    {"bDisableScr", getBit<&Settings::systemFlags, package::kSystemNoScreenSaver>,
     setBit<&Settings::systemFlags, package::kSystemNoScreenSaver, SettingsEffect::kInteractionFlags>},
};

// Members outside these tables read as undefined.
constexpr script::NativeClass kInteraction{
    .name = "Interaction",
    .methods = kMethods,
    .properties = kProperties,
    .otherMembers = script::OtherMembers::Undefined,
};

}  // namespace

// Interaction is registered as a settings instance under kInteractionGlobal, not as a class value.
void registerInteraction(script::Engine& engine, HostContext& host) {
  registerSettingsObject(engine, kInteraction, host, kInteractionGlobal);
}

}  // namespace plumet::hostobjects
