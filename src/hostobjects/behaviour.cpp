// Behaviour: the context menu's extra items, auto-play, start-up state,
// top-most and the tray icon.
#include "hostobjects/settings_object.h"
#include "script/runtime/strings.h"

namespace plumet::hostobjects {

namespace {

using package::Settings;
using script::NativeCall;

// The item bits of the context-menu field ($CMCONFIGURE ... $CMHELP).
constexpr uint32_t kContextMenuItems = 0x1111;

void getAllowExtend(NativeCall& call) {
  // The stored bit forbids extending, so the property reads true when the kContextMenuNoExtend bit
  // is clear.
  call.result = script::Value::boolean((settingsOf(call).contextMenu & package::kContextMenuNoExtend) == 0);
}

void setAllowExtend(NativeCall& call) {
  uint32_t& menu = settingsOf(call).contextMenu;
  // True clears kContextMenuNoExtend and false sets it. The item bits and all other bits of the
  // field stay as they are.
  menu = writtenBoolean(call) ? menu & ~package::kContextMenuNoExtend : menu | package::kContextMenuNoExtend;
  hostOf(call).applySettings(SettingsEffect::kContextMenu);
}

void getExtendItems(NativeCall& call) {
  // Masks with 0x1111, so only the item bits show; kContextMenuNoExtend and any other bits are
  // hidden.
  call.result = script::Value::fromInteger(settingsOf(call).contextMenu & kContextMenuItems);
}

// Items are only ever added.
void addExtendItems(NativeCall& call) {
  const auto items = writtenInteger(call);
  if (!items) return;
  // Bits are OR-ed in after masking. For example, writing 0x10001 adds only 0x0001. Writing 0
  // changes nothing, but the context menu is still re-applied.
  settingsOf(call).contextMenu |= static_cast<uint32_t>(*items) & kContextMenuItems;
  hostOf(call).applySettings(SettingsEffect::kContextMenu);
}

// Shown in the tray, the application's own icon goes there.
void setShowInTray(NativeCall& call) {
  uint32_t& flags = settingsOf(call).behaviourFlags;
  if (writtenBoolean(call)) {
    // Turning the tray on also sets kBehaviourAppIconInTray. Turning it off clears only
    // kBehaviourShowInTray, so the icon bit stays set afterwards.
    flags |= package::kBehaviourShowInTray | package::kBehaviourAppIconInTray;
  } else {
    flags &= ~package::kBehaviourShowInTray;
  }
  hostOf(call).applySettings(SettingsEffect::kTrayIcon);
}

constexpr script::MethodEntry kMethods[] = {{"toString", objectText}};

// bAutoPlay's setter names no SettingsEffect, unlike bStartMinimized and bAlwaysOnTop, whose
// setters re-apply the window state flags.
constexpr script::PropertyEntry kProperties[] = {
    {"bAllowExtendContextMenu", getAllowExtend, setAllowExtend},
    {"extendContextMenu", getExtendItems, addExtendItems},
    {"bAutoPlay", getBit<&Settings::behaviourFlags, package::kBehaviourAutoPlay>,
     setBit<&Settings::behaviourFlags, package::kBehaviourAutoPlay>},
    {"bStartMinimized", getBit<&Settings::behaviourFlags, package::kBehaviourStartMinimized>,
     setBit<&Settings::behaviourFlags, package::kBehaviourStartMinimized, SettingsEffect::kWindowStateFlags>},
    {"bAlwaysOnTop", getBit<&Settings::behaviourFlags, package::kBehaviourAlwaysOnTop>,
     setBit<&Settings::behaviourFlags, package::kBehaviourAlwaysOnTop, SettingsEffect::kWindowStateFlags>},
    {"bShowInSystemTray", getBit<&Settings::behaviourFlags, package::kBehaviourShowInTray>, setShowInTray},
};

constexpr script::NativeClass kBehaviour{
    .name = "Behaviour",
    .methods = kMethods,
    .properties = kProperties,
    .otherMembers = script::OtherMembers::Undefined,
};

}  // namespace

void registerBehaviour(script::Engine& engine, HostContext& host) {
  // Stored under kBehaviourGlobal, which Application's "Behaviour" property returns.
  registerSettingsObject(engine, kBehaviour, host, kBehaviourGlobal);
}

}  // namespace plumet::hostobjects
