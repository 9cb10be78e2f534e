// Menus: menu bars, popups and the system menu, with Windows flag numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/windows.h"

namespace plumet::platform {

using MenuHandle = uint32_t;  // 0: none

namespace mf {
inline constexpr uint32_t kString = 0x0000;
inline constexpr uint32_t kByCommand = 0x0000;
inline constexpr uint32_t kEnabled = 0x0000;
inline constexpr uint32_t kUnchecked = 0x0000;
inline constexpr uint32_t kGrayed = 0x0001;
inline constexpr uint32_t kDisabled = 0x0002;
inline constexpr uint32_t kChecked = 0x0008;
inline constexpr uint32_t kPopup = 0x0010;  // id is a MenuHandle
inline constexpr uint32_t kMenuBarBreak = 0x0020;
inline constexpr uint32_t kMenuBreak = 0x0040;
inline constexpr uint32_t kByPosition = 0x0400;
inline constexpr uint32_t kSeparator = 0x0800;
inline constexpr uint32_t kDefault = 0x1000;
}  // namespace mf

namespace tpm {
inline constexpr uint32_t kLeftAlign = 0x0000;
inline constexpr uint32_t kRightButton = 0x0002;
inline constexpr uint32_t kCenterAlign = 0x0004;
inline constexpr uint32_t kRightAlign = 0x0008;
inline constexpr uint32_t kNoNotify = 0x0080;
inline constexpr uint32_t kReturnCmd = 0x0100;
}  // namespace tpm

struct MenuItem {
  uint32_t flags = 0;  // mf:: kind and state bits
  uint32_t id = 0;
  MenuHandle submenu = 0;
  std::string text;
  IconHandle icon = 0;  // drawn beside the text
};

class MenuSystem {
 public:
  virtual ~MenuSystem() = default;

  virtual MenuHandle createMenu() = 0;
  virtual MenuHandle createPopupMenu() = 0;
  // Destroys the menu and its submenus.
  virtual bool destroyMenu(MenuHandle menu) = 0;
  virtual bool isMenu(MenuHandle menu) const = 0;
  // The window's system menu (created with the window when it has
  // ws::kSysMenu); revert restores the standard items.
  virtual MenuHandle systemMenu(WindowHandle window, bool revert) = 0;
  virtual bool setWindowMenu(WindowHandle window, MenuHandle menu) = 0;
  virtual MenuHandle windowMenu(WindowHandle window) const = 0;

  // position -1 appends; item.flags mf::kPopup takes item.submenu.
  virtual bool insertMenuItem(MenuHandle menu, int position, const MenuItem& item) = 0;
  // item is a command id or, with mf::kByPosition in flags, a position.
  virtual bool modifyMenuItem(MenuHandle menu, uint32_t item, uint32_t flags, const MenuItem& replacement) = 0;
  // Deleting destroys a submenu, removing keeps it.
  virtual bool deleteMenuItem(MenuHandle menu, uint32_t item, uint32_t flags) = 0;
  virtual bool removeMenuItem(MenuHandle menu, uint32_t item, uint32_t flags) = 0;
  virtual int menuItemCount(MenuHandle menu) const = 0;
  virtual std::optional<MenuItem> menuItem(MenuHandle menu, uint32_t item, uint32_t flags) const = 0;
  // Answer the previous state (mf::kChecked / kGrayed bits), -1 when absent.
  virtual int checkMenuItem(MenuHandle menu, uint32_t item, uint32_t flags) = 0;
  virtual int enableMenuItem(MenuHandle menu, uint32_t item, uint32_t flags) = 0;

  // Shows the menu at a screen point until the user chooses or dismisses.
  // With tpm::kReturnCmd answers the chosen id (0: none); otherwise posts
  // wm::kCommand (wm::kSysCommand for the window's system menu) to owner.
  virtual uint32_t trackPopupMenu(MenuHandle menu, uint32_t flags, Point screen, WindowHandle owner) = 0;
};

}  // namespace plumet::platform
