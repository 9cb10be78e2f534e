// What the host objects reach of the projector that registers them in each
// engine it creates. The projector implements it; the objects never see the
// projector itself.
#pragma once

#include <string_view>

#include "script/runtime/engine.h"

namespace plumet::hostobjects {

class HostContext {
 public:
  virtual ~HostContext() = default;
  // Makes `name` a global function of the engine that calls the movie's
  // function of that name (the external interface's forwarder).
  virtual void addMovieFunction(script::Engine& engine, std::string_view name) = 0;
};

// The global host functions and objects, registered in a new engine.
void registerHostObjects(script::Engine& engine, HostContext& host);

// Each host object's own registration, in the order registerHostObjects
// calls them.
void registerApplication(script::Engine& engine, HostContext& host);

}  // namespace plumet::hostobjects
