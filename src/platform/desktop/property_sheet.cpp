// Property sheets as GTK dialogs: a notebook of pages whose widgets follow
// the sheet's controls. Every change the user makes goes to the sheet first;
// the widgets then show the sheet again, so its rules (enabled states,
// ranges, texts) hold on screen as they hold in the model.
#include <gtk/gtk.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/desktop_platform.h"
#include "platform/desktop/keys.h"
#include "platform/windows.h"

namespace plumet::platform::desktop {

namespace {

// Writes a colour whose low byte is red, then green, then blue, as "#RRGGBB" for CSS and markup;
// 0x0000FF gives "#FF0000". Eight bytes hold the seven characters and the terminator.
std::string hexColour(uint32_t colour) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
  return text;
}

// Packs a GdkRGBA into the same layout, with red in the low byte and alpha dropped; each component
// in 0..1 is scaled to 0..255 and rounded, so 0.5 gives 128.
uint32_t colourOf(const GdkRGBA& rgba) {
  const auto byte = [](double component) { return static_cast<uint32_t>(std::lround(component * 255.0)) & 0xFF; };
  return byte(rgba.red) | byte(rgba.green) << 8 | byte(rgba.blue) << 16;
}

GdkRGBA rgbaOf(uint32_t colour) {
  return {(colour & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0, ((colour >> 16) & 0xFF) / 255.0, 1.0};
}

// The hot-key modifier bits of a key event.
int64_t hotKeyModifiers(guint state) {
  // Shift is bit 0, Control bit 1 and Alt (GDK_MOD1) bit 2, so Control+Alt gives 6; onHotKey
  // shifts these into bit 16 and up of the hot-key value.
  return ((state & GDK_SHIFT_MASK) ? 1 : 0) | ((state & GDK_CONTROL_MASK) ? 2 : 0) | ((state & GDK_MOD1_MASK) ? 4 : 0);
}

// A key from this set pressed alone is ignored by the hot-key field, which keeps waiting for the
// key it goes with.
bool isModifierKey(uint32_t key) {
  return key == vk::kShift || key == vk::kControl || key == vk::kMenu || key == vk::kLWin || key == vk::kRWin;
}

// Owns the modal dialog for one PropertySheet. Each control gets one Binding. show() writes the
// sheet's state into the widgets, and every widget signal goes through userSets, which updates the
// sheet and then shows it again.
class SheetDialog {
 public:
  // Every page is built before show() runs, so the widgets start with the sheet's values. showing_
  // is set during that first show, so the signals the setters raise do not feed back into the
  // sheet.
  SheetDialog(PropertySheet& sheet, GtkWindow* parent) : sheet_(sheet) {
    dialog_ = gtk_dialog_new_with_buttons(sheet.title.c_str(), parent,
                                          GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), "_OK",
                                          GTK_RESPONSE_OK, "_Cancel", GTK_RESPONSE_CANCEL, nullptr);
    // Enter in a field answers OK.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog_), GTK_RESPONSE_OK);
    gtk_window_set_keep_above(GTK_WINDOW(dialog_), TRUE);
    gtk_window_set_resizable(GTK_WINDOW(dialog_), FALSE);
    // The sheet takes the keyboard once it shows, also where no window
    // manager hands focus out.
    g_signal_connect(dialog_, "map-event", G_CALLBACK(+[](GtkWidget* shown, GdkEvent*, gpointer) {
                       gdk_window_focus(gtk_widget_get_window(shown), GDK_CURRENT_TIME);
                       return FALSE;
                     }),
                     nullptr);
    notebook_ = gtk_notebook_new();
    for (const SheetPage& page : sheet.pages) {
      // Each sheet page becomes one notebook page, and its title labels the tab.
      gtk_notebook_append_page(GTK_NOTEBOOK(notebook_), buildPage(page), gtk_label_new(page.title.c_str()));
    }
    gtk_container_set_border_width(GTK_CONTAINER(notebook_), 6);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog_))), notebook_, TRUE, TRUE, 0);
    show();
  }
  // Destroying the dialog also destroys every widget in it. The bindings that the handlers point
  // to are members, so they are freed only after this body.
  ~SheetDialog() { gtk_widget_destroy(dialog_); }
  SheetDialog(const SheetDialog&) = delete;
  SheetDialog& operator=(const SheetDialog&) = delete;

  // Blocks until OK, Cancel or close, and returns true only for OK. The handlers have already
  // written each change into the sheet while the dialog ran, and a false answer does not restore
  // the old values.
  bool run() {
    gtk_widget_show_all(dialog_);
    // The keyboard starts on the page tabs, whatever the first page holds.
    gtk_widget_grab_focus(notebook_);
    if (gtk_dialog_run(GTK_DIALOG(dialog_)) != GTK_RESPONSE_OK) return false;
    // A number typed into a spin button counts when it leaves the field;
    // OK chosen by its mnemonic leaves the focus where it was.
    for (const auto& binding : bindings_) {
      for (GtkWidget* widget : binding->widgets) {
        // Committing the typed text raises value-changed, so onSpun passes the number to the sheet
        // before run returns.
        if (GTK_IS_SPIN_BUTTON(widget)) gtk_spin_button_update(GTK_SPIN_BUTTON(widget));
      }
    }
    return true;
  }

 private:
  // The widgets of one control; a radio group's hidden first button stands
  // for "nothing chosen".
  struct Binding {
    // The handlers are static, so they reach the dialog through this pointer.
    SheetDialog* dialog;
    // The control is looked up by this id each time, so the widgets always follow the sheet's
    // current state.
    std::string id;
    // front() is the widget that show() writes to. For a radio group, index 0 is the hidden button
    // and item i is at index i+1.
    std::vector<GtkWidget*> widgets;
    GtkWidget* label = nullptr;       // a slider's text
    GtkCssProvider* style = nullptr;  // a colour button's fill
    // Releases the reference taken by gtk_css_provider_new; the button's style context holds its
    // own reference.
    ~Binding() {
      if (style) g_object_unref(style);
    }
  };

  // Stacks the controls top to bottom. Consecutive controls with the same non-empty group share
  // one frame, and a control with no group ends the frame. So the groups "A", "A", "", "A" give
  // two frames titled A, with the ungrouped control between them.
  GtkWidget* buildPage(const SheetPage& page) {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    gtk_container_set_border_width(GTK_CONTAINER(box), 8);
    GtkWidget* groupBox = nullptr;
    std::string group;
    GtkWidget* row = nullptr;
    for (const SheetControl& control : page.controls) {
      if (control.group.empty()) {
        groupBox = nullptr;
      } else if (!groupBox || control.group != group) {
        group = control.group;
        GtkWidget* frame = gtk_frame_new(group.c_str());
        groupBox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
        gtk_container_set_border_width(GTK_CONTAINER(groupBox), 4);
        gtk_container_add(GTK_CONTAINER(frame), groupBox);
        gtk_box_pack_start(GTK_BOX(box), frame, FALSE, FALSE, 0);
      }
      GtkWidget* into = groupBox ? groupBox : box;
      // A browse button sits at the end of the row it fills.
      if (control.kind == ControlKind::kBrowse && row) {
        gtk_box_pack_start(GTK_BOX(row), build(control), FALSE, FALSE, 0);
        continue;
      }
      row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
      if (needsLabel(control.kind))
        gtk_box_pack_start(GTK_BOX(row), gtk_label_new(control.caption.c_str()), FALSE, FALSE, 0);
      // The control expands only when a caption label stands before it in the row.
      gtk_box_pack_start(GTK_BOX(row), build(control), needsLabel(control.kind), TRUE, 0);
      gtk_box_pack_start(GTK_BOX(into), row, FALSE, FALSE, 0);
    }
    return box;
  }

  static bool needsLabel(ControlKind kind) {
    // A check box and a browse button show their caption themselves; a radio group shows none.
    return kind != ControlKind::kRadioGroup && kind != ControlKind::kCheckBox && kind != ControlKind::kBrowse;
  }

  Binding& bind(const SheetControl& control) {
    // Each binding is allocated on the heap, so the address handed to the signal handlers stays
    // fixed while bindings_ grows.
    bindings_.push_back(std::make_unique<Binding>(Binding{this, control.id, {}}));
    return *bindings_.back();
  }

  // Every control gets a binding first. A kind with no case here returns the bare label and leaves
  // the binding without widgets, which show() then skips.
  GtkWidget* build(const SheetControl& control) {
    Binding& binding = bind(control);
    switch (control.kind) {
      case ControlKind::kRadioGroup:
        return radioButtons(control, binding);
      case ControlKind::kCheckBox:
        return connect(binding, gtk_check_button_new_with_label(control.caption.c_str()), "toggled",
                       G_CALLBACK(onToggled));
      case ControlKind::kEdit: {
        GtkWidget* entry = gtk_entry_new();
        // A maxLength of 0 leaves the entry unlimited.
        if (control.maxLength) gtk_entry_set_max_length(GTK_ENTRY(entry), static_cast<gint>(control.maxLength));
        return connect(binding, entry, "changed", G_CALLBACK(onEdited));
      }
      case ControlKind::kSpin: {
        // A step of 1 keeps values whole. show() sets the range again each time, since the sheet
        // can change it.
        GtkWidget* spin = gtk_spin_button_new_with_range(static_cast<double>(control.minimum),
                                                         static_cast<double>(control.maximum), 1);
        return connect(binding, spin, "value-changed", G_CALLBACK(onSpun));
      }
      case ControlKind::kDropDown: {
        GtkWidget* combo = gtk_combo_box_text_new();
        for (const std::string& item : control.items)
          gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), item.c_str());
        return connect(binding, combo, "changed", G_CALLBACK(onChosen));
      }
      case ControlKind::kSlider:
        return slider(control, binding);
      case ControlKind::kColourButton: {
        GtkWidget* button = gtk_button_new_with_label("");
        // Each colour button gets its own provider, so its background rule applies to that button
        // alone.
        binding.style = gtk_css_provider_new();
        gtk_style_context_add_provider(gtk_widget_get_style_context(button), GTK_STYLE_PROVIDER(binding.style),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        return connect(binding, button, "clicked", G_CALLBACK(onColourButton));
      }
      case ControlKind::kHotKey: {
        GtkWidget* entry = gtk_entry_new();
        // Typed characters never reach the entry's text; onHotKey consumes the keys and the sheet
        // supplies the text.
        gtk_editable_set_editable(GTK_EDITABLE(entry), FALSE);
        return connect(binding, entry, "key-press-event", G_CALLBACK(onHotKey));
      }
      case ControlKind::kBrowse:
        return connect(binding, gtk_button_new_with_label(control.caption.c_str()), "clicked", G_CALLBACK(onBrowse));
    }
    return gtk_label_new("");
  }

  GtkWidget* connect(Binding& binding, GtkWidget* widget, const char* signal, GCallback handler) {
    // The widget is recorded before it is connected, so widgets keeps the order of the connect
    // calls; the handler receives the binding as user data.
    binding.widgets.push_back(widget);
    g_signal_connect(widget, signal, handler, &binding);
    return widget;
  }

  GtkWidget* radioButtons(const SheetControl& control, Binding& binding) {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
    // This button belongs to the group but is never connected, so all visible buttons can be off
    // without raising onRadio.
    GtkWidget* none = gtk_radio_button_new(nullptr);
    // Keeps show_all in run() from showing the hidden button.
    gtk_widget_set_no_show_all(none, TRUE);
    gtk_box_pack_start(GTK_BOX(box), none, FALSE, FALSE, 0);
    binding.widgets.push_back(none);
    for (const std::string& item : control.items) {
      GtkWidget* button = gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(none), item.c_str());
      connect(binding, button, "toggled", G_CALLBACK(onRadio));
      gtk_box_pack_start(GTK_BOX(box), button, FALSE, FALSE, 0);
    }
    return box;
  }

  GtkWidget* slider(const SheetControl& control, Binding& binding) {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    GtkWidget* scale = gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, static_cast<double>(control.minimum),
                                                static_cast<double>(control.maximum), 1);
    // The scale does not draw its own number; the label beside it shows control.text, so the sheet
    // decides what is written there.
    gtk_scale_set_draw_value(GTK_SCALE(scale), FALSE);
    gtk_widget_set_size_request(scale, 160, -1);
    connect(binding, scale, "value-changed", G_CALLBACK(onSlid));
    binding.label = gtk_label_new("");
    gtk_box_pack_start(GTK_BOX(box), scale, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(box), binding.label, FALSE, FALSE, 0);
    return box;
  }

  // ---- the sheet shown

  void show() {
    // Looks up each binding's control by id. Controls missing from the sheet keep their widgets
    // unchanged. showing_ makes userSets ignore the signals that the setters below raise.
    showing_ = true;
    for (const auto& binding : bindings_) {
      const SheetControl* control = sheet_.find(binding->id);
      if (control && !binding->widgets.empty()) show(*binding, *control);
    }
    showing_ = false;
  }

  void show(Binding& binding, const SheetControl& control) {
    // Sets the enabled state of every widget in the binding, the hidden radio button included.
    for (GtkWidget* widget : binding.widgets) gtk_widget_set_sensitive(widget, control.enabled);
    GtkWidget* widget = binding.widgets.front();
    switch (control.kind) {
      case ControlKind::kRadioGroup: {
        // A negative value selects the hidden button, so no item shows as chosen; a value of 2
        // selects widgets[3]. An index past the end leaves the selection unchanged.
        const size_t index = control.value >= 0 ? static_cast<size_t>(control.value) + 1 : 0;
        if (index < binding.widgets.size())
          gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(binding.widgets[index]), TRUE);
        break;
      }
      case ControlKind::kCheckBox:
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget), control.value != 0);
        break;
      case ControlKind::kEdit:
        // Typing calls show() after each change. The text is written only when the sheet's text
        // differs from what the entry already holds.
        if (control.text != gtk_entry_get_text(GTK_ENTRY(widget)))
          gtk_entry_set_text(GTK_ENTRY(widget), validText(control.text).c_str());
        break;
      case ControlKind::kSpin:
        // The range is set before the value, so the value is checked against the new range.
        gtk_spin_button_set_range(GTK_SPIN_BUTTON(widget), static_cast<double>(control.minimum),
                                  static_cast<double>(control.maximum));
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(widget), static_cast<double>(control.value));
        break;
      case ControlKind::kDropDown:
        // A value of -1 leaves the combo box with no entry chosen.
        gtk_combo_box_set_active(GTK_COMBO_BOX(widget), static_cast<gint>(control.value));
        break;
      case ControlKind::kSlider:
        gtk_range_set_value(GTK_RANGE(widget), static_cast<double>(control.value));
        gtk_label_set_text(GTK_LABEL(binding.label), control.text.c_str());
        break;
      case ControlKind::kColourButton:
        showColour(binding, control);
        break;
      case ControlKind::kHotKey:
        gtk_entry_set_text(GTK_ENTRY(widget), control.text.c_str());
        break;
      case ControlKind::kBrowse:
        break;
    }
  }

  // The button is filled with the colour and names it in a colour that
  // stands out on it.
  static void showColour(Binding& binding, const SheetControl& control) {
    // Loading new data replaces the provider's earlier rule. background-image is cleared so that
    // the colour shows.
    GtkWidget* button = binding.widgets.front();
    const std::string css =
        "button { background-image: none; background-color: " + hexColour(static_cast<uint32_t>(control.value)) + "; }";
    gtk_css_provider_load_from_data(binding.style, css.c_str(), -1, nullptr);
    GtkWidget* label = gtk_bin_get_child(GTK_BIN(button));
    // The caption is escaped, so text with < or & appears as written, in the sheet's text colour.
    gchar* markup = g_markup_printf_escaped("<span foreground=\"%s\">%s</span>", hexColour(control.textColour).c_str(),
                                            control.text.c_str());
    gtk_label_set_markup(GTK_LABEL(label), markup);
    g_free(markup);
  }

  // ---- the user's changes

  template <typename Input>
  void userSets(const Binding& binding, Input input) {
    // Ignored while show() runs, so that widget updates are not taken as user input. After the
    // sheet takes the input, every control is shown again, because one change can alter the
    // enabled state, range or text of the others.
    if (showing_) return;
    sheet_.userSets(binding.id, input);
    show();
  }

  static void onToggled(GtkToggleButton* button, gpointer data) {
    const auto* binding = static_cast<Binding*>(data);
    // An active check box is reported as 1 and an inactive one as 0.
    binding->dialog->userSets(*binding, int64_t{gtk_toggle_button_get_active(button) ? 1 : 0});
  }

  static void onRadio(GtkToggleButton* button, gpointer data) {
    const auto* binding = static_cast<Binding*>(data);
    // A change of choice raises toggled on both the button turned off and the one turned on, and
    // only the button turned on reports. The search starts at 1 to skip the hidden button, and
    // button i reports item i-1.
    if (!gtk_toggle_button_get_active(button)) return;
    for (size_t i = 1; i < binding->widgets.size(); ++i) {
      if (binding->widgets[i] == GTK_WIDGET(button)) binding->dialog->userSets(*binding, static_cast<int64_t>(i - 1));
    }
  }

  static void onEdited(GtkEntry* entry, gpointer data) {
    const auto* binding = static_cast<Binding*>(data);
    // Reports the whole text after every change.
    binding->dialog->userSets(*binding, std::string_view(gtk_entry_get_text(entry)));
  }

  static void onSpun(GtkSpinButton* spin, gpointer data) {
    const auto* binding = static_cast<Binding*>(data);
    binding->dialog->userSets(*binding, int64_t{gtk_spin_button_get_value_as_int(spin)});
  }

  static void onChosen(GtkComboBox* combo, gpointer data) {
    const auto* binding = static_cast<Binding*>(data);
    // -1 means nothing is chosen, which happens when show() sets a negative value; it is not
    // passed on.
    if (gtk_combo_box_get_active(combo) >= 0)
      binding->dialog->userSets(*binding, int64_t{gtk_combo_box_get_active(combo)});
  }

  static void onSlid(GtkRange* range, gpointer data) {
    const auto* binding = static_cast<Binding*>(data);
    // A drag can stop between steps, so the value is rounded to the nearest whole number; 3.6
    // reports 4.
    binding->dialog->userSets(*binding, static_cast<int64_t>(std::lround(gtk_range_get_value(range))));
  }

  static void onColourButton(GtkButton*, gpointer data) {
    const auto* binding = static_cast<Binding*>(data);
    SheetDialog& self = *binding->dialog;
    const SheetControl* control = self.sheet_.find(binding->id);
    // The chooser opens modal over the sheet and starts from the control's current colour; alpha
    // is off because packed colours carry none.
    GtkWidget* chooser = gtk_color_chooser_dialog_new(control->caption.c_str(), GTK_WINDOW(self.dialog_));
    gtk_color_chooser_set_use_alpha(GTK_COLOR_CHOOSER(chooser), FALSE);
    const GdkRGBA current = rgbaOf(static_cast<uint32_t>(control->value));
    gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(chooser), &current);
    // Only OK applies the chosen colour. The chooser is destroyed whatever the answer.
    if (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_OK) {
      GdkRGBA chosen;
      gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(chooser), &chosen);
      self.userSets(*binding, static_cast<int64_t>(colourOf(chosen)));
    }
    gtk_widget_destroy(chooser);
  }

  // The field takes the next key pressed with its modifiers; Backspace alone
  // clears it, Tab moves on as everywhere.
  static gboolean onHotKey(GtkWidget*, GdkEventKey* event, gpointer data) {
    const auto* binding = static_cast<Binding*>(data);
    // A key with no virtual-key code maps to 0.
    const uint32_t key = virtualKey(event->keyval);
    // Returning FALSE for Tab lets GTK move the focus. Unmapped keys and modifiers pressed alone
    // are swallowed and change nothing.
    if (key == vk::kTab || key == 0 || isModifierKey(key)) return key == vk::kTab ? FALSE : TRUE;
    const int64_t modifiers = hotKeyModifiers(event->state);
    // The key sits in the low bits and the modifiers start at bit 16, so Control plus key k gives
    // k | 0x20000. Backspace with no modifiers gives 0, which clears the field, while
    // Shift+Backspace is recorded like any other key.
    const int64_t value = key == vk::kBack && modifiers == 0 ? 0 : key | modifiers << 16;
    binding->dialog->userSets(*binding, value);
    return TRUE;
  }

  static void onBrowse(GtkButton*, gpointer data) {
    const auto* binding = static_cast<Binding*>(data);
    SheetDialog& self = *binding->dialog;
    const SheetControl* control = self.sheet_.find(binding->id);
    GtkWidget* chooser =
        gtk_file_chooser_dialog_new("Open", GTK_WINDOW(self.dialog_), GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
                                    GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    // The chooser starts with the control's filters and, if one is set, its folder.
    addFileFilters(GTK_FILE_CHOOSER(chooser), control->filters);
    if (!control->folder.empty())
      gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), control->folder.c_str());
    if (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
      gchar* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
      // A chosen file that has no local path returns null and is not reported. The path is freed
      // once userSets returns.
      if (path) self.userSets(*binding, std::string_view(path));
      g_free(path);
    }
    gtk_widget_destroy(chooser);
  }

  // A reference, so the sheet must outlive the dialog; showPropertySheet keeps both within one
  // call.
  PropertySheet& sheet_;
  GtkWidget* dialog_ = nullptr;
  GtkWidget* notebook_ = nullptr;
  std::vector<std::unique_ptr<Binding>> bindings_;
  // True only while show() writes to the widgets.
  bool showing_ = false;
};

}  // namespace

// The dialog is destroyed on return. True means OK was chosen, and the sheet holds the user's
// changes either way.
bool DesktopPlatform::showPropertySheet(WindowHandle owner, PropertySheet& sheet) {
  SheetDialog dialog(sheet, nativeWindow(owner));
  return dialog.run();
}

}  // namespace plumet::platform::desktop
