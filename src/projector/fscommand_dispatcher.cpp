#include "projector/fscommand_dispatcher.h"

#include <algorithm>

#include "base/text.h"
#include "projector/exec_command.h"
#include "script/library/library.h"
#include "script/library/script_runner.h"
#include "script/runtime/strings.h"

namespace plumet::projector {

namespace {

// A failure line carries at most what the engine's message buffer would.
constexpr size_t kMaxFailureText = 1023;

std::string_view withoutLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

// Compile diagnostics list the warnings before the error: the error line
// is the one that explains. Any other message is one text.
std::string_view explanation(std::string_view message) {
  for (size_t at = 0; at < message.size();) {
    const size_t end = std::min(message.find('\n', at), message.size());
    const std::string_view line = message.substr(at, end - at);
    if (line.starts_with("error: ")) return withoutLineEnd(line);
    at = end + 1;
  }
  return withoutLineEnd(message);
}

std::string whereItStopped(const script::FailurePoint& point) {
  std::string where = " (at " + point.function;
  if (point.line) {
    where += point.line->file.empty() ? " line " : " " + point.line->file + ":";
    where += std::to_string(point.line->line);
  }
  return where + ")";
}

// One line, safe for a terminal: the command, why, and where.
std::string failureLine(std::string_view what, const script::Engine& engine) {
  const std::string_view why = explanation(engine.messageBuffer()).substr(0, kMaxFailureText);
  std::string line = std::string(what) + ": " + (why.empty() ? std::string("nothing was run") : std::string(why));
  if (const auto& point = engine.lastFailure()) line += whereItStopped(*point);
  return text::printable(line);
}

std::string quoted(std::string_view command, std::string_view subject) {
  return std::string(command) + " \"" + std::string(subject) + "\"";
}

bool isFalse(const script::Value& value) {
  return value.is(script::Tag::Boolean) && value.integer == 0;
}

}  // namespace

// "Ember_Trace" does nothing, as any command not listed here.
const FscommandDispatcher::Command FscommandDispatcher::kCommands[] = {
    {"Ember_Quit", &FscommandDispatcher::emberQuit},       {"Ember_Run", &FscommandDispatcher::emberRun},
    {"Ember_AsynRun", &FscommandDispatcher::emberAsynRun}, {"Ember_Eval", &FscommandDispatcher::emberEval},
    {"Ember_File", &FscommandDispatcher::emberFile},       {"quit", &FscommandDispatcher::quit},
    {"fullscreen", &FscommandDispatcher::fullScreen},      {"exec", &FscommandDispatcher::exec},
};

FscommandDispatcher::FscommandDispatcher(DispatcherHost& host) : host_(host) {}

FscommandDispatcher::~FscommandDispatcher() = default;

void FscommandDispatcher::dispatch(std::string_view command, std::string_view arguments) {
  DispatchScope scope(*this);
  for (const Command& entry : kCommands) {
    if (text::equalsIgnoringCase(entry.name, command)) return (this->*entry.handler)(arguments);
  }
}

bool FscommandDispatcher::runStartupScript(std::string_view name) {
  DispatchScope scope(*this);
  bool proceed = true;
  runNamed(name, [&proceed](const script::Engine& engine) { proceed = !isFalse(script::engineResult(engine)); });
  return proceed;
}

std::optional<std::string> FscommandDispatcher::runForString(std::string_view name) {
  DispatchScope scope(*this);
  std::optional<std::string> text;
  runNamed(name, [&text](const script::Engine& engine) {
    const script::Value& result = script::engineResult(engine);
    if (result.is(script::Tag::String)) text = script::ansiFromString(*result.string);
  });
  return text;
}

bool FscommandDispatcher::onIdle() {
  if (idleQueue_.empty()) return false;
  const std::string name = std::move(idleQueue_.front());
  idleQueue_.pop_front();
  dispatch("Ember_Run", name);
  return !idleQueue_.empty();
}

void FscommandDispatcher::runInFreshEngine(std::string_view name) {
  const std::vector<uint8_t>* image = compiledScript(name);
  if (image == nullptr) return;
  std::unique_ptr<script::Engine> engine = script::createEngine(engineOptions());
  if (engine == nullptr) return;
  script::runCompiledImage(*engine, *image);
  script::destroyEngine(engine);
}

// Only scripts that exist are remembered: names come from the movie, and a
// miss costs no more than asking the resources again.
const std::vector<uint8_t>* FscommandDispatcher::compiledScript(std::string_view name) {
  if (const std::vector<uint8_t>* cached = cache_.find(name)) return cached;
  std::optional<std::vector<uint8_t>> image = host_.compiledScript(name);
  if (!image) return nullptr;
  return &(cache_.insert(name) = std::move(*image));
}

script::EngineOptions FscommandDispatcher::engineOptions() {
  script::EngineOptions options;
  host_.prepareEngine(options);
  return options;
}

script::Engine* FscommandDispatcher::sharedEngine() {
  if (engine_ == nullptr) engine_ = script::createEngine(engineOptions());
  return engine_.get();
}

bool FscommandDispatcher::run(std::string_view what, const Work& work, const Inspection& inspect) {
  DispatchScope scope(*this);
  return runShared(what, work, inspect);
}

void FscommandDispatcher::runScript(std::string_view name, const Inspection& inspect) {
  DispatchScope scope(*this);
  runNamed(name, inspect);
}

bool FscommandDispatcher::runShared(std::string_view what, const Work& work, const Inspection& inspect) {
  script::Engine* engine = sharedEngine();
  if (engine == nullptr) return false;
  // A run starts from an empty message: a file that cannot be opened adds
  // to it, and a movie repeating that must not grow it without end.
  engine->messageBuffer().clear();
  engine->forgetFailurePoint();
  RunScope running(*this);
  const bool done = work(*engine);
  if (!done) host_.reportFailure(failureLine(what, *engine));
  if (inspect) inspect(*engine);
  return done;
}

void FscommandDispatcher::runNamed(std::string_view name, const Inspection& inspect) {
  const std::vector<uint8_t>* image = compiledScript(name);
  if (image == nullptr) return;
  runShared(
      quoted("Ember_Run", name), [image](script::Engine& engine) { return script::runCompiledImage(engine, *image); },
      inspect);
}

// A script may end the engine it runs in (through a nested command): the
// engine is then set aside until that run returns, and the next command
// already gets a fresh one.
void FscommandDispatcher::emberQuit(std::string_view) {
  if (engine_ == nullptr) return;
  if (runs_ > 0) {
    retired_.push_back(std::move(engine_));
  } else {
    script::destroyEngine(engine_);
  }
}

void FscommandDispatcher::emberRun(std::string_view name) {
  runNamed(name);
}

void FscommandDispatcher::emberAsynRun(std::string_view name) {
  idleQueue_.emplace_back(name);
}

void FscommandDispatcher::emberEval(std::string_view source) {
  runShared("Ember_Eval", [source](script::Engine& engine) { return script::runSourceText(engine, source); });
}

void FscommandDispatcher::emberFile(std::string_view path) {
  runShared(quoted("Ember_File", path),
            [path](script::Engine& engine) { return script::runScriptFile(engine, std::filesystem::path(path)); });
}

void FscommandDispatcher::quit(std::string_view) {
  host_.quit();
}

void FscommandDispatcher::fullScreen(std::string_view on) {
  if (on == "true") return host_.setFullScreen(true);
  if (on == "false") return host_.setFullScreen(false);
  host_.setFullScreen(std::nullopt);
}

void FscommandDispatcher::exec(std::string_view commandLine) {
  execCommand(host_, commandLine);
}

}  // namespace plumet::projector
