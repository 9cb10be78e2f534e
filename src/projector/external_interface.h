// The movie and the scripts calling each other through the player's external
// interface: the movie's calls (FlashCall) run host-object operations,
// scripts and global functions in the shared engine; forwarder functions let
// scripts call the functions the movie registered (CallFunction).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/player.h"
#include "projector/fscommand_dispatcher.h"
#include "script/runtime/engine.h"

namespace plumet::projector {

class ExternalInterface {
 public:
  // `player` answers the player in use, null while there is none.
  ExternalInterface(FscommandDispatcher& dispatcher, std::function<platform::PlayerControl*()> player);
  ExternalInterface(const ExternalInterface&) = delete;
  ExternalInterface& operator=(const ExternalInterface&) = delete;

  // The XML answer to the movie's request; "<undefined/>" when it has none.
  std::string answer(std::string_view request);

  // Makes `name` a global function of the engine that calls the movie's
  // function of that name and answers what it returns. The bridge must
  // outlive the engine.
  void addForwarder(script::Engine& engine, std::string_view name);

 private:
  struct Call;
  using Entry = void (ExternalInterface::*)(Call& call);
  struct EntryPoint {
    std::string_view name;
    size_t minimumArguments;
    Entry run;
  };
  static const EntryPoint kEntryPoints[];

  void construct(Call& call);
  void release(Call& call);
  void callMethod(Call& call);
  void callMethodWithArray(Call& call);
  void getProperty(Call& call);
  void setProperty(Call& call);
  void runScript(Call& call);
  void evaluate(Call& call);
  void exec(Call& call);
  void wireEvent(Call& call);
  void callGlobal(Call& call);

  FscommandDispatcher& dispatcher_;
  std::function<platform::PlayerControl*()> player_;
};

}  // namespace plumet::projector
