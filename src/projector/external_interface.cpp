/*
 * Answers the movie's external-interface requests by running them in the script engine and writing
 * the result back as XML. answer() reads the XML request inside a dispatcher run, swaps
 * {Identifier: handle} wrappers for their pinned host objects, and picks an entry from
 * kEntryPoints by name, falling back to a global script function. Each entry reads its arguments
 * from Call and, when it succeeds, stores the engine's last value as XML in Call::answer. In the
 * other direction, wireEvent registers a Forwarder native class under a movie function's name. It
 * also defines a script handler that sends calls, through the player, to the movie and reads back
 * its XML answer.
 */
#include "projector/external_interface.h"

#include <memory>
#include <optional>
#include <vector>

#include "base/text.h"
#include "projector/xml_values.h"
#include "script/library/script_runner.h"
#include "script/runtime/arrays.h"
#include "script/runtime/native_class.h"
#include "script/runtime/property_table.h"
#include "script/runtime/strings.h"

namespace plumet::projector {

namespace {

using script::Engine;
using script::Tag;
using script::Value;

// The answer whenever an entry does not reach answerWithResult; setProperty and exec never change
// it.
constexpr char kUndefined[] = "<undefined/>";
constexpr int64_t kMaxSpreadArguments = 4096;

// Only script strings convert, as ANSI text; any other tag, numbers included, gives nullopt, and
// the entries then do nothing.
std::optional<std::string> stringOf(const Value& value) {
  if (!value.is(Tag::String)) return std::nullopt;
  return script::ansiFromString(*value.string);
}

// Names that go into script source: nothing but an identifier's characters,
// so that a movie cannot write script text of its own.
bool isIdentifier(std::string_view name) {
  if (name.empty()) return false;
  // Only ASCII letters, digits, '_' and '$' pass, so a quote, parenthesis or blank can never end
  // up in the generated source of wireEvent.
  for (const char c : name) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && !(c >= '0' && c <= '9') && c != '_' && c != '$') return false;
  }
  return true;
}

// An object {Identifier: handle} stands for the host object of that handle.
Value withHandleResolved(Engine& engine, const Value& argument) {
  if (!argument.is(Tag::Object)) return argument;
  // Only an integer Identifier counts. A handle that is unknown, or pinned to something other than
  // a host object, leaves the object as it came.
  const Value* identifier = script::findProperty(argument.object, engine.intern("Identifier"));
  if (identifier == nullptr || !identifier->is(Tag::Integer)) return argument;
  const auto pinned = script::findPinnedValue(engine, static_cast<uint32_t>(identifier->integer));
  return pinned && pinned->is(Tag::HostObject) ? *pinned : argument;
}

// A target: the host object of a handle (resolved already when it came
// wrapped), or of a global variable's name.
std::optional<Value> hostObject(Engine& engine, const Value& target) {
  std::optional<Value> found = target;
  // An integer is a pinned handle, and a string names a global variable. Anything else is kept,
  // which covers a host object already substituted by withHandleResolved; whatever is found must
  // be a host object.
  if (target.is(Tag::Integer)) {
    found = script::findPinnedValue(engine, static_cast<uint32_t>(target.integer));
  } else if (const auto name = stringOf(target)) {
    found = engine.global(engine.intern(*name));
  }
  return found && found->is(Tag::HostObject) ? found : std::nullopt;
}

struct Forwarder {
  std::string name;
  std::function<platform::PlayerControl*()> player;
};

// A script's call of a movie function: the request goes to the player and
// its XML answer comes back as the result; undefined when there is no
// player, no such function or no readable answer.
void forward(script::NativeCall& call) {
  // The player is asked for on each call, so the forwarder sees whichever player exists when the
  // script calls it.
  const Forwarder& forwarder = call.classData<Forwarder>();
  platform::PlayerControl* player = forwarder.player();
  if (player == nullptr) return;
  std::vector<Value> arguments;
  // Script arguments are numbered from 1 up to the count.
  for (int64_t i = 1; i <= call.args.count(); ++i) arguments.push_back(*call.args.at(i));
  const auto answer = player->callFunction(writeXmlRequest(call.engine, forwarder.name, arguments));
  if (!answer) return;
  if (const auto value = readXmlValue(call.engine, *answer)) call.result = *value;
}

// The name stays empty here; addForwarder gives the name each registration uses.
constexpr script::NativeClass kForwarder{.name = "", .call = forward};

}  // namespace

