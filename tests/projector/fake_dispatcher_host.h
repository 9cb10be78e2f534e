// A projector around the dispatcher that records what it is asked: compiled
// scripts from source, trace lines, failure lines, quit and full-screen calls.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/text.h"
#include "projector/fscommand_dispatcher.h"

namespace plumet::test {

// Dispatcher host for tests. Every call is either answered from a public field a test sets or
// appended to a list the test inspects afterwards.
class FakeDispatcherHost : public projector::DispatcherHost {
 public:
  // Records the dispatcher's depth at the moment of the quit, or -1 when no depth callback was
  // set.
  void quit() override { quitDepths.push_back(currentDepth ? currentDepth() : -1); }
  void setFullScreen(std::optional<bool> on) override { fullScreens.push_back(on); }
  // Every requested name goes into loads, found or not. The match ignores case, and an unknown
  // name gives nullopt.
  std::optional<std::vector<uint8_t>> compiledScript(std::string_view name) override {
    loads.emplace_back(name);
    for (const auto& [scriptName, image] : scripts) {
      if (text::equalsIgnoringCase(scriptName, name)) return image;
    }
    return std::nullopt;
  }
  // An entry missing from archive gives an empty string.
  std::string additionalFile(std::string_view entry) override {
    const auto found = archive.find(std::string(entry));
    return found != archive.end() ? found->second : std::string();
  }
  std::filesystem::path executable() const override { return executablePath; }
  // Counts prepared engines, routes the engine's trace lines into trace and installs hostObjects,
  // which may be empty.
  void prepareEngine(script::EngineOptions& options) override {
    ++enginesPrepared;
    options.traceSink = [this](std::string_view line) { trace.emplace_back(line); };
    options.registerHostObjects = hostObjects;
  }
  void reportFailure(std::string_view line) override { failures.emplace_back(line); }

  std::map<std::string, std::vector<uint8_t>> scripts;  // resource name -> image
  std::map<std::string, std::string> archive;           // entry -> extracted file
  std::filesystem::path executablePath = "/nonexistent/app/projector";
  std::function<void(script::Engine&)> hostObjects;
  // Tests point this at the dispatcher's depth() so quitDepths shows nesting.
  std::function<int()> currentDepth;

  std::vector<std::string> loads;
  std::vector<int> quitDepths;
  std::vector<std::optional<bool>> fullScreens;
  std::vector<std::string> trace;
  std::vector<std::string> failures;
  int enginesPrepared = 0;
};

}  // namespace plumet::test
