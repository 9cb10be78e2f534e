// The commands a movie sends through fscommand, mapped onto the shared
// script engine and a few projector actions; also the host's own way to run
// its start-up, idle-time and installer scripts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "script/runtime/engine.h"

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

}  // namespace plumet::projector
