// SizeAndPos: the window's size, position and keep-ratio setting.
#include <array>

#include "hostobjects/settings_object.h"
#include "script/runtime/strings.h"

namespace plumet::hostobjects {

namespace {

using script::NativeCall;

// Stores 1 or 0 without calling applySettings, unlike the other writes in this file.
void setKeepRatio(NativeCall& call) {
  settingsOf(call).keepRatio = writtenBoolean(call) ? 1 : 0;
}

void getKeepRatio(NativeCall& call) {
  call.result = script::Value::boolean(settingsOf(call).keepRatio != 0);
}

// The first `count` arguments, when all of them are Integers; the record
// keeps them as 16-bit values.
std::optional<std::array<uint16_t, 4>> integerArguments(const NativeCall& call, int count) {
  // Any non-Integer among the first `count` arguments makes the whole call a no-op. Each value
  // keeps only its low 16 bits, so 70000 is stored as 4464.
  std::array<uint16_t, 4> values{};
  for (int i = 0; i < count; ++i) {
    const auto value = call.args.integer(i + 1);
    if (!value) return std::nullopt;
    values[static_cast<size_t>(i)] = static_cast<uint16_t>(*value);
  }
  return values;
}

void placeAt(package::Settings& settings, uint16_t x, uint16_t y) {
  // Switching the position mode to custom is what makes customX and customY count; the size mode
  // is untouched.
  settings.position = package::kAsCustom;
  settings.customX = x;
  settings.customY = y;
}

void sizeTo(package::Settings& settings, uint16_t width, uint16_t height) {
  // Likewise switches the size mode to customized; the position mode is untouched.
  settings.windowSize = package::kSsCustomized;
  settings.customWidth = width;
  settings.customHeight = height;
}

void setCustomPos(NativeCall& call) {
  const auto values = integerArguments(call, 2);
  if (!values) return;
  placeAt(settingsOf(call), (*values)[0], (*values)[1]);
  hostOf(call).applySettings(SettingsEffect::kSizeAndPosition);
}

void setCustomSize(NativeCall& call) {
  const auto values = integerArguments(call, 2);
  if (!values) return;
  sizeTo(settingsOf(call), (*values)[0], (*values)[1]);
  hostOf(call).applySettings(SettingsEffect::kSizeAndPosition);
}

// Position and size are both written before one apply, so the window moves and resizes in a single
// step rather than two.
void setCustomSizeAndPos(NativeCall& call) {
  const auto values = integerArguments(call, 4);
  if (!values) return;
  placeAt(settingsOf(call), (*values)[0], (*values)[1]);
  sizeTo(settingsOf(call), (*values)[2], (*values)[3]);
  hostOf(call).applySettings(SettingsEffect::kSizeAndPosition);
}

constexpr script::MethodEntry kMethods[] = {
    {"toString", objectText},
    {"setCustomPos", setCustomPos},
    {"setCustomSize", setCustomSize},
    {"setCustomSizeAndPos", setCustomSizeAndPos},
};

// Writing windowSize or pos stores the raw Integer and re-applies size and position at once; a
// non-Integer write is ignored.
constexpr script::PropertyEntry kProperties[] = {
    {"windowSize", getField<&package::Settings::windowSize>,
     setField<&package::Settings::windowSize, SettingsEffect::kSizeAndPosition>},
    {"pos", getField<&package::Settings::position>,
     setField<&package::Settings::position, SettingsEffect::kSizeAndPosition>},
    {"bKeepRatio", getKeepRatio, setKeepRatio},
};

constexpr script::NativeClass kSizeAndPos{
    .name = "SizeAndPos",
    .methods = kMethods,
    .properties = kProperties,
    .otherMembers = script::OtherMembers::Undefined,
};

}  // namespace

void registerSizeAndPos(script::Engine& engine, HostContext& host) {
  // The instance goes into the global named by kSizeAndPosGlobal.
  registerSettingsObject(engine, kSizeAndPos, host, kSizeAndPosGlobal);
}

}  // namespace plumet::hostobjects
