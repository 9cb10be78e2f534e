// The engine: one script world (heap, atoms, globals, constants, operand
// stack, error frames, result register, message buffer) and the entry points
// through which a host drives it. Every entry point is a boundary for
// runtime errors: they unwind to it, and it answers false with the text in
// the message buffer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "script/runtime/atoms.h"
#include "script/runtime/heap.h"
#include "script/runtime/value.h"
#include "script/unit/options.h"

namespace plumet::script {

class Engine;
struct ClassRecord;
struct CodeRecord;
struct Unit;

inline constexpr uint32_t kDefaultStackSlots = 4096;

struct EngineOptions {
  uint32_t stackSize = kDefaultStackSlots;
  uint32_t flags = engine_option::kDefaults;  // engine_option bits
  // Called with (2, hookUserValue) after each collection; non-zero n raises "hook break n".
  int (*debugHook)(int code, void* hookUserValue) = nullptr;
  void* hookUserValue = nullptr;
  // Receives each trace line (warnings included) without its line end;
  // without a sink, output is discarded.
  std::function<void(std::string_view line)> traceSink;
  // Registers the host objects after the built-in classes.
  std::function<void(Engine&)> registerHostObjects;
  // Collect at every collection point (also PLUMET_GC_STRESS=1).
  bool collectAlways = false;
  // HALT never returns (the thread sleeps); a host that must not hang can
  // have it raise a runtime error instead.
  bool haltRaisesError = false;
};

struct SourceLine {
  std::string file;
  uint32_t line;
};

// Thrown to unwind to the nearest try handler or entry point; what travels
// is in the engine (the try frame's value or the message buffer).
struct ScriptUnwind {};

struct ErrorFrame {
  enum class Kind { Entry, Try } kind;
  Value* stackTop;  // Try: the height at TRY
  Value* framePointer;
  const uint32_t* resume;  // Try: the handler
  Value thrown;
};

// Where the last error that reached an entry point was raised.
struct FailurePoint {
  std::string function;
  std::optional<SourceLine> line;
};

using RegExpConstantFactory = Value (*)(Engine&, std::u16string_view pattern, uint8_t flags);

// The engine's registers, collector state and heap. Only the runtime reaches
// them (engine_internals.h); native code goes through Engine's members.
struct EngineState {
  EngineState(const EngineOptions& options, Engine* owner);

  EngineOptions options;
  Heap heap;
  AtomTable atoms;
  std::vector<Value> globals;
  std::vector<Value> constants;
  std::vector<Value> stack;
  Value* stackBase;
  Value* stackEnd;
  Value* stackTop;  // the newest item; stackEnd when empty
  Value* framePointer = nullptr;
  const uint32_t* position = nullptr;  // saved before native calls and errors
  std::vector<ErrorFrame> errorFrames;
  std::string message;
  Value result;
  ClassRecord* typeClasses[kTypeClassCount] = {};
  // Builds the values of regular-expression constants; the library installs
  // it with the RegExp class, so the runtime needs no matcher of its own.
  RegExpConstantFactory regExpConstant = nullptr;
  uint32_t anonymousFunctions = 0;
  std::unordered_map<uint32_t, Value> pinned;
  uint32_t nextPinHandle = 1;
  // Where the last error that reached an entry point was raised.
  std::optional<FailurePoint> failurePoint;
  std::vector<Value> grayValues;  // the collector's work list
  // Arrays whose elements the collector has still to visit, from `next` on.
  struct ArrayScan {
    const ArrayRecord* array;
    uint64_t next;
  };
  std::vector<ArrayScan> grayArrays;
  int executeDepth = 0;  // nested executions running now
  // Where each atom (by its low bits) was last found in an object's own
  // slots: objects built alike keep a name at the same position.
  uint8_t slotHints[256] = {};
  // Characters of string constants: owned here, shared by static strings.
  std::vector<std::unique_ptr<char16_t[]>> constantCharacters;
};

class Engine : private EngineState {
 public:
  explicit Engine(const EngineOptions& options);
  // Finalizes every block still alive, so each host instance gets its
  // destroy exactly once.
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Names and globals.
  Atom intern(std::string_view name);
  std::string_view atomText(Atom atom) const { return atoms.text(atom); }
  std::optional<Atom> findAtom(std::string_view name) const;
  Value& global(Atom atom) { return globals[atom]; }

