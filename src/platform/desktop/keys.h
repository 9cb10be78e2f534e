// GDK key values as the Windows virtual-key codes that scripts and the
// projector's filters know.
#pragma once

#include <cstdint>

namespace plumet::platform::desktop {

// 0 for keys that have no virtual-key code.
uint32_t virtualKey(unsigned keyval);

}  // namespace plumet::platform::desktop
