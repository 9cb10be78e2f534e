// The movie's requests through the external-interface bridge, with a script
// engine behind it: any text gets an answer (a value or "<undefined/>"),
// never a crash. Requests that run script text of their own (eval, script
// files, program starts) are left out: a script may loop for ever by design,
// and the compiler and the engine have fuzz targets of their own.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "projector/external_interface.h"
#include "projector/fscommand_dispatcher.h"

namespace {

using namespace plumet;

class QuietHost final : public projector::DispatcherHost {
 public:
  void quit() override {}
  void setFullScreen(std::optional<bool>) override {}
  std::optional<std::vector<uint8_t>> compiledScript(std::string_view) override { return std::nullopt; }
  std::string additionalFile(std::string_view) override { return {}; }
  std::filesystem::path executable() const override { return "/nonexistent/projector"; }
  void prepareEngine(script::EngineOptions& options) override {
    options.traceSink = [](std::string_view) {};
  }
  void reportFailure(std::string_view) override {}
};

bool runsScriptText(std::string_view request) {
  std::string lower(request);
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  for (const std::string_view word : {"eval", "exec", "ember_run", "function", "halt", "ember_file"}) {
    if (lower.find(word) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view request(reinterpret_cast<const char*>(data), size);
  if (runsScriptText(request)) return 0;
  QuietHost host;
  projector::FscommandDispatcher dispatcher(host);
  projector::ExternalInterface bridge(dispatcher, [] { return nullptr; });
  // Something to call: a global function, host objects by name.
  dispatcher.dispatch("Ember_Eval", "function sum(a, b) { return a + b; }\nd = new Date(0);\no = new Object();");
  const std::string answer = bridge.answer(request);
  if (answer.empty()) std::abort();
  return 0;
}
