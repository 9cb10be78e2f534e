/*
 * Drives FscommandDispatcher through a FakeDispatcherHost. The dispatcher creates one shared
 * script engine on first use, caches compiled scripts by name without regard to case, and drops
 * the engine on Ember_Quit. Each engine gets a native "fscommand" function that feeds commands
 * back into the same dispatcher. That lets tests check nesting depth, a quit from inside a running
 * script, idle-time queues, startup and string results, and the single failure line each failing
 * command reports.
 */
#include "projector/fscommand_dispatcher.h"

#include <gtest/gtest.h>

#include <memory>

#include "projector/fake_dispatcher_host.h"
#include "script/runtime/conversions.h"
#include "script/runtime/native_class.h"
#include "support/script_engine.h"

namespace plumet::projector {
namespace {

using script::Engine;
using script::Tag;
using script::Value;

// Compiled with line info so failure lines can name boom.ems and a line; a failed compile yields
// an empty buffer.
std::vector<uint8_t> compiledWithLines(std::string_view source) {
  script::CompileOptions options;
  options.bits |= script::compiler_option::kLineInfo;
  return script::compile(source, "boom.ems", options).image.value_or(script::ByteBuffer{});
}

// "fscommand(command, arguments)" for scripts, so a test can send commands
// from inside a running one as the movie will.
struct CommandLink {
  // Class data of the native function: the dispatcher its calls go to.
  FscommandDispatcher* dispatcher;
};

// Reads the call arguments at indices 1 and 2 as strings and does nothing unless both are strings.
// Both are converted from UTF-16 before being dispatched re-entrantly.
void sendCommand(script::NativeCall& call) {
  const auto command = call.args.string(1), arguments = call.args.string(2);
  if (!command || !arguments) return;
  call.classData<CommandLink>().dispatcher->dispatch(text::utf16ToAnsi(*command), text::utf16ToAnsi(*arguments));
}

constexpr script::NativeClass kCommandFunction{.name = "fscommand", .call = sendCommand};

class Dispatcher : public testing::Test {
 protected:
  Dispatcher() {
    // Lets host.quitDepths record how deeply each quit was nested.
    host.currentDepth = [this] { return dispatcher.depth(); };
    host.hostObjects = [this](Engine& engine) {
      // Installed in every engine the host prepares; the engine owns the link back to the
      // dispatcher.
      registerNativeClass(engine, kCommandFunction, script::owned(std::make_unique<CommandLink>(&dispatcher)));
    };
  }

  void addScript(const std::string& name, std::string_view source) { host.scripts[name] = test::compiled(source); }
  std::string eval(std::string_view source) {
    dispatcher.dispatch("Ember_Eval", source);
    return resultText();
  }
  std::string resultText() {
    // After a quit there is no engine to read a result from.
    return dispatcher.engine() != nullptr ? script::toAnsi(*dispatcher.engine(), dispatcher.engine()->resultRegister())
                                          : "<no engine>";
  }

