// Message boxes as GTK dialogs with the Windows button sets and answers.
#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/desktop_platform.h"

namespace plumet::platform::desktop {

namespace {

struct Button {
  const char* label;
  int answer;
};

// Indexed by the button bits of the style; the first is the default.
const std::vector<Button> kButtonSets[] = {
    {{"_OK", kIdOk}},
    {{"_OK", kIdOk}, {"_Cancel", kIdCancel}},
    {{"_Abort", kIdAbort}, {"_Retry", kIdRetry}, {"_Ignore", kIdIgnore}},
    {{"_Yes", kIdYes}, {"_No", kIdNo}, {"_Cancel", kIdCancel}},
    {{"_Yes", kIdYes}, {"_No", kIdNo}},
    {{"_Retry", kIdRetry}, {"_Cancel", kIdCancel}},
};

GtkMessageType messageType(unsigned style) {
  switch (style & 0xF0) {
    case kMbIconError:
      return GTK_MESSAGE_ERROR;
    case kMbIconQuestion:
      return GTK_MESSAGE_QUESTION;
    case kMbIconWarning:
      return GTK_MESSAGE_WARNING;
    case kMbIconInformation:
      return GTK_MESSAGE_INFO;
    default:
      return GTK_MESSAGE_OTHER;
  }
}

// As on Windows, a box can be closed without a button only when that has
// an obvious answer: Cancel, or OK when it is the only button.
std::optional<int> closedAnswer(const std::vector<Button>& buttons) {
  for (const Button& button : buttons) {
    if (button.answer == kIdCancel) return kIdCancel;
  }
  if (buttons.size() == 1) return buttons.front().answer;
  return std::nullopt;
}

}  // namespace

// Also where no window manager hands focus out.
void takeFocusWhenShown(GtkWidget* dialog) {
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  g_signal_connect(dialog, "map-event", G_CALLBACK(+[](GtkWidget* shown, GdkEvent*, gpointer) {
                     gdk_window_focus(gtk_widget_get_window(shown), GDK_CURRENT_TIME);
                     return FALSE;
                   }),
                   nullptr);
}

int DesktopPlatform::messageBox(std::string_view text, std::string_view caption, unsigned style) {
  const unsigned set = style & 0xF;
  const std::vector<Button>& buttons = kButtonSets[set < std::size(kButtonSets) ? set : 0];
  GtkWindow* parent = nativeWindow(activeWindow());
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, messageType(style), GTK_BUTTONS_NONE, "%s",
                                             std::string(text).c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), std::string(caption).c_str());
  for (const Button& button : buttons) gtk_dialog_add_button(GTK_DIALOG(dialog), button.label, button.answer);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), buttons.front().answer);
  const std::optional<int> closed = closedAnswer(buttons);
  gtk_window_set_deletable(GTK_WINDOW(dialog), closed.has_value());
  takeFocusWhenShown(dialog);
  int response = 0;
  while (response <= 0) {
    response = gtk_dialog_run(GTK_DIALOG(dialog));
    if (response <= 0 && closed) response = *closed;
  }
  gtk_widget_destroy(dialog);
  return response;
}

}  // namespace plumet::platform::desktop
