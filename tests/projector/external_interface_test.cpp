// The movie and the scripts calling each other through the external
// interface, in a projector started on the headless desktop.
#include "projector/external_interface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "projector/app_fixture.h"

namespace plumet::projector {
namespace {

using fixture::App;

std::string invoke(const std::string& name, const std::string& arguments = "") {
  return "<invoke name=\"" + name + "\" returntype=\"xml\"><arguments>" + arguments + "</arguments></invoke>";
}

std::string text(const std::string& value) {
  return "<string>" + value + "</string>";
}

std::string number(const std::string& value) {
  return "<number>" + value + "</number>";
}

class ExternalInterfaceTest : public ::testing::Test, public App {
 protected:
  void SetUp() override {
    project("");
    script("Initialize",
           "function sum(a, b) { return a + b; }\n"
           "epoch = new Date(0);\n");
    script("Answer", "6 * 7;");
    ASSERT_TRUE(start());
  }
  void TearDown() override { finish(); }

  // The movie's call and the host's answer.
  std::string call(const std::string& request) { return player().raiseFlashCall(request).value_or("no answer"); }
  script::Engine& engine() { return *projector->dispatcher().engine(); }
};

TEST_F(ExternalInterfaceTest, TheMoviesCallsReachScriptsAndHostObjects) {
  const std::string date = call(invoke("ember_new", text("Date") + number("86400000")));
  ASSERT_TRUE(date.starts_with("<number>")) << date;
  const struct {
    std::string request;
    std::string answer;
  } cases[] = {
      {invoke("sum", number("2") + number("3")), number("5")},
      {invoke("EMBER_EVAL", text("'a' + '&lt;b'")), text("a&lt;b")},
      {invoke("ember_run", text("Answer")), number("42")},
      {invoke("ember_run", text("NoSuchScript")), "<undefined/>"},
      {invoke("ember_call", date + text("getTime")), number("86400000")},
      // A handle inside an object, as the movie's side wraps it.
      {invoke("ember_call2", text("epoch") + text("getTime") + "<array></array>"), number("0")},
      {invoke("ember_call", "<object><property id=\"Identifier\">" + date + "</property></object>" + text("getTime")),
       number("86400000")},
      {invoke("ember_getprop", text("epoch") + text("nothing")), "<undefined/>"},
      // Calls without what they need do nothing.
      {invoke("ember_call", text("epoch")), "<undefined/>"},
      {invoke("ember_call", text("sum") + text("getTime")), "<undefined/>"},
      {invoke("ember_call2", text("epoch") + text("getTime") + number("1")), "<undefined/>"},
      {invoke("ember_new", number("1")), "<undefined/>"},
      {invoke("no_such_function"), "<undefined/>"},
      {"<invoke name=\"sum\"><arguments><number>1</number>", "<undefined/>"},
      {"&bogus;", "<undefined/>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    EXPECT_EQ(call(c.request), c.answer);
  }
  EXPECT_EQ(call(invoke("ember_delete", date)), "<true/>");
  EXPECT_EQ(call(invoke("ember_delete", date)), "<false/>");
  EXPECT_EQ(call(invoke("ember_call", date + text("getTime"))), "<undefined/>");
  // One line says what failed, never a crash.
  EXPECT_NE(trace().find("FlashCall: the movie's request is no readable external-interface XML"), std::string::npos)
      << trace();
}

TEST_F(ExternalInterfaceTest, ScriptsCallTheMoviesFunctionsAlsoWhileTheMovieCallsThem) {
  projector->externalInterface().addForwarder(engine(), "movieAdd");
  std::vector<std::string> requests;
  player().setFunctionHandler("movieAdd", [&](std::string_view request) -> std::optional<std::string> {
    requests.emplace_back(request);
    // The movie calls back into the scripts while the script waits for it.
    return player().raiseFlashCall(invoke("sum", number("40") + number("2")));
  });
  EXPECT_EQ(call(invoke("ember_eval", text("movieAdd('x', [true])"))), number("42"));
  EXPECT_EQ(requests, std::vector<std::string>{
                          invoke("movieAdd", text("x") + "<array><property id=\"0\"><true/></property></array>")});
  // A function the movie does not have answers undefined.
  projector->externalInterface().addForwarder(engine(), "missing");
  EXPECT_EQ(call(invoke("ember_eval", text("typeof missing()"))), text("undefined"));
}

TEST_F(ExternalInterfaceTest, ScriptsNameTheMoviesFunctionsTheyCall) {
  player().setFunctionHandler("movieAdd", [](std::string_view) { return number("3"); });
  EXPECT_EQ(call(invoke("ember_eval", text("Application.registerASMethods('movieAdd', 5); movieAdd(1, 2)"))),
            number("3"));
  EXPECT_EQ(call(invoke("ember_eval", text("'' + Application"))), text("[object Application]"));
}

TEST_F(ExternalInterfaceTest, ScriptsFindTheApplicationsFiles) {
  // Folders end with a separator, ready for a name to be appended.
  EXPECT_EQ(call(invoke("ember_eval", text("f = getAdditionalFile(); f.substring(f.length - 1)"))), text("/"));
  EXPECT_EQ(call(invoke("ember_eval", text("getAdditionalFile() + 'movie.swf' == getAdditionalFile('movie.swf')"))),
            "<true/>");
  EXPECT_EQ(call(invoke("ember_eval", text("d = getAppDir(); d.substring(d.length - 1)"))), text("/"));
}

// ember_seh: a host object's event calls a function of the movie.
TEST_F(ExternalInterfaceTest, TheMoviesFunctionsHandleHostObjectEvents) {
  std::vector<std::string> requests;
  player().setFunctionHandler("onEpoch", [&](std::string_view request) -> std::optional<std::string> {
    requests.emplace_back(request);
    return number("7");
  });
  EXPECT_EQ(call(invoke("ember_seh", text("Application") + text("onMovieLoaded") + text("onEpoch"))), "<undefined/>");
  EXPECT_EQ(call(invoke("ember_eval", text("handler = Application.onMovieLoaded; handler(5, 'x')"))), number("7"));
  EXPECT_EQ(requests, std::vector<std::string>{invoke("onEpoch", number("5") + text("x"))});
  // The names go into script text: only identifiers are taken.
  EXPECT_EQ(call(invoke("ember_seh", text("Application") + text("onGetMovie") + text("x', 1); trace('owned"))),
            "<undefined/>");
  EXPECT_EQ(call(invoke("ember_eval", text("typeof Application.onGetMovie"))), text("undefined"));
  EXPECT_EQ(trace().find("owned"), std::string::npos);
}

}  // namespace
}  // namespace plumet::projector
