#include "platform/tray.h"

namespace plumet::platform {

namespace {

// The notification area shows this many bytes of each text (the rest of
// the fixed fields holds the terminating zero).
constexpr size_t kTipBytes = 127;
constexpr size_t kBalloonTextBytes = 255;
constexpr size_t kBalloonTitleBytes = 63;

// At most `limit` bytes, never ending inside a UTF-8 sequence.
std::string clipped(const std::string& text, size_t limit) {
  if (text.size() <= limit) return text;
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace

void Tray::setWindow(WindowHandle window) {
  if (window == window_) return;
  remove();
  window_ = window;
}

bool Tray::add() {
  if (shown_ || icon_ == 0 || window_ == 0) return false;
  shown_ = platform_.addTrayIcon(notification());
  return shown_;
}

bool Tray::remove() {
  if (!shown_) return false;
  shown_ = false;
  return platform_.removeTrayIcon(window_, id_);
}

bool Tray::showBalloon() {
  if (!shown_) return false;
  TrayBalloon shownBalloon = balloon;
  shownBalloon.text = clipped(balloon.text, kBalloonTextBytes);
  shownBalloon.title = clipped(balloon.title, kBalloonTitleBytes);
  return platform_.showTrayBalloon(window_, id_, shownBalloon);
}

void Tray::setTip(std::string tip) {
  tip_ = std::move(tip);
  if (shown_) platform_.modifyTrayIcon(notification());
}

void Tray::setIcon(IconHandle icon) {
  icon_ = icon;
  if (shown_) platform_.modifyTrayIcon(notification());
}

TrayIcon Tray::notification() const {
  return {window_, id_, callbackMessage_, icon_, clipped(tip_, kTipBytes)};
}

}  // namespace plumet::platform
