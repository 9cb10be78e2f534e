// Mouse and keyboard input of the real desktop, handed to the model at once:
// it passes the application's message filter before a native widget (the
// player's view) may see it, as input reaches a child window on Windows.
#include <utility>

#include "platform/desktop/desktop_platform.h"
#include "platform/desktop/keys.h"

namespace plumet::platform::desktop {

namespace {

// GDK buttons 1 to 3.
constexpr MouseButton kGdkButtons[] = {MouseButton::kLeft, MouseButton::kMiddle, MouseButton::kRight};

Point rootPoint(double x, double y) {
  return {static_cast<int>(x), static_cast<int>(y)};
}

}  // namespace

void DesktopPlatform::connectInput(GtkWidget* widget) {
  gtk_widget_add_events(widget, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK);
  g_signal_connect(widget, "button-press-event", G_CALLBACK(onButton), this);
  g_signal_connect(widget, "button-release-event", G_CALLBACK(onButton), this);
  g_signal_connect(widget, "motion-notify-event", G_CALLBACK(onMotion), this);
}

// An attached widget stands for its child window; elsewhere the model finds
// the window under the point. Events that bubbled up from an attached
// widget were that widget's to handle.
WindowHandle DesktopPlatform::inputTarget(GtkWidget* widget, Point screen) const {
  for (const auto& [child, attached] : attached_) {
    if (attached == widget) return child;
  }
  for (const auto& [child, attached] : attached_) {
    if (gtk_widget_is_ancestor(widget, attached)) return 0;
  }
  return windowFromPoint(screen);
}

gboolean DesktopPlatform::onButton(GtkWidget* widget, GdkEventButton* event, gpointer self) {
  auto& desktop = *static_cast<DesktopPlatform*>(self);
  if (event->button < 1 || event->button > 3) return FALSE;
  if (gtk_get_event_widget(reinterpret_cast<GdkEvent*>(event)) != widget) return FALSE;
  const ButtonMessages& button = messagesOf(kGdkButtons[event->button - 1]);
  const Point at = rootPoint(event->x_root, event->y_root);
  const WindowHandle target = desktop.inputTarget(widget, at);
  if (!target) return FALSE;
  switch (event->type) {
    case GDK_BUTTON_PRESS:
      desktop.noteButton(button.virtualKey, true);
      return desktop.deliverMouse(at, button.down, target);
    case GDK_2BUTTON_PRESS:
      return desktop.deliverMouse(at, button.doubleClick, target);
    case GDK_BUTTON_RELEASE:
      desktop.noteButton(button.virtualKey, false);
      return desktop.deliverMouse(at, button.up, target);
    default:
      return FALSE;
  }
}

gboolean DesktopPlatform::onMotion(GtkWidget* widget, GdkEventMotion* event, gpointer self) {
  auto& desktop = *static_cast<DesktopPlatform*>(self);
  if (gtk_get_event_widget(reinterpret_cast<GdkEvent*>(event)) != widget) return FALSE;
  const Point at = rootPoint(event->x_root, event->y_root);
  const WindowHandle target = desktop.inputTarget(widget, at);
  return target && desktop.deliverMouse(at, wm::kMouseMove, target);
}

// Keys reach the GtkWindow before its focus widget: what the filter
// swallows never gets to the player.
gboolean DesktopPlatform::onKey(GtkWidget*, GdkEventKey* event, gpointer self) {
  auto& desktop = *static_cast<DesktopPlatform*>(self);
  const uint32_t key = virtualKey(event->keyval);
  if (!key) return FALSE;
  return desktop.deliverKey(key, event->type == GDK_KEY_PRESS);
}

}  // namespace plumet::platform::desktop
