/*
 * Implements engine construction, error raising and the entry points a host uses to drive scripts.
 * Each entry point runs its work through runEntry, which pushes an Entry error frame, clears the
 * message and result, turns ScriptUnwind or bad_alloc into false, and then restores the stack top,
 * frame pointer, position and error-frame depth. A raised error or thrown value goes to the
 * innermost Try frame's thrown slot if there is one; otherwise it fills the message buffer and
 * records the failure point before unwinding. Method calls try an object's own function property
 * first, then a host class or a per-tag type class. Code positions map back to function names and
 * lines by searching globals and live stack slots for the code body that holds them.
 */
#include "script/runtime/engine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "base/text.h"
#include "script/runtime/collector.h"
#include "script/runtime/conversions.h"
#include "script/runtime/engine_internals.h"
#include "script/runtime/functions.h"
#include "script/runtime/host.h"
#include "script/runtime/interpreter.h"
#include "script/runtime/loader.h"
#include "script/runtime/members.h"
#include "script/runtime/property_table.h"
#include "script/runtime/strings.h"

namespace plumet::script {

namespace {

// requireStack demands this many free slots beyond the number the caller asks for.
constexpr size_t kFreeSlotsRequired = 10;
// A thrown value that no try handler takes has its text cut to this many bytes before it becomes
// the message.
constexpr size_t kThrownTextLimit = 1023;
// Frames record argument counts in 24 bits.
constexpr uint32_t kMaxStackSlots = 1u << 24;

// The heap calls this with the engine it was given as owner when an allocation fails;
// raiseRuntimeError always throws, so control never returns to the heap.
[[noreturn]] void heapExhausted(void* owner) {
  static_cast<Engine*>(owner)->raiseRuntimeError("Out of memory");
}

// Only the exact value "1" turns stress collection on; "01" or "true" do not.
bool stressRequested() {
  const char* setting = std::getenv("PLUMET_GC_STRESS");
  return setting != nullptr && std::strcmp(setting, "1") == 0;
}

// Cuts UTF-8 text to at most `limit` bytes without splitting a character.
std::string cutText(std::string text, size_t limit) {
  // Otherwise `end` backs off UTF-8 continuation bytes (10xxxxxx) so the cut falls before a lead
  // byte: with limit 5 and a three-byte character at bytes 4..6, text[5] is a continuation byte,
  // so end becomes 4 and four bytes are kept.
  if (text.size() <= limit) return text;
  size_t end = limit;
  while (end > 0 && (static_cast<uint8_t>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

}  // namespace

// The slot count is clamped to 64..2^24, so a stackSize of 0 gives 64 slots.
EngineState::EngineState(const EngineOptions& engineOptions, Engine* owner)
    : options(engineOptions),
      heap(owner, heapExhausted),
      stack(std::clamp<uint32_t>(engineOptions.stackSize, 64, kMaxStackSlots)) {}

Engine::Engine(const EngineOptions& engineOptions) : EngineState(engineOptions, this) {
  stackBase = stack.data();
  stackEnd = stackBase + stack.size();
  // The stack grows downward: it is empty when stackTop equals stackEnd, and push decrements
  // stackTop.
  stackTop = stackEnd;
  if (options.collectAlways || stressRequested()) heap.setThreshold(0);
}

// A sweep with nothing marked (marks never outlive a collection) finalizes
// every block while the rest of the engine is still intact.
Engine::~Engine() {
  heap.sweep();
}

Atom Engine::intern(std::string_view name) {
  const Atom atom = atoms.intern(name);
  // Globals are indexed by atom, so the vector grows to cover every new atom and global(atom)
  // never reads past its end.
  if (atom >= globals.size()) globals.resize(atom + 1);
  return atom;
}

std::optional<Atom> Engine::findAtom(std::string_view name) const {
  return atoms.find(name);
}

void Engine::raiseRuntimeError(std::string_view text) {
  message = "Runtime error: ";
  message.append(text);
  // The message is built either way; under a Try frame its text becomes the thrown string for the
  // handler, otherwise it stays in the buffer for the entry point and the failure point is
  // recorded.
  if (!errorFrames.empty() && errorFrames.back().kind == ErrorFrame::Kind::Try) {
    errorFrames.back().thrown = stringFromAnsi(*this, message);
  } else {
    noteFailurePoint();
  }
  throw ScriptUnwind{};
}

void Engine::noteFailurePoint() {
  // This reads the saved `position`, so it must be current before an error is raised, or the blame
  // lands on an older place.
  failurePoint = FailurePoint{functionNameAt(*this, position), lineAt(*this, position)};
}

void Engine::throwValue(const Value& value) {
  if (!errorFrames.empty() && errorFrames.back().kind == ErrorFrame::Kind::Try) {
    errorFrames.back().thrown = value;
  } else {
    // With no Try frame, the value is converted to 8-bit text and cut to 1023 bytes.
    std::string text = toAnsi(*this, value);
    message = cutText(std::move(text), kThrownTextLimit);
    noteFailurePoint();
  }
  throw ScriptUnwind{};
}

void Engine::warning(std::string_view text) {
  trace(text);
}

void Engine::trace(std::string_view line) {
  if (options.traceSink) options.traceSink(line);
}

void Engine::requireStack(size_t slots) {
  // Free slots are stackTop - stackBase because the stack grows down; with 100 free, a request for
  // 95 raises, since 105 are needed.
  if (static_cast<size_t>(stackTop - stackBase) < slots + kFreeSlotsRequired) raiseRuntimeError("stack overflow");
}

void Engine::collectNow() {
  collectGarbage(*this);
  if (options.debugHook != nullptr) {
    // The hook is told 2 after each collection; an answer of 7 raises "Runtime error: hook break
    // 7".
    if (const int answer = options.debugHook(2, options.hookUserValue)) {
      raiseRuntimeError("hook break " + std::to_string(answer));
    }
  }
}

void Engine::fullCollection() {
  // Unlike collectNow, this does not consult the debug hook.
  collectGarbage(*this);
}

namespace {

// Every entry point: an entry error frame, a cleared message and result,
// and on the way out the stack and the error-frame chain as they were.
template <class Work>
bool runEntry(Engine& engine, Work&& work) {
  // These are captured before the work, so an unwind from any depth returns the engine to this
  // exact height and chain.
  Value* const stackTop = internals(engine).stackTop;
  Value* const framePointer = internals(engine).framePointer;
  const uint32_t* const position = internals(engine).position;
  const size_t frames = internals(engine).errorFrames.size();
  internals(engine).errorFrames.push_back({ErrorFrame::Kind::Entry, nullptr, nullptr, nullptr, {}});
  internals(engine).message.clear();
  internals(engine).result = Value::undefined();
  bool succeeded;
  try {
    succeeded = work();
  } catch (const ScriptUnwind&) {
    succeeded = false;
  } catch (const std::bad_alloc&) {
    internals(engine).message = "Runtime error: Out of memory";
    succeeded = false;
  }
  internals(engine).errorFrames.resize(frames);
  internals(engine).stackTop = stackTop;
  internals(engine).framePointer = framePointer;
  internals(engine).position = position;
  return succeeded;
}

// Copies an argument vector onto the operand stack, element 0 nearest the
// top, so that natives see it where the interpreter would put it.
Value* pushArguments(Engine& engine, std::span<const Value> argv) {
  engine.requireStack(argv.size());
  // Pushing from the last element down leaves argv[0] at stackTop, the returned pointer.
  for (size_t i = argv.size(); i-- > 0;) engine.push(argv[i]);
  return internals(engine).stackTop;
}

bool callValue(Engine& engine, const Value& self, const Value& callee, std::span<const Value> argv) {
  if (callFromNative(engine, callee, self, argv)) return true;
  // callFromNative answering false means the callee could not be called, and kCallOfUndefined
  // becomes the message.
  internals(engine).message = kCallOfUndefined;
  return false;
}

// Empty argument vectors are replaced by this one-element vector holding integer 0; runUnit also
// passes it to a unit's main function.
const Value kNoArguments[1] = {Value::fromInteger(0)};

std::span<const Value> orEmpty(std::span<const Value> argv) {
  return argv.empty() ? std::span<const Value>(kNoArguments) : argv;
}

void unknownMethod(Engine& engine, Atom method) {
  internals(engine).message = "Warning: unknown method \"" + std::string(engine.atomText(method)) + "\"";
}

bool callMethodOf(Engine& engine, const Value& target, Atom method, std::span<const Value> argv) {
  if (target.tag == Tag::Object) {
    // An own property that is not a function ends the lookup as an unknown method with no class
    // fallback; only a missing property falls through to class dispatch.
    if (const Value* member = findProperty(target.object, method)) {
      if (member->tag != Tag::Function) {
        unknownMethod(engine, method);
        return false;
      }
      return callFromNative(engine, *member, target, argv);
    }
  }
  ClassRecord* cls = nullptr;
  void* data = nullptr;
  Value receiver = target;
  if (target.tag == Tag::HostObject) {
    cls = target.host->cls;
    data = target.host->data;
  } else if (static_cast<uint32_t>(target.tag) < kTypeClassCount) {
    cls = internals(engine).typeClasses[static_cast<uint32_t>(target.tag)];
    data = &receiver;
  }
  if (cls != nullptr && cls->method != nullptr) {
    Value* args = pushArguments(engine, argv);
    // A class method writes its answer straight into the result register.
    if (callClassMethod(engine, *cls, data, method, args, internals(engine).result)) return true;
  }
  unknownMethod(engine, method);
  return false;
}

}  // namespace

std::unique_ptr<Engine> createEngineWith(const EngineOptions& options, void (*registerGlobals)(Engine&)) {
  std::unique_ptr<Engine> engine;
  try {
    // Only allocation failure is caught here; errors during registration are handled by runEntry
    // and give a null engine.
    engine = std::make_unique<Engine>(options);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  const bool registered = runEntry(*engine, [&] {
    // These five names are interned before registerGlobals, so they always receive the first atoms
    // in this order.
    for (const char* name : {"__proto__", "prototype", "toSource", "toString", "valueOf"}) engine->intern(name);
    registerGlobals(*engine);
    return true;
  });
  return registered ? std::move(engine) : nullptr;
}

int64_t Engine::slotsAbove(const Value* item) const {
  // A pointer outside the operand stack, such as a native caller's argument vector, answers the
  // largest int64_t.
  if (item < stackBase || item >= stackEnd) return std::numeric_limits<int64_t>::max();
  // The oldest item, at stackEnd - 1, has 0 slots above it.
  return stackEnd - item - 1;
}

void destroyEngine(std::unique_ptr<Engine>& engine) {
  engine.reset();
}

bool runUnit(Engine& engine, const Unit& unit) {
  return runEntry(engine, [&] {
    const Value main = loadUnit(engine, unit);
    return callFromNative(engine, main, Value::null(), kNoArguments);
  });
}

bool verifyUnit(Engine& engine, const Unit& unit) {
  return runEntry(engine, [&] {
    loadUnit(engine, unit);
    return true;
  });
}

bool callFunction(Engine& engine, std::string_view name, const Value* function, std::span<const Value> argv) {
  return runEntry(engine, [&] {
    const Value callee = function != nullptr ? *function : engine.global(engine.intern(name));
    return callValue(engine, Value::null(), callee, orEmpty(argv));
  });
}

bool callFunctionWithThis(Engine& engine, const Value& self, const Value& function, std::span<const Value> argv) {
  return runEntry(engine, [&] { return callValue(engine, self, function, orEmpty(argv)); });
}

bool callFunctionValue(Engine& engine, const Value& self, const Value& function, std::span<const Value> argv) {
  return callFunctionWithThis(engine, self, function, argv);
}

bool callMethod(Engine& engine, const Value& target, std::string_view method, std::span<const Value> argv) {
  return runEntry(engine, [&] { return callMethodOf(engine, target, engine.intern(method), orEmpty(argv)); });
}

bool getMemberOf(Engine& engine, const Value& target, std::string_view member) {
  return runEntry(engine, [&] {
    internals(engine).result = getMember(engine, target, engine.intern(member));
    return true;
  });
}

bool setMemberOf(Engine& engine, const Value& target, std::string_view member, const Value& value) {
  return runEntry(engine, [&] {
    setMember(engine, target, engine.intern(member), value);
    return true;
  });
}

bool newHostObject(Engine& engine, std::string_view className, std::span<const Value> argv) {
  return runEntry(engine, [&] {
    const Value cls = engine.global(engine.intern(className));
    if (cls.tag != Tag::HostObject || cls.host->cls->construct == nullptr) return false;
    Value* args = pushArguments(engine, orEmpty(argv));
    internals(engine).result = constructWith(engine, *cls.host, args);
    return true;
  });
}

uint32_t pinValue(Engine& engine, const Value& value) {
  // Handles start at 1; after wrapping around, 0 and handles still in use are skipped.
  uint32_t handle = internals(engine).nextPinHandle++;
  while (handle == 0 || internals(engine).pinned.contains(handle)) handle = internals(engine).nextPinHandle++;
  internals(engine).pinned.emplace(handle, value);
  return handle;
}

std::optional<Value> findPinnedValue(const Engine& engine, uint32_t handle) {
  const auto found = internals(engine).pinned.find(handle);
  if (found == internals(engine).pinned.end()) return std::nullopt;
  return found->second;
}

void unpinValue(Engine& engine, uint32_t handle) {
  const auto found = internals(engine).pinned.find(handle);
  if (found == internals(engine).pinned.end()) return;
  const Value value = found->second;
  internals(engine).pinned.erase(found);
  // Unpinning a host object also destroys its host instance, not just its handle.
  if (value.tag == Tag::HostObject) destroyHostInstance(engine, value.host);
}

namespace {

// Only a function whose code body's words contain `position` matches.
const CodeBody* codeHolding(const Value& value, const uint32_t* position) {
  if (value.tag != Tag::Function || value.function->code == nullptr) return nullptr;
  const CodeBody* body = value.function->code->body;
  if (body == nullptr || body->words.empty()) return nullptr;
  const uint32_t* begin = body->words.data();
  return position >= begin && position < begin + body->words.size() ? body : nullptr;
}

const CodeBody* findCode(const Engine& engine, const uint32_t* position) {
  if (position == nullptr) return nullptr;
  // Globals are searched before live stack slots; code reachable by neither yields null, which
  // functionNameAt reports as ".main".
  for (const Value& global : internals(engine).globals) {
    if (const CodeBody* body = codeHolding(global, position)) return body;
  }
  for (const Value* slot = internals(engine).stackTop; slot < internals(engine).stackEnd; ++slot) {
    if (const CodeBody* body = codeHolding(*slot, position)) return body;
  }
  return nullptr;
}

}  // namespace

std::string functionNameAt(const Engine& engine, const uint32_t* position) {
  const CodeBody* body = findCode(engine, position);
  return body != nullptr ? body->name : ".main";
}

std::optional<SourceLine> lineAt(const Engine& engine, const uint32_t* position) {
  const CodeBody* body = findCode(engine, position);
  if (body == nullptr || body->lines.empty()) return std::nullopt;
  // The position becomes a word offset; the loop keeps the last entry starting at or before it,
  // assuming entries ascend, so with entries at words 0 and 8, word 10 gives the second line, and
  // if the first entry starts after the word the answer is empty.
  const auto word = static_cast<uint32_t>(position - body->words.data());
  std::optional<SourceLine> found;
  for (const auto& [at, line] : body->lines) {
    if (at > word) break;
    found = SourceLine{body->sourceName, line};
  }
  return found;
}

}  // namespace plumet::script
