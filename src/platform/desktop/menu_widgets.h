// GTK menus built from the model's menus, for popups and menu bars alike.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "platform/headless/headless_platform.h"

namespace plumet::platform::desktop {

std::string mnemonicLabel(const std::string& text);
// A menu of the items (their submenus included); activating a command item
// calls `activated` with `data`.
GtkWidget* buildMenu(const std::vector<ShownMenuItem>& items, GCallback activated, gpointer data);
// The same into a menu there is, whose items it replaces.
void fillMenu(GtkWidget* menu, const std::vector<ShownMenuItem>& items, GCallback activated, gpointer data);
// The command id of an item buildMenu made.
void setMenuItemId(GtkWidget* item, uint32_t id);
uint32_t menuItemId(GtkMenuItem* item);

}  // namespace plumet::platform::desktop
