// The Application object and its global functions, in an engine of their own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostobjects/host_context.h"
#include "script/library/script_runner.h"
#include "script/runtime/conversions.h"
#include "support/script_engine.h"

namespace plumet::hostobjects {
namespace {

class RecordingHost final : public HostContext {
 public:
  void addMovieFunction(script::Engine&, std::string_view name) override { movieFunctions.emplace_back(name); }
  std::vector<std::string> movieFunctions;
};

class ApplicationTest : public ::testing::Test {
 protected:
  ApplicationTest() : traced(options()) {}
  script::EngineOptions options() {
    script::EngineOptions options;
    options.registerHostObjects = [this](script::Engine& engine) { registerHostObjects(engine, host); };
    return options;
  }
  std::string evaluate(std::string_view source) {
    if (!script::runSourceText(*traced.engine, source)) return "failed: " + script::engineMessage(*traced.engine);
    return script::toAnsi(*traced.engine, script::engineResult(*traced.engine));
  }

  RecordingHost host;
  test::TracedEngine traced;
};

TEST_F(ApplicationTest, GlobalsAndMembersAnswerScripts) {
  const struct {
    const char* source;
    const char* value;
  } cases[] = {
      {"function add(a, b) { return a + b; } _call('add', [2, 3])", "5"},
      // The arguments object of a function, as the movie's event handlers pass it.
      {"function relay() { return _call('add', arguments); } relay(4, 5)", "9"},
      {"typeof _call('add')", "undefined"},
      {"typeof _call(1, [1])", "undefined"},
      {"'' + Application", "[object Application]"},
      // Only functions are kept as handlers.
      {"Application.onMovieLoaded = add; Application.onMovieLoaded = 5; Application.onMovieLoaded == add", "true"},
      {"typeof Application.noSuchMember", "undefined"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(evaluate(c.source), c.value);
  }
}

TEST_F(ApplicationTest, RegisteredNamesBecomeMovieFunctions) {
  evaluate("Application.registerASMethods('first', 3, 'second')");
  EXPECT_EQ(host.movieFunctions, (std::vector<std::string>{"first", "second"}));
}

}  // namespace
}  // namespace plumet::hostobjects
