// Popup menus (the context menu, the system menu) as GTK menus, shown at
// the point the application names and waited for in a nested loop.
#include <string>

#include "platform/desktop/desktop_platform.h"
#include "platform/desktop/menu_widgets.h"

namespace plumet::platform::desktop {

namespace {

constexpr const char* kItemId = "plumet-menu-item-id";

}  // namespace

// "&File" marks its mnemonic as GTK's "_File"; "&&" is a literal ampersand.
// The keyboard shortcut's text after a tab is left out.
std::string mnemonicLabel(const std::string& text) {
  std::string label;
  for (size_t i = 0; i < text.size() && text[i] != '\t'; ++i) {
    if (text[i] == '_') {
      label += "__";
    } else if (text[i] == '&' && i + 1 < text.size() && text[i + 1] == '&') {
      label += '&';
      ++i;
    } else {
      label += text[i] == '&' ? '_' : text[i];
    }
  }
  return label;
}

void setMenuItemId(GtkWidget* item, uint32_t id) {
  g_object_set_data(G_OBJECT(item), kItemId, GUINT_TO_POINTER(id));
}

uint32_t menuItemId(GtkMenuItem* item) {
  return GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(item), kItemId));
}

void fillMenu(GtkWidget* menu, const std::vector<ShownMenuItem>& items, GCallback activated, gpointer data) {
  gtk_container_foreach(
      GTK_CONTAINER(menu), [](GtkWidget* item, gpointer) { gtk_widget_destroy(item); }, nullptr);
  for (const ShownMenuItem& shown : items) {
    const MenuItem& item = shown.item;
    GtkWidget* widget = nullptr;
    if (item.flags & mf::kSeparator) {
      widget = gtk_separator_menu_item_new();
    } else if (item.flags & mf::kChecked) {
      widget = gtk_check_menu_item_new_with_mnemonic(mnemonicLabel(item.text).c_str());
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), TRUE);
    } else {
      widget = gtk_menu_item_new_with_mnemonic(mnemonicLabel(item.text).c_str());
    }
    gtk_widget_set_sensitive(widget, !(item.flags & (mf::kGrayed | mf::kDisabled)));
    // The default item stands out in bold, as Windows draws it.
    if (item.flags & mf::kDefault) {
      if (GtkWidget* label = gtk_bin_get_child(GTK_BIN(widget)); GTK_IS_LABEL(label)) {
        PangoAttrList* bold = pango_attr_list_new();
        pango_attr_list_insert(bold, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
        gtk_label_set_attributes(GTK_LABEL(label), bold);
        pango_attr_list_unref(bold);
      }
    }
    if (item.flags & mf::kPopup) {
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), buildMenu(shown.submenu, activated, data));
    } else if (!(item.flags & mf::kSeparator)) {
      setMenuItemId(widget, item.id);
      g_signal_connect(widget, "activate", activated, data);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
  }
  gtk_widget_show_all(menu);
}

GtkWidget* buildMenu(const std::vector<ShownMenuItem>& items, GCallback activated, gpointer data) {
  GtkWidget* menu = gtk_menu_new();
  fillMenu(menu, items, activated, data);
  return menu;
}

namespace {

struct Choice {
  uint32_t chosen = 0;
  bool open = true;
};

}  // namespace

// The menu closes before its chosen item is activated, within the same
// event: the choice is known once the nested loop ends.
uint32_t DesktopPlatform::chooseMenuItem(const std::vector<ShownMenuItem>& items, Point screen) {
  Choice choice;
  GtkWidget* menu = buildMenu(items, G_CALLBACK(+[](GtkMenuItem* item, gpointer data) {
                                static_cast<Choice*>(data)->chosen = menuItemId(item);
                              }),
                              &choice);
  g_object_ref_sink(menu);
  g_signal_connect(menu, "deactivate",
                   G_CALLBACK(+[](GtkMenuShell*, gpointer data) { static_cast<Choice*>(data)->open = false; }),
                   &choice);
  const GdkRectangle at{screen.x, screen.y, 1, 1};
  gtk_menu_popup_at_rect(GTK_MENU(menu), gdk_get_default_root_window(), &at, GDK_GRAVITY_NORTH_WEST,
                         GDK_GRAVITY_NORTH_WEST, nullptr);
  // A menu that could not take the pointer and keyboard never shows.
  if (!gtk_widget_get_visible(menu)) choice.open = false;
  while (choice.open) g_main_context_iteration(nullptr, TRUE);
  gtk_widget_destroy(menu);
  g_object_unref(menu);
  return choice.chosen;
}

}  // namespace plumet::platform::desktop
