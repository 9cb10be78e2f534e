// The process's one icon in the notification area, shared by the projector's
// own use of it and by scripts: what it shows, whether it is shown, the
// balloon it shows next and who handles its mouse activity.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace plumet::platform {

class Tray {
 public:
  Tray(Platform& platform, uint32_t id, uint32_t callbackMessage)
      : platform_(platform), id_(id), callbackMessage_(callbackMessage) {}

  // The window that receives the icon's mouse activity; the icon is gone
  // with it.
  void setWindow(WindowHandle window);
  uint32_t id() const { return id_; }
  bool shown() const { return shown_; }

  // Shows the icon once one is set; false when shown already.
  bool add();
  bool remove();
  // Shows `balloon` from the shown icon; false when it is not shown.
  bool showBalloon();

  const std::string& tip() const { return tip_; }
  // Both update a shown icon.
  void setTip(std::string tip);
  void setIcon(IconHandle icon);

  TrayBalloon balloon;
  // The host's own toggle and menu, rather than the script's events.
  bool useDefaultHandler = true;

 private:
  TrayIcon notification() const;

  Platform& platform_;
  const uint32_t id_;
  const uint32_t callbackMessage_;
  WindowHandle window_ = 0;
  IconHandle icon_ = 0;
  std::string tip_;
  bool shown_ = false;
};

}  // namespace plumet::platform
