// An engine's life as its host sees it: what dropping it does, and calls
// whose argument vector the script's own code could not have built.
#include "script/runtime/engine.h"

#include <gtest/gtest.h>

#include "script/library/library.h"
#include "script/library/script_runner.h"
#include "script/runtime/conversions.h"
#include "script/runtime/engine_internals.h"
#include "support/script_engine.h"

namespace plumet::script {
namespace {

// Under LeakSanitizer a dropped engine that skipped its finalizers leaks the
// compiled pattern of the regexp.
TEST(EngineLifetime, DroppingTheEngineFinalizesItsRecords) {
  auto engine = createEngine();
  ASSERT_NE(engine, nullptr);
  ASSERT_TRUE(runSourceText(*engine, "var r = /a+b/g; 'caab'.replace(r, '-')"));
  EXPECT_EQ(toAnsi(*engine, engineResult(*engine)), "c-");
}

// A negative count makes the prologue pad more slots than a frame records;
// the call fails and leaves the stack as it was.
TEST(EngineCalls, PaddingBeyondWhatAFrameRecordsIsRefused) {
  test::TracedEngine traced;
  Engine& engine = *traced.engine;
  ASSERT_TRUE(runSourceText(engine, "function f(a) { return a; }"));
  Value* const stackTop = internals(engine).stackTop;
  const Value negative[] = {Value::fromInteger(-300)};
  EXPECT_FALSE(callFunction(engine, "f", nullptr, negative));
  EXPECT_EQ(engineMessage(engine), "Runtime error: Unimplemented Ember Script bytecode");
  EXPECT_EQ(internals(engine).stackTop, stackTop);
  const Value one[] = {Value::fromInteger(1), Value::fromInteger(7)};
  ASSERT_TRUE(callFunction(engine, "f", nullptr, one));
  EXPECT_EQ(engineResult(engine).integer, 7);
}

}  // namespace
}  // namespace plumet::script
