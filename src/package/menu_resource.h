// A project's menu as the projector stores it (resource type "MENUS"):
// three unused numbers and texts, then the item count and the items. An
// item is its flags, two unused numbers, its name, caption and icon path
// (u32 count of UTF-16 units, then the units); a submenu's items follow it.
#pragma once

#include <cstdint>

namespace plumet::package {

namespace stored_menu {
inline constexpr uint32_t kSeparator = 1;
inline constexpr uint32_t kSubmenu = 2;
inline constexpr uint32_t kDisabled = 4;
inline constexpr uint32_t kChecked = 8;
inline constexpr uint32_t kGrayed = 16;
inline constexpr uint32_t kDefault = 64;
// Deeper nesting than any menu shows is damage.
inline constexpr int kMaxDepth = 16;
}  // namespace stored_menu

}  // namespace plumet::package
