/*
 * Turns a GDK key value into a Windows virtual-key code: letters, digits, function keys and keypad
 * digits by their place in a contiguous range, the other keys through a table searched in order,
 * and 0 when nothing matches.
 */
#include "platform/desktop/keys.h"

#include <gdk/gdkkeysyms.h>

#include <utility>

#include "platform/windows.h"

namespace plumet::platform::desktop {

namespace {

// Several GDK keys share one code, so the mapping runs one way only: both Shift, Control and Alt
// keys, left-tab with Tab, keypad Enter with Return.
constexpr std::pair<unsigned, uint32_t> kNamedKeys[] = {
    {GDK_KEY_BackSpace, vk::kBack},
    {GDK_KEY_Tab, vk::kTab},
    {GDK_KEY_ISO_Left_Tab, vk::kTab},
    {GDK_KEY_Return, vk::kReturn},
    {GDK_KEY_KP_Enter, vk::kReturn},
    {GDK_KEY_Shift_L, vk::kShift},
    {GDK_KEY_Shift_R, vk::kShift},
    {GDK_KEY_Control_L, vk::kControl},
    {GDK_KEY_Control_R, vk::kControl},
    {GDK_KEY_Alt_L, vk::kMenu},
    {GDK_KEY_Alt_R, vk::kMenu},
    {GDK_KEY_Escape, vk::kEscape},
    {GDK_KEY_space, vk::kSpace},
    {GDK_KEY_Left, vk::kLeft},
    {GDK_KEY_Up, vk::kUp},
    {GDK_KEY_Right, vk::kRight},
    {GDK_KEY_Down, vk::kDown},
    {GDK_KEY_Super_L, vk::kLWin},
    {GDK_KEY_Super_R, vk::kRWin},
    {GDK_KEY_Menu, vk::kApps},
    {GDK_KEY_Prior, 0x21},
    {GDK_KEY_Next, 0x22},
    {GDK_KEY_End, 0x23},
    {GDK_KEY_Home, 0x24},
    {GDK_KEY_Insert, 0x2D},
    {GDK_KEY_Delete, 0x2E},
    {GDK_KEY_Pause, 0x13},
    {GDK_KEY_Caps_Lock, 0x14},
    {GDK_KEY_Print, 0x2C},
};

}  // namespace

uint32_t virtualKey(unsigned keyval) {
  // Letters are their capitals and digits themselves, whatever the shift.
  if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) return keyval - GDK_KEY_a + 'A';
  if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z) return keyval;
  if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9) return keyval;
  // F1 to F24 run on in both code sets; F3 gives kF1 + 2.
  if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F24) return vk::kF1 + (keyval - GDK_KEY_F1);
  // Keypad 5 gives 0x60 + 5 = 0x65, apart from the main row's 5.
  if (keyval >= GDK_KEY_KP_0 && keyval <= GDK_KEY_KP_9) return 0x60 + (keyval - GDK_KEY_KP_0);
  for (const auto& [gdk, windows] : kNamedKeys) {
    if (gdk == keyval) return windows;
  }
  return 0;
}

}  // namespace plumet::platform::desktop
