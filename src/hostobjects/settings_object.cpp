/*
 * Holds the setter helpers that read the value written as argument 1, installs one settings
 * instance under a global name, and registers all four settings objects. Before registering them,
 * it publishes each settings constant as an Integer global whose name starts with "$".
 */
#include "hostobjects/settings_object.h"

#include <memory>

#include "base/text.h"
#include "script/runtime/conversions.h"

namespace plumet::hostobjects {

std::optional<int64_t> writtenInteger(const script::NativeCall& call) {
  return call.args.integer(1);
}

std::optional<std::string> writtenString(const script::NativeCall& call) {
  return stringArgument(call, 1);
}

bool writtenBoolean(script::NativeCall& call) {
  const script::Value* value = call.args.at(1);
  // A missing argument counts as false, so a bit write with no value clears the bit.
  return value != nullptr && script::toBoolean(*value);
}

void registerSettingsObject(script::Engine& engine, const script::NativeClass& declaration, HostContext& host,
                            std::string_view globalName) {
  registerInstance(engine, declaration, script::owned(std::make_unique<SettingsObjectData>(SettingsObjectData{&host})),
                   globalName);
}

// The constants go with the objects that take them.
void registerSettingsObjects(script::Engine& engine, HostContext& host) {
  for (const package::SettingsConstant& constant : package::kSettingsConstants) {
    engine.global(engine.intern("$" + std::string(constant.name))) = script::Value::fromInteger(constant.value);
  }
  registerAppearance(engine, host);
  registerSizeAndPos(engine, host);
  registerInteraction(engine, host);
  registerBehaviour(engine, host);
}

}  // namespace plumet::hostobjects
