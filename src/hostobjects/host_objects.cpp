#include "hostobjects/host_context.h"

namespace plumet::hostobjects {

void registerHostObjects(script::Engine& engine, HostContext& host) {
  registerApplication(engine, host);
  registerSettingsObjects(engine, host);
}

}  // namespace plumet::hostobjects
