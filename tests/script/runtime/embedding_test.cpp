// The engine seen from a host: a test class with every callback, event
// handlers, pinning, nested entry points and the lifetime of instances.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/runtime/collector.h"
#include "script/runtime/conversions.h"
#include "script/runtime/engine.h"
#include "script/runtime/host.h"
#include "script/runtime/property_table.h"
#include "script/runtime/script_runner.h"
#include "script/runtime/strings.h"

namespace plumet::script {
namespace {

struct Counters {
  int constructed = 0;
  int destroyed = 0;
};

// One probe instance: a value member and an event handler kept in native memory.
struct Probe {
  Counters* counters;
  Value value;
  Value onPing;
};

struct ProbeClass {
  Counters counters;
  Atom value, onPing, echo, ping;
};

ProbeClass& probeClass(ClassRecord& cls) { return *static_cast<ProbeClass*>(cls.classData); }

void probeCall(Engine&, ClassRecord&, void*, Value& result, Value* argv) {
  result = Value::fromInteger(argumentCount(argv));
}

bool probeMethod(Engine& engine, ClassRecord& cls, void* data, Atom method, Value& result, Value* argv) {
  ProbeClass& probes = probeClass(cls);
  auto* probe = static_cast<Probe*>(data);
  if (method == kToStringAtom) {
    result = stringFromAnsi(engine, "[object Probe]");
  } else if (method == probes.echo) {
    const Value* first = argument(argv, 1);
    result = first != nullptr ? *first : Value::undefined();
  } else if (method == probes.ping && probe != nullptr) {
    // An event: the handler runs through its own entry point.
    if (probe->onPing.tag != Tag::Function) return true;
    const Value args[2] = {Value::fromInteger(1), stringFromAnsi(engine, "pong")};
    result = callFunctionValue(engine, Value::null(), probe->onPing, args) ? engineResult(engine)
                                                                            : stringFromAnsi(engine, engineMessage(engine));
  } else {
    return false;
  }
  return true;
}

bool probeProperty(Engine&, ClassRecord& cls, void* data, Atom member, bool write, Value& value) {
  ProbeClass& probes = probeClass(cls);
  auto* probe = static_cast<Probe*>(data);
  if (probe == nullptr) return false;
  if (member == probes.value) {
    if (write) probe->value = value;
    else value = probe->value;
    return true;
  }
  if (member == probes.onPing) {
    if (!write) value = probe->onPing;
    else if (value.tag == Tag::Function) probe->onPing = value;
    return true;
  }
  return false;
}

void probeConstruct(Engine& engine, ClassRecord& cls, Value*, Value& result) {
  ProbeClass& probes = probeClass(cls);
  ++probes.counters.constructed;
  makeHostObject(engine, result, &cls, new Probe{&probes.counters, {}, {}});
}

void probeDestroy(Engine&, ClassRecord&, void* data) {
  auto* probe = static_cast<Probe*>(data);
  ++probe->counters->destroyed;
  delete probe;
}

void probeMark(Engine& engine, ClassRecord&, void* data) {
  auto* probe = static_cast<Probe*>(data);
  markValue(engine, probe->value);
  markValue(engine, probe->onPing);
}

class Embedding : public testing::Test {
 protected:
  void SetUp() override {
    EngineOptions options;
    options.haltRaisesError = true;
    options.traceSink = [this](std::string_view line) { trace.emplace_back(line); };
    options.registerHostObjects = [this](Engine& engine) {
      ClassRecord* cls = newClass(engine);
      cls->call = probeCall;
      cls->method = probeMethod;
      cls->property = probeProperty;
      cls->construct = probeConstruct;
      cls->destroy = probeDestroy;
      cls->mark = probeMark;
      probes = new ProbeClass{{}, engine.intern("value"), engine.intern("onPing"), engine.intern("echo"),
                              engine.intern("ping")};
      cls->classData = probes;
      cls->classDataFinalizer = [](void* data) { delete static_cast<ProbeClass*>(data); };
      registerClass(engine, "Probe", cls);
    };
    engine = createEngine(options);
    ASSERT_NE(engine, nullptr);
  }
  void TearDown() override { destroyEngine(engine); }

  bool run(std::string_view source) { return runSourceText(*engine, source); }
  std::string resultText() { return toAnsi(*engine, engineResult(*engine)); }