  test::FakeDispatcherHost host;
  // Declared after host because it takes the host at construction, and members are initialised in
  // declaration order.
  FscommandDispatcher dispatcher{host};
};

TEST_F(Dispatcher, CommandsAreComparedWithoutCase) {
  for (const std::string_view command : {"EMBER_EVAL", "ember_eval", "Ember_Eval", "eMbEr_EvAl"}) {
    SCOPED_TRACE(command);
    dispatcher.dispatch(command, "x = 1");
    EXPECT_EQ(eval("x"), "1");
    // The quit drops the engine each round, so x must come from this round's dispatch under that
    // spelling.
    dispatcher.dispatch("Ember_Quit", "");
  }
}

TEST_F(Dispatcher, SharedEngineIsCreatedOnFirstUseWithTheHostsOptions) {
  EXPECT_EQ(dispatcher.engine(), nullptr);
  dispatcher.dispatch("Ember_Eval", "trace('hi')");
  ASSERT_NE(dispatcher.engine(), nullptr);
  EXPECT_EQ(dispatcher.engine()->engineOptions().flags, script::EngineOptions{}.flags);
  dispatcher.dispatch("Ember_Eval", "trace('again')");
  // The second eval reuses the engine: the host prepared only one.
  EXPECT_EQ(host.enginesPrepared, 1);
  EXPECT_EQ(host.trace, (std::vector<std::string>{"hi", "again"}));
}

TEST_F(Dispatcher, ScriptIsLoadedOnceAndFoundAgainWithoutCase) {
  addScript("Initialize", "runs = (typeof runs == 'undefined') ? 1 : runs + 1;");
  dispatcher.dispatch("Ember_Run", "Initialize");
  dispatcher.dispatch("Ember_Run", "Initialize");
  dispatcher.dispatch("Ember_Run", "INITIALIZE");
  // Three runs under two spellings cost a single load from the host.
  EXPECT_EQ(host.loads, std::vector<std::string>{"Initialize"});
  EXPECT_EQ(eval("runs"), "3");
}

TEST_F(Dispatcher, UnknownScriptIsAskedForAgainAndCreatesNoEngine) {
  dispatcher.dispatch("Ember_Run", "Missing");
  dispatcher.dispatch("Ember_Run", "Missing");
  // A missing script is not cached as missing: it is asked for again, and no engine is created and
  // no failure is reported.
  EXPECT_EQ(host.loads, (std::vector<std::string>{"Missing", "Missing"}));
  EXPECT_EQ(dispatcher.engine(), nullptr);
  EXPECT_TRUE(host.failures.empty());
}

TEST_F(Dispatcher, QuitDropsTheEngineAndItsGlobals) {
  eval("earlier = 5");
  dispatcher.dispatch("Ember_Quit", "");
  EXPECT_EQ(dispatcher.engine(), nullptr);
  dispatcher.dispatch("Ember_Eval", "earlier");
  ASSERT_NE(dispatcher.engine(), nullptr);
  // The fresh engine made after the quit no longer knows earlier.
  EXPECT_TRUE(dispatcher.engine()->resultRegister().is(Tag::Undefined));
}

// The engine a script runs in outlives the run even when the script ends
// it; the command after the quit already meets a fresh one.
TEST_F(Dispatcher, QuitFromARunningScriptWaitsForItsEnd) {
  eval("earlier = 5");
  // The quit inside the script drops the shared engine while the script keeps running to produce s
  // + '!'. The nested Ember_Eval after it already runs in a fresh engine, where earlier is
  // undefined.
  dispatcher.dispatch(
      "Ember_Eval",
      "var s = 'survives'; fscommand('Ember_Quit', ''); fscommand('Ember_Eval', 'fresh = typeof earlier');"
      "s + '!'");
  // failures.front() is only evaluated when the expectation fails, so an empty list is never read.
  EXPECT_TRUE(host.failures.empty()) << host.failures.front();
  EXPECT_EQ(eval("fresh"), "undefined");
}

TEST_F(Dispatcher, AsynRunQueuesScriptsForIdleTimeInOrder) {
  for (const char* name : {"A", "B", "C"}) addScript(name, std::string("trace('") + name + "')");
  // With an empty queue onIdle reports false. Below, each call runs one queued script and reports
  // whether more remain: after A then true, after B then true, after C then false.
  EXPECT_FALSE(dispatcher.onIdle());
  for (const char* name : {"A", "B", "C"}) dispatcher.dispatch("Ember_AsynRun", name);
  EXPECT_TRUE(host.trace.empty());
  EXPECT_TRUE(dispatcher.onIdle());
  EXPECT_TRUE(dispatcher.onIdle());
  EXPECT_FALSE(dispatcher.onIdle());
  EXPECT_EQ(host.trace, (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(Dispatcher, StartupProceedsUnlessTheScriptLeavesFalse) {
  const struct {
    const char* source;
    bool proceeds;
  } cases[] = {{"false", false},  {"1 == 2", false}, {"true", true},       {"0", true},
               {"'false'", true}, {"null", true},    {"var x = 1;", true}, {"throw 'no'", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    addScript("Initialize", c.source);
    // A new dispatcher per row so the script cached by an earlier row is not reused.
    FscommandDispatcher fresh(host);
    EXPECT_EQ(fresh.runStartupScript("Initialize"), c.proceeds);
  }
  FscommandDispatcher withoutScript(host);
  EXPECT_TRUE(withoutScript.runStartupScript("NotThere"));
}

TEST_F(Dispatcher, StartupResultIsReadBeforeAnEndedEngineGoes) {
  addScript("Initialize", "fscommand('Ember_Quit', ''); false");
  // The script's false is still read although the script ended the engine, which is gone
  // afterwards.
  EXPECT_FALSE(dispatcher.runStartupScript("Initialize"));
  EXPECT_EQ(dispatcher.engine(), nullptr);
}

TEST_F(Dispatcher, RunForStringGivesOnlyStringResults) {
  addScript("_GetFlashPlayer", "'/opt/player/caf\\u00e9'");
  addScript("Number", "42");
  // The script's é comes back as the two UTF-8 bytes C3 A9; a number result or a missing script
  // gives nullopt.
  EXPECT_EQ(dispatcher.runForString("_GetFlashPlayer"), "/opt/player/caf\xc3\xa9");
  EXPECT_EQ(dispatcher.runForString("Number"), std::nullopt);
  EXPECT_EQ(dispatcher.runForString("Missing"), std::nullopt);
}

// Each dispatch adds one level while it runs, and so does a DispatchScope. The top-level quit sees
// 1, the quit inside the scope sees 2, and the quit sent from the evaluated script sees 2.
TEST_F(Dispatcher, DepthCountsCommandsAndMenuScopes) {
  EXPECT_EQ(dispatcher.depth(), 0);
  dispatcher.dispatch("quit", "");
  {
    FscommandDispatcher::DispatchScope menuCommand(dispatcher);
    EXPECT_EQ(dispatcher.depth(), 1);
    dispatcher.dispatch("quit", "");
  }
  dispatcher.dispatch("Ember_Eval", "fscommand('quit', '')");
  EXPECT_EQ(host.quitDepths, (std::vector<int>{1, 2, 2}));
  EXPECT_EQ(dispatcher.depth(), 0);
}

TEST_F(Dispatcher, FullScreenTakesTrueOrFalseAndReappliesOtherwise) {
  // Only the exact words "true" and "false" choose a state; "TRUE", an empty argument and "1" give
  // nullopt.
  for (const char* argument : {"true", "false", "TRUE", "", "1"}) dispatcher.dispatch("FullScreen", argument);
  EXPECT_EQ(host.fullScreens,
            (std::vector<std::optional<bool>>{true, false, std::nullopt, std::nullopt, std::nullopt}));
}

TEST_F(Dispatcher, OtherCommandsAreIgnored) {
  // Names are matched whole: "Ember_Eval2" is not taken as Ember_Eval.
  for (const char* command : {"Ember_Trace", "Ember_Nope", "", "Ember_Eval2", "allowscale", "showmenu"}) {
    dispatcher.dispatch(command, "x = 1");
  }
  EXPECT_EQ(dispatcher.engine(), nullptr);
  EXPECT_TRUE(host.loads.empty() && host.quitDepths.empty() && host.fullScreens.empty() && host.failures.empty());
}

TEST_F(Dispatcher, FailingCommandsReportOneLineEach) {
  host.scripts["Boom"] = compiledWithLines("function explode() {\n  throw 'bang';\n}\nexplode();");
  const struct {
    const char* command;
    const char* arguments;
    const char* line;
  } cases[] = {
      {"Ember_Eval", "function deeper() { deeper(); } deeper();",
       "Ember_Eval: Runtime error: stack overflow (at deeper)"},
      {"Ember_Eval", "var = ;", "Ember_Eval: error: line 0: "},
      {"Ember_Run", "Boom", "Ember_Run \"Boom\": bang (at explode boom.ems:1)"},
      {"Ember_File", "/nonexistent/x.ems", "Ember_File \"/nonexistent/x.ems\": can't open the script file: "},
      {"Ember_Eval", "throw 'two\\nlines\\x1b[31m'", "Ember_Eval: two\\x0alines\\x1b[31m (at .main)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    // Cleared per row so that each row's command is counted alone.
    host.failures.clear();
    dispatcher.dispatch(c.command, c.arguments);
    ASSERT_EQ(host.failures.size(), 1u);
    EXPECT_TRUE(host.failures[0].starts_with(c.line)) << host.failures[0];
  }
  // A command that succeeds adds no line.
  dispatcher.dispatch("Ember_Eval", "1");
  EXPECT_EQ(host.failures.size(), 1u);
}

// A compile error has no place in the running code: it must not borrow the
// place of an earlier runtime error.
TEST_F(Dispatcher, CompileFailureNamesNoPlace) {
  dispatcher.dispatch("Ember_Eval", "throw 'runtime'");
  dispatcher.dispatch("Ember_Eval", "var = ;");
  ASSERT_EQ(host.failures.size(), 2u);
  // The runtime error's line names its place, while the compile error after it must not.
  EXPECT_NE(host.failures[0].find(" (at "), std::string::npos);
  EXPECT_EQ(host.failures[1].find(" (at "), std::string::npos) << host.failures[1];
}

TEST_F(Dispatcher, RepeatedFailuresDoNotGrowTheMessage) {
  for (int i = 0; i < 3; ++i) dispatcher.dispatch("Ember_File", "/nonexistent/x.ems");
  ASSERT_NE(dispatcher.engine(), nullptr);
  // Three identical failures leave a single message in the buffer, not three.
  EXPECT_EQ(dispatcher.engine()->messageBuffer(), "can't open the script file: /nonexistent/x.ems\n");
}

TEST_F(Dispatcher, FreshEngineRunsAloneAndKeepsItsFailures) {
  addScript("Installer", "trace('installing'); throw 'failed';");
  // Neither run touches the shared engine, and their failures, the thrown 'failed' and the missing
  // script, reach no failure line.
  dispatcher.runInFreshEngine("Installer");
  dispatcher.runInFreshEngine("Missing");
  EXPECT_EQ(host.trace, std::vector<std::string>{"installing"});
  EXPECT_EQ(dispatcher.engine(), nullptr);
  EXPECT_TRUE(host.failures.empty());
}

}  // namespace
}  // namespace plumet::projector
