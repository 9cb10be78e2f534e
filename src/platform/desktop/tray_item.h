// A tray icon as the desktop shows it: an item of the session bus's status
// notifier host where one runs (current desktops and panels), else an icon
// in the X11 system tray. What the user does to it comes back as the mouse
// messages Windows reports for its notification icons.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace plumet::platform::desktop {

using TrayMouse = std::function<void(uint32_t mouseMessage)>;

class TrayItem {
 public:
  virtual ~TrayItem() = default;
  // The first call shows the item. Without an image it shows the desktop's
  // generic program icon.
  virtual void show(GdkPixbuf* image, const std::string& tip) = 0;
};

std::unique_ptr<TrayItem> makeTrayItem(TrayMouse mouse);

}  // namespace plumet::platform::desktop
