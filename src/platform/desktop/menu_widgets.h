// GTK menus built from the model's menus, for popups and menu bars alike.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "platform/headless/headless_platform.h"

namespace plumet::platform::desktop {

// An item text's caption, with GTK's mnemonic mark; the shortcut's text
// after a tab is left out.
std::string mnemonicLabel(const std::string& text);
// The shortcut's text after the tab, trimmed; "" when there is none.
std::string shortcutText(const std::string& text);
// The command id of an item buildMenu made.
void setMenuItemId(GtkWidget* item, uint32_t id);
uint32_t menuItemId(GtkMenuItem* item);

}  // namespace plumet::platform::desktop