// One request of the movie being answered.
struct ExternalInterface::Call {
  Engine& engine;
  std::string name;
  std::vector<Value> arguments;  // from the request, handles resolved
  std::string answer = kUndefined;

  // The engine's last value, as the answer.
  void answerWithResult() { answer = writeXmlValue(engine, script::engineResult(engine)); }
  // The arguments from `first` on as a call takes them: the count first.
  std::vector<Value> from(size_t first) const {
    // Slot 0 holds the count. With arguments [h, "m", x, y], from(2) gives [1-based count 2, x,
    // y]; a `first` past the end gives just [0].
    std::vector<Value> vector{Value::fromInteger(0)};
    if (first < arguments.size()) vector.insert(vector.end(), arguments.begin() + first, arguments.end());
    vector[0].integer = static_cast<int64_t>(vector.size() - 1);
    return vector;
  }
};

const ExternalInterface::EntryPoint ExternalInterface::kEntryPoints[] = {
    {"ember_new", 1, &ExternalInterface::construct},
    {"ember_delete", 1, &ExternalInterface::release},
    {"ember_call", 2, &ExternalInterface::callMethod},
    {"ember_call2", 2, &ExternalInterface::callMethodWithArray},
    {"ember_getprop", 2, &ExternalInterface::getProperty},
    {"ember_setprop", 3, &ExternalInterface::setProperty},
    {"ember_run", 1, &ExternalInterface::runScript},
    {"ember_eval", 1, &ExternalInterface::evaluate},
    {"exec", 1, &ExternalInterface::exec},
    {"ember_seh", 3, &ExternalInterface::wireEvent},
};

ExternalInterface::ExternalInterface(FscommandDispatcher& dispatcher, std::function<platform::PlayerControl*()> player)
    : dispatcher_(dispatcher), player_(std::move(player)) {}

std::string ExternalInterface::answer(std::string_view request) {
  std::string answer = kUndefined;
  // All work happens inside the dispatcher's "FlashCall" run. Returning false with the message
  // buffer set reports an unreadable request, and the answer stays undefined.
  dispatcher_.run("FlashCall", [&](Engine& engine) {
    auto read = readXmlRequest(engine, request);
    if (!read) {
      engine.messageBuffer() = "the movie's request is no readable external-interface XML";
      return false;
    }
    Call call{engine, std::move(read->name), {}};
    for (const Value& argument : read->arguments) call.arguments.push_back(withHandleResolved(engine, argument));
    // Matching ignores case, so "EMBER_CALL" picks callMethod; names that match no entry fall
    // through to callGlobal.
    Entry run = &ExternalInterface::callGlobal;
    // The minimum counts let each entry index arguments below its minimum without checking;
    // callMethodWithArray checks its optional third argument itself.
    for (const EntryPoint& entry : kEntryPoints) {
      if (!text::equalsIgnoringCase(entry.name, call.name)) continue;
      // A call without what its entry needs does nothing.
      if (call.arguments.size() < entry.minimumArguments) return true;
      run = entry.run;
    }
    (this->*run)(call);
    answer = std::move(call.answer);
    return true;
  });
  return answer;
}

void ExternalInterface::addForwarder(Engine& engine, std::string_view name) {
  // Each Forwarder copies player_, the function that yields the player, and is handed to
  // registerNativeClass through script::owned.
  auto forwarder = std::make_unique<Forwarder>(Forwarder{std::string(name), player_});
  script::registerNativeClass(engine, kForwarder, script::owned(std::move(forwarder)), name);
}

void ExternalInterface::construct(Call& call) {
  const auto className = stringOf(call.arguments[0]);
  // newHostObject gets the class name and the arguments after it, counted by from(1).
  if (className && script::newHostObject(call.engine, *className, call.from(1))) call.answerWithResult();
}

void ExternalInterface::release(Call& call) {
  const Value& handle = call.arguments[0];
  // Only a handle that is currently pinned is unpinned. The answer is a plain <true/> or <false/>,
  // not the engine's result.
  const bool known =
      handle.is(Tag::Integer) && script::findPinnedValue(call.engine, static_cast<uint32_t>(handle.integer));
  if (known) script::unpinValue(call.engine, static_cast<uint32_t>(handle.integer));
  call.answer = known ? "<true/>" : "<false/>";
}

