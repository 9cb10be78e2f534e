// The engine seen from a host: a native class with a method, a property, an
// event, a call and a constructor; pinning, nested entry points and the
// lifetime of instances.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/library/script_runner.h"
#include "script/runtime/collector.h"
#include "script/runtime/conversions.h"
#include "script/runtime/engine.h"
#include "script/runtime/host.h"
#include "script/runtime/native_class.h"
#include "script/runtime/property_table.h"
#include "script/runtime/strings.h"
#include "support/script_engine.h"

namespace plumet::script {
namespace {

// Shared by every Probe of one engine through the class data, so tests can count lives across
// instances.
struct Counters {
  int constructed = 0;
  int destroyed = 0;
};

// One probe instance: a number, and the counters it reports its life to.
struct Probe {
  // The reference is kept and both counts are bumped here and in the destructor, so each instance
  // adds exactly one to constructed and one to destroyed.
  explicit Probe(Counters& counters) : counters(counters) { ++counters.constructed; }
  ~Probe() { ++counters.destroyed; }
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;

  Counters& counters;
  int64_t value = 0;
};

// An absent argument gives undefined instead of a null dereference.
void echo(NativeCall& call) {
  const Value* first = call.args.at(1);
  call.result = first != nullptr ? *first : Value::undefined();
}

void probeToString(NativeCall& call) {
  call.result = stringFromAnsi(call.engine, "[object Probe]");
}

constexpr size_t kOnPing = 0;

// The handler runs through its own entry point; a failure comes back as text.
void ping(NativeCall& call) {
  // The leading integer is the argument count, as in the callFunction calls below, so the handler
  // sees one argument, "pong".
  const Value args[2] = {Value::fromInteger(1), stringFromAnsi(call.engine, "pong")};
  // On success the handler's result becomes the result of ping. On failure the engine message
  // takes its place as text, so the outer script keeps running.
  if (fireEvent(call.engine, call.receiver(), kOnPing, args)) {
    call.result = engineResult(call.engine);
  } else {
    call.result = stringFromAnsi(call.engine, engineMessage(call.engine));
  }
}

void getValue(NativeCall& call) {
  call.result = Value::fromInteger(call.instance<Probe>().value);
}

void setValue(NativeCall& call) {
  // A value that is not an integer is ignored and the old value is kept.
  if (const auto value = call.args.integer(1)) call.instance<Probe>().value = *value;
}

void countArguments(NativeCall& call) {
  // Serves a call of the class itself, so Probe(1, 2, 3) yields 3.
  call.result = Value::fromInteger(call.args.count());
}

void construct(NativeCall& call) {
  // Each new Probe reports to the class's Counters, and owned hands the instance to the engine,
  // which runs its destructor when it ends the instance.
  makeInstance(call.engine, call.cls, owned(std::make_unique<Probe>(call.classData<Counters>())), call.result);
}

constexpr MethodEntry kProbeMethods[] = {{"echo", echo}, {"ping", ping}, {"toString", probeToString}};
constexpr MethodEntry kProbeClassMethods[] = {{"echo", echo}};
constexpr PropertyEntry kProbeProperties[] = {{"value", getValue, setValue}};
constexpr std::string_view kProbeEvents[] = {"onPing"};

constexpr NativeClass kProbeClass{
    .name = "Probe",
    .methods = kProbeMethods,
    .classMethods = kProbeClassMethods,
    .properties = kProbeProperties,
    .events = kProbeEvents,
    .call = countArguments,
    .construct = construct,
};

class Embedding : public testing::Test {
 protected:
  EngineOptions probeOptions() {
    EngineOptions options;
    options.haltRaisesError = true;
    // The callback runs while the engine is being created; it saves a raw pointer to the counters
    // before their ownership moves to the class.
    options.registerHostObjects = [this](Engine& engine) {
      auto counters = std::make_unique<Counters>();
      probes = counters.get();
      registerNativeClass(engine, kProbeClass, owned(std::move(counters)));
    };
    return options;
  }

  bool run(std::string_view source) { return runSourceText(*engine, source); }
  std::string resultText() { return toAnsi(*engine, engineResult(*engine)); }

