// Appearance: the window's shape, border, scale mode, caption and icon.
#include "hostobjects/settings_object.h"
#include "script/runtime/strings.h"

namespace plumet::hostobjects {

namespace {

using script::NativeCall;
using script::Value;

// Longer texts do not fit the record's fixed fields.
bool fitsField(const std::string& text) {
  // Counts bytes of the 8-bit form, so a character taking several UTF-8 bytes uses several of the
  // field's bytes; a text of exactly kFixedTextBytes still fits.
  return text.size() <= package::kFixedTextBytes;
}

// The shape number, or the mask's name for a shape cut by a mask.
void getWindowShape(NativeCall& call) {
  const package::Settings& settings = settingsOf(call);
  call.result = settings.windowShape == package::kWsMask ? script::stringFromAnsi(call.engine, settings.maskName)
                                                         : Value::fromInteger(settings.windowShape);
}

void setWindowShape(NativeCall& call) {
  package::Settings& settings = settingsOf(call);
  // An integer is tried first and stored as the shape number. Failing that, a string short enough
  // for the field selects the mask shape and is kept as the mask's name.
  if (const auto shape = writtenInteger(call)) {
    settings.windowShape = static_cast<uint32_t>(*shape);
  } else if (const auto mask = writtenString(call); mask && fitsField(*mask)) {
    settings.windowShape = package::kWsMask;
    settings.maskName = *mask;
  } else {
    // Any other value, or a string too long for the field, changes nothing and also skips
    // re-applying the shape.
    return;
  }
  // The setting is changed first because the host reads it back when it re-applies the shape.
  hostOf(call).applySettings(SettingsEffect::kShape);
}

void getCaption(NativeCall& call) {
  call.result = script::stringFromAnsi(call.engine, settingsOf(call).caption);
}

void setCaption(NativeCall& call) {
  const auto caption = writtenString(call);
  // A non-string or an overlong caption leaves the stored caption as it was and does not touch the
  // title.
  if (!caption || !fitsField(*caption)) return;
  settingsOf(call).caption = *caption;
  hostOf(call).applySettings(SettingsEffect::kTitle);
}

// Sets no result, so reading icon gives back nothing the setter wrote.
void getIcon(NativeCall&) {}

void setIcon(NativeCall& call) {
  // The path goes straight to the host. It is not checked against the field size and is not kept
  // in the settings.
  if (const auto path = writtenString(call)) hostOf(call).setWindowIcon(*path);
}

constexpr script::MethodEntry kMethods[] = {{"toString", objectText}};

// The getField and setField templates read and write a Settings field directly, and each setter
// names the effect the host re-applies.
constexpr script::PropertyEntry kProperties[] = {
    {"windowShape", getWindowShape, setWindowShape},
    {"borderStyle", getField<&package::Settings::borderStyle>,
     setField<&package::Settings::borderStyle, SettingsEffect::kStyle>},
    {"borderIcons", getField<&package::Settings::borderIcons>,
     setField<&package::Settings::borderIcons, SettingsEffect::kStyle>},
    {"scaleMode", getField<&package::Settings::scaleMode>,
     setField<&package::Settings::scaleMode, SettingsEffect::kScaleMode>},
    {"caption", getCaption, setCaption},
    {"icon", getIcon, setIcon},
};

constexpr script::NativeClass kAppearance{
    .name = "Appearance",
    .methods = kMethods,
    .properties = kProperties,
    .otherMembers = script::OtherMembers::Undefined,
};

}  // namespace

void registerAppearance(script::Engine& engine, HostContext& host) {
  // Stored under kAppearanceGlobal, the global that Application's "Appearance" property returns.
  registerSettingsObject(engine, kAppearance, host, kAppearanceGlobal);
}

}  // namespace plumet::hostobjects