  std::unique_ptr<Engine> engine;
  ProbeClass* probes = nullptr;
  std::vector<std::string> trace;
};

TEST_F(Embedding, HostClassServesCallsMethodsMembersAndNew) {
  ASSERT_TRUE(run("var p = new Probe(); p.value = 41; p.extra = 'own';"
                  "Probe(1, 2, 3) + ',' + p.echo('e') + ',' + (p.value + 1) + ',' + p + ',' + p.extra"));
  EXPECT_EQ(resultText(), "3,e,42,[object Probe],own");
  ASSERT_TRUE(run("Probe.shared = 'class'; var q = new Probe(); q.shared"));
  EXPECT_EQ(resultText(), "class");
}

TEST_F(Embedding, InstancesAreDestroyedOnceWhenUnreachableOrDeleted) {
  ASSERT_TRUE(run("var kept = new Probe(); var dropped = new Probe(); dropped = null; var gone = new Probe();"));
  EXPECT_EQ(probes->counters.destroyed, 1) << "the run ends with a full collection";
  ASSERT_TRUE(run("delete gone;"));
  EXPECT_EQ(probes->counters.destroyed, 2) << "delete destroys at once";
  ASSERT_TRUE(run("kept.value = 1; kept.value"));
  EXPECT_EQ(probes->counters.constructed, 3);
  EXPECT_EQ(probes->counters.destroyed, 2);
}

TEST_F(Embedding, DestroyEngineFinalizesEveryLiveInstanceOnce) {
  static int destroyed;
  destroyed = 0;
  ClassRecord* cls = newClass(*engine);
  cls->destroy = [](Engine&, ClassRecord&, void*) { ++destroyed; };
  Value slot;
  for (int i = 0; i < 3; ++i) {
    makeHostObject(*engine, slot, cls, &destroyed);
    engine->global(engine->intern("held" + std::to_string(i))) = slot;
  }
  destroyEngine(engine);
  EXPECT_EQ(destroyed, 3);
}

TEST_F(Embedding, EventHandlersRunThroughCallFunctionValue) {
  ASSERT_TRUE(run("var p = new Probe(); function handler(word) { return 'got ' + word + ' ' + arguments.length; }"
                  "p.onPing = handler; p.onPing = 'not a function'; p.ping()"));
  EXPECT_EQ(resultText(), "got pong 1");
  ASSERT_TRUE(run("function failing() { throw 'inner'; } p.onPing = failing; p.ping() + ' then outer'"));
  EXPECT_EQ(resultText(), "inner then outer") << "a failing nested entry leaves the outer run going";
}

TEST_F(Embedding, HandlersKeptInNativeMemorySurviveCollections) {
  ASSERT_TRUE(run("var p = new Probe(); p.onPing = function (w) { return w + '!'; };"));
  ASSERT_TRUE(run("var junk = []; for (var i = 0; i < 50000; i++) junk.push('x' + i); junk = null; p.ping()"));
  EXPECT_EQ(resultText(), "pong!");
}

TEST_F(Embedding, EntryPointsCallFunctionsAndMethods) {
  ASSERT_TRUE(run("function count() { return arguments.length; } function f() { return 1; }"
                  "var o = { name: 'o' }; function describe() { return 'I am ' + this.name; } o.describe = describe;"));
  const Value one[2] = {Value::fromInteger(1), Value::fromInteger(7)};
  ASSERT_TRUE(callFunction(*engine, "count", nullptr, one));
  EXPECT_EQ(resultText(), "1");
  ASSERT_TRUE(run("function f() { return 2; }"));
  ASSERT_TRUE(callFunction(*engine, "f", nullptr, {}));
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
  EXPECT_FALSE(newHostObject(*engine, "Math", {}));
}

TEST_F(Embedding, PinnedHandlesAreCheckedAgainstTheEnginesTable) {
  ASSERT_TRUE(run("var p = new Probe(); p"));
  const uint32_t handle = pinValue(*engine, engineResult(*engine));
  ASSERT_TRUE(findPinnedValue(*engine, handle).has_value());
  EXPECT_FALSE(findPinnedValue(*engine, handle + 1).has_value());
  EXPECT_FALSE(findPinnedValue(*engine, 0xDEADBEEF).has_value());
  unpinValue(*engine, handle);
  EXPECT_EQ(probes->counters.destroyed, 1) << "unpinning a host instance destroys it at once";
  EXPECT_FALSE(findPinnedValue(*engine, handle).has_value());
  ASSERT_TRUE(run("p.value")) << "the variable still holds the instance, now without data";
}

TEST_F(Embedding, PinnedValuesAreRoots) {
  ASSERT_TRUE(run("var o = { label: 'pinned' }; o"));
  const uint32_t handle = pinValue(*engine, engineResult(*engine));
  ASSERT_TRUE(run("o = null; var junk = []; for (var i = 0; i < 50000; i++) junk.push('x' + i); junk = null;"));
  const auto pinned = findPinnedValue(*engine, handle);
  ASSERT_TRUE(pinned.has_value());
  ASSERT_TRUE(callMethod(*engine, *pinned, "toString", {}));
  EXPECT_EQ(toAnsi(*engine, *findProperty(pinned->object, engine->intern("label"))), "pinned");
}

TEST_F(Embedding, LongChainsAreMarkedWithoutDeepRecursion) {
  ASSERT_TRUE(run("var head = null; for (var i = 0; i < 300000; i++) { var node = new Object(); node.next = head; head = node; }"
                  "var n = 0; for (var at = head; at != null; at = at.next) n++; n"));
  EXPECT_EQ(resultText(), "300000");
}

TEST_F(Embedding, DebugHookRunsAfterCollectionsAndCanBreak) {
  EngineOptions options;
  options.collectAlways = true;
  options.debugHook = [](int code, void*) { return code == 2 ? 7 : 0; };
  auto hooked = createEngine(options);
  ASSERT_NE(hooked, nullptr);
  EXPECT_TRUE(runSourceText(*hooked, "var i = 0; while (i < 1000) i++;")) << "a loop that allocates nothing";
  EXPECT_FALSE(runSourceText(*hooked, "var o = new Object();"));
  EXPECT_EQ(engineMessage(*hooked), "Runtime error: hook break 7");
  destroyEngine(hooked);
}

}  // namespace
}  // namespace plumet::script