  Counters* probes = nullptr;  // set while the engine is created
  // Declared after probes, because members initialise in order; the other way round, probes'
  // default would overwrite the pointer the callback just stored.
  test::TracedEngine traced{probeOptions()};
  std::unique_ptr<Engine>& engine = traced.engine;
  std::vector<std::string>& trace = traced.lines;
};

TEST_F(Embedding, HostClassServesCallsMethodsMembersAndNew) {
  ASSERT_TRUE(
      run("var p = new Probe(); p.value = 41; p.extra = 'own';"
          "Probe(1, 2, 3) + ',' + p.echo('e') + ',' + (p.value + 1) + ',' + p + ',' + p.extra"));
  // The text is built as 3 from the class call, "e" from echo, 41 + 1 from the property, the
  // toString text for p, and "own" from a property added to the instance.
  EXPECT_EQ(resultText(), "3,e,42,[object Probe],own");
  // A property set on the class is visible through a new instance.
  ASSERT_TRUE(run("Probe.shared = 'class'; var q = new Probe(); q.shared"));
  EXPECT_EQ(resultText(), "class");
}

TEST_F(Embedding, InstancesAreDestroyedOnceWhenUnreachableOrDeleted) {
  // Only dropped is unreachable when the run ends, so it alone is destroyed by then.
  ASSERT_TRUE(run("var kept = new Probe(); var dropped = new Probe(); dropped = null; var gone = new Probe();"));
  EXPECT_EQ(probes->destroyed, 1) << "the run ends with a full collection";
  ASSERT_TRUE(run("delete gone;"));
  EXPECT_EQ(probes->destroyed, 2) << "delete destroys at once";
  ASSERT_TRUE(run("kept.value = 1; kept.value"));
  // Three constructions in all; touching kept neither destroys nor re-creates it.
  EXPECT_EQ(probes->constructed, 3);
  EXPECT_EQ(probes->destroyed, 2);
}

TEST_F(Embedding, DestroyEngineFinalizesEveryLiveInstanceOnce) {
  // Static, because the captureless lambda given as destroy cannot capture a local.
  static int destroyed;
  destroyed = 0;
  ClassRecord* cls = newClass(*engine);
  cls->destroy = [](Engine&, ClassRecord&, void*) { ++destroyed; };
  Value slot;
  for (int i = 0; i < 3; ++i) {
    makeHostObject(*engine, slot, cls, &destroyed);
    // Holding each object in a global keeps it alive, so only destroyEngine can finalise it.
    engine->global(engine->intern("held" + std::to_string(i))) = slot;
  }
  destroyEngine(engine);
  EXPECT_EQ(destroyed, 3);
}

TEST_F(Embedding, EventHandlersRunThroughCallFunctionValue) {
  ASSERT_TRUE(
      run("var p = new Probe(); p.value = 7;"
          "function handler(word) { return 'got ' + word + ' ' + arguments.length + ' on ' + this.value; }"
          "p.onPing = handler; p.onPing = 'not a function'; p.ping()"));
  EXPECT_EQ(resultText(), "got pong 1 on 7") << "the instance is `this`";
  // A non-function assignment only warns and keeps the earlier handler, which is why ping still
  // reaches it.
  EXPECT_EQ(trace, std::vector<std::string>{"Warning: can't set property \"onPing\" with a wrong type"});
  ASSERT_TRUE(run("p.onPing = null; typeof p.onPing"));
  EXPECT_EQ(resultText(), "undefined") << "null clears the event";
  ASSERT_TRUE(run("function failing() { throw 'inner'; } p.onPing = failing; p.ping() + ' then outer'"));
  EXPECT_EQ(resultText(), "inner then outer") << "a failing nested entry leaves the outer run going";
}

TEST_F(Embedding, HandlersKeptInNativeMemorySurviveCollections) {
  ASSERT_TRUE(run("var p = new Probe(); p.onPing = function (w) { return w + '!'; };"));
  // Tens of thousands of strings create allocation pressure; the handler, referenced only from
  // native memory, must have been kept marked through it.
  ASSERT_TRUE(run("var junk = []; for (var i = 0; i < 50000; i++) junk.push('x' + i); junk = null; p.ping()"));
  EXPECT_EQ(resultText(), "pong!");
}

TEST_F(Embedding, EntryPointsCallFunctionsAndMethods) {
  ASSERT_TRUE(
      run("function count() { return arguments.length; } function f() { return 1; }"
          "var o = { name: 'o' }; function describe() { return 'I am ' + this.name; } o.describe = describe;"));
  const Value one[2] = {Value::fromInteger(1), Value::fromInteger(7)};
  // The vector is count 1 then value 7, so count sees one argument.
  ASSERT_TRUE(callFunction(*engine, "count", nullptr, one));
  EXPECT_EQ(resultText(), "1");
  ASSERT_TRUE(run("function f() { return 2; }"));
  ASSERT_TRUE(callFunction(*engine, "f", nullptr, {}));
  // Another unit redefining f replaces the global, and the entry point finds the new one.
  EXPECT_EQ(resultText(), "2") << "a later unit's function replaces the earlier one";
  const Value target = engine->global(engine->intern("o"));
  ASSERT_TRUE(callMethod(*engine, target, "describe", {}));
  EXPECT_EQ(resultText(), "I am o");
  EXPECT_FALSE(callMethod(*engine, target, "absent", {}));
  EXPECT_EQ(engineMessage(*engine), "Warning: unknown method \"absent\"");
  EXPECT_FALSE(callFunction(*engine, "noSuchFunction", nullptr, {}));
  EXPECT_EQ(engineMessage(*engine), "Warning: call a undefined function");
  ASSERT_TRUE(run("function thrower() { throw 'x'; }"));
  EXPECT_FALSE(callFunction(*engine, "thrower", nullptr, {}));
  EXPECT_EQ(engineMessage(*engine), "x");
  ASSERT_TRUE(newHostObject(*engine, "Probe", {}));
  EXPECT_EQ(engineResult(*engine).tag, Tag::HostObject);
  // A name that is not a registered native class cannot be constructed.
  EXPECT_FALSE(newHostObject(*engine, "Math", {}));
}

TEST_F(Embedding, PinnedHandlesAreCheckedAgainstTheEnginesTable) {
  ASSERT_TRUE(run("var p = new Probe(); p"));
  const uint32_t handle = pinValue(*engine, engineResult(*engine));
  ASSERT_TRUE(findPinnedValue(*engine, handle).has_value());
  // A neighbouring or arbitrary number is not a valid handle, so a host cannot forge one.
  EXPECT_FALSE(findPinnedValue(*engine, handle + 1).has_value());
  EXPECT_FALSE(findPinnedValue(*engine, 0xDEADBEEF).has_value());
  unpinValue(*engine, handle);
  EXPECT_EQ(probes->destroyed, 1) << "unpinning a host instance destroys it at once";
  EXPECT_FALSE(findPinnedValue(*engine, handle).has_value());
  ASSERT_TRUE(run("p.value")) << "the variable still holds the instance, now without data";
}

TEST_F(Embedding, PinnedValuesAreRoots) {
  ASSERT_TRUE(run("var o = { label: 'pinned' }; o"));
  const uint32_t handle = pinValue(*engine, engineResult(*engine));
  // After o is cleared, only the pin keeps the object while the allocations force collections.
  ASSERT_TRUE(run("o = null; var junk = []; for (var i = 0; i < 50000; i++) junk.push('x' + i); junk = null;"));
  const auto pinned = findPinnedValue(*engine, handle);
  ASSERT_TRUE(pinned.has_value());
  ASSERT_TRUE(callMethod(*engine, *pinned, "toString", {}));
  EXPECT_EQ(toAnsi(*engine, *findProperty(pinned->object, engine->intern("label"))), "pinned");
}

TEST_F(Embedding, LongChainsAreMarkedWithoutDeepRecursion) {
  // 300000 nested links would overflow the native stack if marking recursed once per link.
  ASSERT_TRUE(run(
      "var head = null; for (var i = 0; i < 300000; i++) { var node = new Object(); node.next = head; head = node; }"
      "var n = 0; for (var at = head; at != null; at = at.next) n++; n"));
  EXPECT_EQ(resultText(), "300000");
}

TEST_F(Embedding, DebugHookRunsAfterCollectionsAndCanBreak) {
  EngineOptions options;
  options.collectAlways = true;
  // collectAlways collects at allocations. The hook returns 7 only for code 2, and a nonzero
  // return breaks the run with that number in the message.
  options.debugHook = [](int code, void*) { return code == 2 ? 7 : 0; };
  test::TracedEngine withHook(options);
  auto& hooked = withHook.engine;
  ASSERT_NE(hooked, nullptr);
  EXPECT_TRUE(runSourceText(*hooked, "var i = 0; while (i < 1000) i++;")) << "a loop that allocates nothing";
  EXPECT_FALSE(runSourceText(*hooked, "var o = new Object();"));
  EXPECT_EQ(engineMessage(*hooked), "Runtime error: hook break 7");
}

}  // namespace
}  // namespace plumet::script
