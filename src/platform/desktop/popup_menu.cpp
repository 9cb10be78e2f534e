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

std::string shortcutText(const std::string& text) {
  const size_t tab = text.find('\t');
  if (tab == std::string::npos) return {};
  const size_t first = text.find_first_not_of(' ', tab + 1);
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') + 1 - first);
}

void setMenuItemId(GtkWidget* item, uint32_t id) {
  g_object_set_data(G_OBJECT(item), kItemId, GUINT_TO_POINTER(id));
}

uint32_t menuItemId(GtkMenuItem* item) {
  return GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(item), kItemId));
}

namespace {

// The default item stands out in bold, as Windows draws it.
void makeBold(GtkWidget* label) {
  PangoAttrList* bold = pango_attr_list_new();
  pango_attr_list_insert(bold, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
  gtk_label_set_attributes(GTK_LABEL(label), bold);
  pango_attr_list_unref(bold);
}

}  // namespace

// An item with an icon or a shortcut holds a row of its own: the icon, the
// caption, and the shortcut's text at the right edge as Windows shows it
// (the text as written, which GTK's accelerator labels cannot show).
GtkWidget* DesktopPlatform::menuItemWidget(const MenuItem& item) const {
  if (item.flags & mf::kSeparator) return gtk_separator_menu_item_new();
  const bool checked = item.flags & mf::kChecked;
  GtkWidget* widget = checked ? gtk_check_menu_item_new() : gtk_menu_item_new();
  if (checked) gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), TRUE);
  GtkWidget* label = gtk_label_new_with_mnemonic(validText(mnemonicLabel(item.text)).c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_label_set_mnemonic_widget(GTK_LABEL(label), widget);
  if (item.flags & mf::kDefault) makeBold(label);
  GdkPixbuf* icon = item.icon ? iconImage(item.icon) : nullptr;
  const std::string shortcut = shortcutText(item.text);
  if (!icon && shortcut.empty()) {
    gtk_container_add(GTK_CONTAINER(widget), label);
    return widget;
  }
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  if (icon) gtk_box_pack_start(GTK_BOX(row), gtk_image_new_from_pixbuf(icon), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(row), label, TRUE, TRUE, 0);
  if (!shortcut.empty()) {
    GtkWidget* keys = gtk_label_new(validText(shortcut).c_str());
    gtk_style_context_add_class(gtk_widget_get_style_context(keys), "accelerator");
    gtk_widget_set_margin_start(keys, 24);
    gtk_box_pack_end(GTK_BOX(row), keys, FALSE, FALSE, 0);
  }
  gtk_container_add(GTK_CONTAINER(widget), row);
  return widget;
}

void DesktopPlatform::fillMenu(GtkWidget* menu, const std::vector<ShownMenuItem>& items, GCallback activated,
                               gpointer data) const {
  gtk_container_foreach(
      GTK_CONTAINER(menu), [](GtkWidget* item, gpointer) { gtk_widget_destroy(item); }, nullptr);
  for (const ShownMenuItem& shown : items) {
    const MenuItem& item = shown.item;
    GtkWidget* widget = menuItemWidget(item);
    gtk_widget_set_sensitive(widget, !(item.flags & (mf::kGrayed | mf::kDisabled)));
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

GtkWidget* DesktopPlatform::buildMenu(const std::vector<ShownMenuItem>& items, GCallback activated,
                                      gpointer data) const {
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
