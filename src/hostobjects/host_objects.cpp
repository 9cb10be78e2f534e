/*
 * Registers every host object class on a script engine and supplies helpers the classes share:
 * argument readers that narrow script values to ANSI text or 32-bit integers, a toString body, and
 * a member handler and a constructor for objects without state. registerHostObjects runs each
 * registration once, in a fixed order. The window wrapper that registerWindow returns is handed to
 * Shell, FlashPlayer and MCI, so Window must be registered before them.
 */
#include <cstdint>

#include "base/text.h"
#include "hostobjects/host_context.h"
#include "hostobjects/host_object.h"
#include "script/runtime/strings.h"

namespace plumet::hostobjects {

void registerHostObjects(script::Engine& engine, HostContext& host) {
  registerApplication(engine, host);
  registerSettingsObjects(engine, host);
  WindowWrapper wrapWindow = registerWindow(engine, host);
  registerShell(engine, host, wrapWindow);
  registerFlashPlayer(engine, host, wrapWindow);
  // The wrapper is copied into Shell and FlashPlayer and moved into MCI last, so it must not be
  // used after this line.
  registerMci(engine, host, std::move(wrapWindow));
  registerSysTray(engine, host);
  registerMenu(engine, host);
  registerDesktopToy(engine, host);
  registerDirectX(engine, host);
  registerDiskInfo(engine, host);
  registerEncryption(engine, host);
  registerDataFile(engine, host);
  registerDll(engine, host);
  registerDialogs(engine, host);
}

void registerInstance(script::Engine& engine, const script::NativeClass& declaration, script::OwnedData data,
                      std::string_view globalName) {
  // The class is registered with empty class data; the instance made with `data` then overwrites
  // the very global the class was registered under.
  script::ClassRecord* cls =
      script::registerNativeClass(engine, declaration, script::OwnedData(nullptr, nullptr), globalName);
  script::makeInstance(engine, *cls, std::move(data), engine.global(engine.intern(globalName)));
}

std::optional<std::string> stringArgument(const script::NativeCall& call, int64_t i) {
  const auto units = call.args.string(i);
  return units ? std::optional(text::utf16ToAnsi(*units)) : std::nullopt;
}

std::optional<int32_t> int32Argument(const script::NativeCall& call, int64_t i) {
  const auto value = call.args.integer(i);
  // Non-Integers and values outside the 32-bit range both give nullopt, e.g. 2147483648 is
  // rejected rather than wrapped to a negative number.
  if (!value || *value < INT32_MIN || *value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(*value);
}

void objectText(script::NativeCall& call) {
  call.result = script::stringFromAnsi(call.engine, "[object " + std::string(call.cls.declaration->name) + "]");
}

bool noMember(script::NativeCall& call, script::Atom, bool) {
  call.result = script::Value::undefined();
  return true;
}

void constructStateless(script::NativeCall& call) {
  script::makeInstance(call.engine, call.cls, script::OwnedData(nullptr, nullptr), call.result);
}

}  // namespace plumet::hostobjects
