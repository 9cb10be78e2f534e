// What the four settings objects (Appearance, SizeAndPos, Interaction,
// Behaviour) share: each is one global instance over the live settings
// record, and a write takes effect on the main window at once.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "hostobjects/host_context.h"
#include "hostobjects/host_object.h"
#include "script/runtime/native_class.h"

namespace plumet::hostobjects {

struct SettingsObjectData {
  HostContext* host;
};

inline HostContext& hostOf(script::NativeCall& call) {
  return *call.instance<SettingsObjectData>().host;
}
inline package::Settings& settingsOf(script::NativeCall& call) {
  return hostOf(call).settings();
}

// The value written, when it is of the kind the member takes.
std::optional<int64_t> writtenInteger(const script::NativeCall& call);
std::optional<std::string> writtenString(const script::NativeCall& call);
bool writtenBoolean(script::NativeCall& call);

// Members that are one field of the record, or one bit of a field. A write
// of any other kind than the member takes is ignored.
template <uint32_t package::Settings::*Field>
void getField(script::NativeCall& call) {
  call.result = script::Value::fromInteger(settingsOf(call).*Field);
}

template <uint32_t package::Settings::*Field, SettingsEffect Effect = SettingsEffect::kNone>
void setField(script::NativeCall& call) {
  const auto value = writtenInteger(call);
  if (!value) return;
  settingsOf(call).*Field = static_cast<uint32_t>(*value);
  if constexpr (Effect != SettingsEffect::kNone) hostOf(call).applySettings(Effect);
}

template <uint32_t package::Settings::*Field, uint32_t Bit>
void getBit(script::NativeCall& call) {
  call.result = script::Value::boolean((settingsOf(call).*Field & Bit) != 0);
}

// Written with the value's truth.
template <uint32_t package::Settings::*Field, uint32_t Bit, SettingsEffect Effect = SettingsEffect::kNone>
void setBit(script::NativeCall& call) {
  uint32_t& field = settingsOf(call).*Field;
  field = writtenBoolean(call) ? field | Bit : field & ~Bit;
  if constexpr (Effect != SettingsEffect::kNone) hostOf(call).applySettings(Effect);
}

// The object's instance in the global `globalName`.
void registerSettingsObject(script::Engine& engine, const script::NativeClass& declaration, HostContext& host,
                            std::string_view globalName);

void registerAppearance(script::Engine& engine, HostContext& host);
void registerSizeAndPos(script::Engine& engine, HostContext& host);
void registerInteraction(script::Engine& engine, HostContext& host);
void registerBehaviour(script::Engine& engine, HostContext& host);

}  // namespace plumet::hostobjects
