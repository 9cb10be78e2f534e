// The commands a movie sends through fscommand, mapped onto the shared
// script engine and a few projector actions; also the host's own way to run
// its start-up, idle-time and installer scripts.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "script/runtime/engine.h"
#include "script/runtime/name_table.h"

namespace plumet::projector {

// What the dispatcher needs from the projector around it.
class DispatcherHost {
 public:
  virtual ~DispatcherHost() = default;
  // "quit": the main window's closing path (it decides, from the dispatch
  // depth, whether to close now or after the running command).
  virtual void quit() = 0;
  // "fullscreen": on or off; nullopt re-applies the current window settings.
  virtual void setFullScreen(std::optional<bool> on) = 0;
  // The compiled script resource of that name ("EMBER"); nullopt when missing.
  virtual std::optional<std::vector<uint8_t>> compiledScript(std::string_view name) = 0;
  // An archive entry made available as a local file; "" when not there.
  virtual std::string additionalFile(std::string_view entry) = 0;
  // The running projector file.
  virtual std::filesystem::path executable() const = 0;
  // Completes the options of every engine the dispatcher creates: the host
  // objects to register and where trace output goes.
  virtual void prepareEngine(script::EngineOptions& options) = 0;
  // Where a failing command's one-line explanation goes (the trace output,
  // or standard error when none is open).
  virtual void reportFailure(std::string_view line) = 0;
};

class FscommandDispatcher {
 public:
  explicit FscommandDispatcher(DispatcherHost& host);
  ~FscommandDispatcher();
  FscommandDispatcher(const FscommandDispatcher&) = delete;
  FscommandDispatcher& operator=(const FscommandDispatcher&) = delete;

  // Counts a command (or a menu command the engine handles) as running for
  // as long as it lives; "quit" waits for the outermost one.
  class DispatchScope {
   public:
    explicit DispatchScope(FscommandDispatcher& dispatcher) : dispatcher_(dispatcher) { ++dispatcher_.depth_; }
    ~DispatchScope() { --dispatcher_.depth_; }
    DispatchScope(const DispatchScope&) = delete;
    DispatchScope& operator=(const DispatchScope&) = delete;

   private:
    FscommandDispatcher& dispatcher_;
  };

  // A command from the movie; commands are compared without case and
  // unknown ones ignored.
  void dispatch(std::string_view command, std::string_view arguments);

  // Runs the start-up script; false only when it leaves the Boolean false.
  bool runStartupScript(std::string_view name);
  // The script's result when it is a String.
  std::optional<std::string> runForString(std::string_view name);
  // Runs the first queued script; answers whether more are waiting.
  bool onIdle();
  // Runs the script in an engine of its own, dropped right after; its
  // failures stay with it.
  void runInFreshEngine(std::string_view name);

  using Work = std::function<bool(script::Engine&)>;
  using Inspection = std::function<void(script::Engine&)>;
  // Runs `work` in the shared engine as a command of its own, reports a
  // failure as `what`, then lets `inspect` read the engine before it may be
  // dropped; false when there is no engine or the work failed.
  bool run(std::string_view what, const Work& work, const Inspection& inspect = {});
  // "Ember_Run", with a look at the engine afterwards; an unknown name runs
  // nothing and is not inspected.
  void runScript(std::string_view name, const Inspection& inspect);

  // The shared engine; null before the first script and after "Ember_Quit".
  script::Engine* engine() { return engine_.get(); }
  int depth() const { return depth_; }

 private:
  // A script running in an engine; when the last one ends, the engines
  // "Ember_Quit" set aside meanwhile go.
  class RunScope {
   public:
    explicit RunScope(FscommandDispatcher& dispatcher) : dispatcher_(dispatcher) { ++dispatcher_.runs_; }
    ~RunScope() {
      if (--dispatcher_.runs_ == 0) dispatcher_.retired_.clear();
    }
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

   private:
    FscommandDispatcher& dispatcher_;
  };

  const std::vector<uint8_t>* compiledScript(std::string_view name);
  script::Engine* sharedEngine();
  script::EngineOptions engineOptions();
  // Runs `work` in the shared engine, reports a failure as `what`, then
  // lets `inspect` read the engine before it may be dropped.
  bool runShared(std::string_view what, const Work& work, const Inspection& inspect = {});
  // Ember_Run: an unknown name does nothing.
  void runNamed(std::string_view name, const Inspection& inspect = {});

  void emberQuit(std::string_view);
  void emberRun(std::string_view name);
  void emberAsynRun(std::string_view name);
  void emberEval(std::string_view source);
  void emberFile(std::string_view path);
  void quit(std::string_view);
  void fullScreen(std::string_view on);
  void exec(std::string_view commandLine);

  struct Command {
    std::string_view name;
    void (FscommandDispatcher::*handler)(std::string_view arguments);
  };
  static const Command kCommands[];

  DispatcherHost& host_;
  std::unique_ptr<script::Engine> engine_;
  // Engines dropped by "Ember_Quit" while a script still runs in them.
  std::vector<std::unique_ptr<script::Engine>> retired_;
  int runs_ = 0;
  // Entries stay where they are while a nested command adds more, so an
  // image being run is never moved.
  script::NameTable<std::vector<uint8_t>> cache_;
  std::deque<std::string> idleQueue_;
  int depth_ = 0;
};

}  // namespace plumet::projector
