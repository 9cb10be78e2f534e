// The Application object and the global host functions that come with it:
// how scripts reach the projector itself.
#include <memory>
#include <vector>

#include "base/text.h"
#include "hostobjects/host_context.h"
#include "script/runtime/conversions.h"
#include "script/runtime/members.h"
#include "script/runtime/native_class.h"
#include "script/runtime/strings.h"

namespace plumet::hostobjects {

namespace {

using script::NativeCall;
using script::Tag;
using script::Value;

// No call takes more arguments than an engine's stack holds.
constexpr int64_t kMaxForwardedArguments = 4096;

// The one Application instance's data.
struct ApplicationData {
  HostContext* host;
};

// _call(name, arguments): the global function of that name with the
// elements 0 .. length - 1 of the arguments object (what the external
// interface's event handlers pass on).
void callByName(NativeCall& call) {
  const auto name = call.args.string(1);
  const Value* list = call.args.at(2);
  if (!name || list == nullptr || (!list->is(Tag::Object) && !list->is(Tag::Array))) return;
  script::Engine& engine = call.engine;
  const int64_t length = script::toInteger(engine, script::getMember(engine, *list, engine.intern("length")));
  if (length < 0 || length > kMaxForwardedArguments) return;
  std::vector<Value> argv{Value::fromInteger(length)};
  for (int64_t i = 0; i < length; ++i) argv.push_back(script::getElement(engine, *list, Value::fromInteger(i)));
  const Value function = engine.global(engine.intern(text::utf16ToAnsi(*name)));
  if (script::callFunctionValue(engine, Value::null(), function, argv)) call.result = script::engineResult(engine);
}

// registerASMethods(names...): each name becomes a script function calling
// the movie's function of that name.
void registerMovieFunctions(NativeCall& call) {
  for (int64_t i = 1; i <= call.args.count(); ++i) {
    if (const auto name = call.args.string(i)) {
      call.instance<ApplicationData>().host->addMovieFunction(call.engine, text::utf16ToAnsi(*name));
    }
  }
}

void toString(NativeCall& call) {
  call.result = script::stringFromAnsi(call.engine, "[object Application]");
}

constexpr script::MethodEntry kMethods[] = {
    {"registerASMethods", registerMovieFunctions},
    {"toString", toString},
};

// Scripts steer start-up through these (onGetFlashPlayer is kept only).
constexpr std::string_view kEvents[] = {"onGetMovie", "onGetFlashPlayer", "onMovieLoaded"};

constexpr script::NativeClass kApplication{
    .name = "Application",
    .methods = kMethods,
    .events = kEvents,
    .otherMembers = script::OtherMembers::Undefined,
};

constexpr script::NativeClass kGlobalFunctions[] = {
    {.name = "_call", .call = callByName},
};

}  // namespace

// Application is one object with state and events, so the global holds an
// instance of its class rather than the class value.
void registerApplication(script::Engine& engine, HostContext& host) {
  for (const script::NativeClass& function : kGlobalFunctions) script::registerNativeClass(engine, function);
  script::ClassRecord* cls = script::registerNativeClass(engine, kApplication);
  script::makeInstance(engine, *cls, script::owned(std::make_unique<ApplicationData>(ApplicationData{&host})),
                       engine.global(engine.intern(kApplication.name)));
}

}  // namespace plumet::hostobjects
