// Popup menus (the context menu, the system menu) as GTK menus, shown at
// the point the application names and waited for in a nested loop.
#include <string>

#include "platform/desktop/desktop_platform.h"

namespace plumet::platform::desktop {

namespace {

constexpr const char* kItemId = "plumet-menu-item-id";

// "&File" marks its mnemonic as GTK's "_File"; "&&" is a literal ampersand,
// and a tab separates the accelerator text, which GTK shows by itself.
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

struct Choice {
  uint32_t chosen = 0;
  bool open = true;
};

GtkWidget* buildMenu(const std::vector<ShownMenuItem>& items, Choice& choice) {
  GtkWidget* menu = gtk_menu_new();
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
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), buildMenu(shown.submenu, choice));
    } else if (!(item.flags & mf::kSeparator)) {
      g_object_set_data(G_OBJECT(widget), kItemId, GUINT_TO_POINTER(item.id));
      g_signal_connect(widget, "activate", G_CALLBACK(+[](GtkMenuItem* activated, gpointer data) {
                         static_cast<Choice*>(data)->chosen =
                             GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(activated), kItemId));
                       }),
                       &choice);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
  }
  gtk_widget_show_all(menu);
  return menu;
}

}  // namespace

// The menu closes before its chosen item is activated, within the same
// event: the choice is known once the nested loop ends.
uint32_t DesktopPlatform::chooseMenuItem(const std::vector<ShownMenuItem>& items, Point screen) {
  Choice choice;
  GtkWidget* menu = buildMenu(items, choice);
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