void ExternalInterface::callMethod(Call& call) {
  const auto target = hostObject(call.engine, call.arguments[0]);
  const auto method = stringOf(call.arguments[1]);
  if (target && method && script::callMethod(call.engine, *target, *method, call.from(2))) call.answerWithResult();
}

void ExternalInterface::callMethodWithArray(Call& call) {
  // Without a third argument that is an array, the answer stays undefined.
  if (call.arguments.size() < 3 || !call.arguments[2].is(Tag::Array)) return;
  const script::ArrayRecord& list = *call.arguments[2].array;
  // More arguments than any call's stack holds is no call.
  if (list.length > kMaxSpreadArguments) return;
  std::vector<Value> spread;
  // Holes in a sparse array become default values so positions are kept: [x, hole, z] spreads to
  // three arguments.
  for (int64_t i = 0; i < list.length; ++i) {
    const Value* element = script::findElement(list, i);
    spread.push_back(element != nullptr ? *element : Value());
  }
  // The array itself and anything after it are dropped, so callMethod sees the target, the method
  // name, then the elements.
  call.arguments.resize(2);
  call.arguments.insert(call.arguments.end(), spread.begin(), spread.end());
  callMethod(call);
}

void ExternalInterface::getProperty(Call& call) {
  const auto target = hostObject(call.engine, call.arguments[0]);
  const auto member = stringOf(call.arguments[1]);
  if (target && member && script::getMemberOf(call.engine, *target, *member)) call.answerWithResult();
}

void ExternalInterface::setProperty(Call& call) {
  const auto target = hostObject(call.engine, call.arguments[0]);
  const auto member = stringOf(call.arguments[1]);
  // The answer is never set, so setting a property always answers undefined.
  if (target && member) script::setMemberOf(call.engine, *target, *member, call.arguments[2]);
}

void ExternalInterface::runScript(Call& call) {
  const auto name = stringOf(call.arguments[0]);
  // The callback writes the engine's result for the named script as the answer.
  if (name)
    dispatcher_.runScript(*name,
                          [&](Engine& engine) { call.answer = writeXmlValue(engine, script::engineResult(engine)); });
}

void ExternalInterface::evaluate(Call& call) {
  const auto source = stringOf(call.arguments[0]);
  if (!source) return;
  // The source runs under the name "Ember_Eval"; the second callback writes the engine's result as
  // the answer.
  dispatcher_.run(
      "Ember_Eval", [&](Engine& engine) { return script::runSourceText(engine, *source); },
      [&](Engine& engine) { call.answer = writeXmlValue(engine, script::engineResult(engine)); });
}

void ExternalInterface::exec(Call& call) {
  // The command line goes through the dispatcher's "exec" command; the answer stays undefined
  // whether or not a program starts.
  if (const auto commandLine = stringOf(call.arguments[0])) dispatcher_.dispatch("exec", *commandLine);
}

// The movie's function becomes the handler of the host object's event: a
// global function "f<handle>_<event>" that forwards its arguments to it.
void ExternalInterface::wireEvent(Call& call) {
  const auto target = hostObject(call.engine, call.arguments[0]);
  const auto event = stringOf(call.arguments[1]);
  const auto function = stringOf(call.arguments[2]);
  if (!target || !event || !function || !isIdentifier(*event) || !isIdentifier(*function)) return;
  // An integer target is already a handle. A target given by a global name is pinned to get one,
  // so that the handler's name can carry a number.
  const uint32_t handle = call.arguments[0].is(Tag::Integer) ? static_cast<uint32_t>(call.arguments[0].integer)
                                                             : script::pinValue(call.engine, *target);
  addForwarder(call.engine, *function);
  // Example: handle 7, event "onClick" and function "done" give a global "f7_onClick" whose body
  // returns _call('done', arguments).
  const std::string handler = "f" + std::to_string(handle) + "_" + *event;
  const std::string source = "function " + handler + "() { return _call('" + *function + "', arguments);}";
  // If the source fails to run, the event member is left untouched; otherwise it is set to the new
  // global function.
  if (!script::runSourceText(call.engine, source)) return;
  script::setMemberOf(call.engine, *target, *event, call.engine.global(call.engine.intern(handler)));
}

// Any other name: the global script function of that name.
void ExternalInterface::callGlobal(Call& call) {
  // The function gets every argument, count first, and no `this` object.
  if (script::callFunction(call.engine, call.name, nullptr, call.from(0))) call.answerWithResult();
}

}  // namespace plumet::projector
