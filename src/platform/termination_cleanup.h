// Folders removed when the process is ended by SIGINT or SIGTERM, so a run
// that is interrupted leaves nothing behind in the temporary folder.
#pragma once

#include <string_view>

namespace plumet::platform {

// Registers a folder (at most a few at once; false when full or too long).
// The first registration installs the signal handlers.
bool removeOnTermination(std::string_view folder);
void forgetOnTermination(std::string_view folder);

}  // namespace plumet::platform