  // Problems.
  [[noreturn]] void raiseRuntimeError(std::string_view text);
  [[noreturn]] void throwValue(const Value& value);
  void warning(std::string_view text);
  // Records where an error that no try handler takes was raised.
  void noteFailurePoint();
  // Before a run whose failure must not be blamed on an older point (a
  // compile error notes none).
  void forgetFailurePoint() { failurePoint.reset(); }
  void trace(std::string_view line);

  // Operand stack for native code that must keep Values reachable while it
  // calls back into scripts: push, then pop what was pushed.
  void push(const Value& value) {
    if (stackTop <= stackBase) raiseRuntimeError("stack overflow");
    *--stackTop = value;
  }
  void pop(size_t count) { stackTop += count; }
  // Raises "stack overflow" unless `slots` + 10 slots are free.
  void requireStack(size_t slots);

  // A collection point: collects when due, then asks the debug hook.
  void collectionPoint() {
    if (heap.collectionDue()) collectNow();
  }
  void collectNow();
  void fullCollection();

  // For native code: what the engine was created with, the result register,
  // the message buffer, where the last failure stopped.
  const EngineOptions& engineOptions() const { return options; }
  Value& resultRegister() { return result; }
  const Value& resultRegister() const { return result; }
  std::string& messageBuffer() { return message; }
  const std::string& messageBuffer() const { return message; }
  const std::optional<FailurePoint>& lastFailure() const { return failurePoint; }
  // How many anonymous functions loaded units have numbered so far.
  uint32_t anonymousFunctionCount() const { return anonymousFunctions; }
  // Regular-expression constants are built by the library's factory.
  void setRegExpConstantFactory(RegExpConstantFactory factory) { regExpConstant = factory; }
  // How many operand-stack slots lie above `item`; unbounded for a value
  // elsewhere (argument vectors of native callers).
  int64_t slotsAbove(const Value* item) const;

 private:
  friend EngineState& internals(Engine& engine);
  friend const EngineState& internals(const Engine& engine);
};

// Entry points. Each answers true on success with the result in
// engineResult, or false with the text in engineMessage.
// The first atoms are fixed; `registerGlobals` (the library's registration)
// runs inside the entry boundary. Null when memory runs out.
std::unique_ptr<Engine> createEngineWith(const EngineOptions& options, void (*registerGlobals)(Engine&));
// Drops the engine now; dropping the pointer does the same.
void destroyEngine(std::unique_ptr<Engine>& engine);
bool runUnit(Engine& engine, const Unit& unit);
// Loads a unit as runUnit does (its functions become globals) without
// running it: false, with the reason as the message, when it is malformed.
bool verifyUnit(Engine& engine, const Unit& unit);
bool callFunction(Engine& engine, std::string_view name, const Value* function, std::span<const Value> argv);
bool callFunctionWithThis(Engine& engine, const Value& self, const Value& function, std::span<const Value> argv);
bool callMethod(Engine& engine, const Value& target, std::string_view method, std::span<const Value> argv);
bool newHostObject(Engine& engine, std::string_view className, std::span<const Value> argv);
// A member read (the result) or written through the target's class, as the
// movie's bridge does it.
bool getMemberOf(Engine& engine, const Value& target, std::string_view member);
bool setMemberOf(Engine& engine, const Value& target, std::string_view member, const Value& value);
inline const Value& engineResult(const Engine& engine) {
  return engine.resultRegister();
}
inline const std::string& engineMessage(const Engine& engine) {
  return engine.messageBuffer();
}

// Pinned values stay reachable while native code or the movie holds them.
// Handles are numbers the engine hands out and checks against its own table.
uint32_t pinValue(Engine& engine, const Value& value);
std::optional<Value> findPinnedValue(const Engine& engine, uint32_t handle);
void unpinValue(Engine& engine, uint32_t handle);

// Native code calling script code (events, callbacks): an entry point.
bool callFunctionValue(Engine& engine, const Value& self, const Value& function, std::span<const Value> argv);

// Where execution stands: the function holding `position` and its line.
std::string functionNameAt(const Engine& engine, const uint32_t* position);
std::optional<SourceLine> lineAt(const Engine& engine, const uint32_t* position);

}  // namespace plumet::script
