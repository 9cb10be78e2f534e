// The common file and folder dialogs as GTK file choosers.
#include <gtk/gtk.h>

#include <filesystem>

#include "platform/desktop/desktop_platform.h"

namespace plumet::platform::desktop {

namespace fs = std::filesystem;

namespace {

// Windows matches patterns without regard to case, and "*.*" matches names
// without a dot too; GTK's patterns are exact, so letters match both cases.
std::string chooserPattern(std::string_view pattern) {
  // "*.*" becomes "*", so names without a dot match too.
  if (pattern == "*.*") return "*";
  std::string result;
  for (const char c : pattern) {
    const char lower = static_cast<char>(g_ascii_tolower(c));
    const char upper = static_cast<char>(g_ascii_toupper(c));
    if (lower == upper) {
      result += c;
    } else {
      // Each ASCII letter becomes a bracket class of both cases, so "*.Txt" becomes
      // "*.[tT][xX][tT]". Every other character, wildcards included, passes through unchanged.
      result += std::string("[") + lower + upper + "]";
    }
  }
  return result;
}

bool isFolder(const fs::path& path) {
  std::error_code error;
  // Any error counts as not a folder, such as a missing path or no permission, instead of
  // throwing.
  return fs::is_directory(path, error);
}

// A folder (ending with "/") opens the dialog there; a file name is offered
// in its folder, as the name to save under or the file to open.
void offerFileName(GtkFileChooser* chooser, const FileDialog& dialog) {
  if (dialog.fileName.empty()) return;
  const fs::path path(dialog.fileName);
  // A trailing slash marks a folder, used only if it exists. No name is offered then.
  if (dialog.fileName.ends_with('/')) {
    if (isFolder(path)) gtk_file_chooser_set_current_folder(chooser, path.c_str());
    return;
  }
  if (path.has_parent_path() && isFolder(path.parent_path())) {
    gtk_file_chooser_set_current_folder(chooser, path.parent_path().c_str());
  }
  if (dialog.kind == FileDialogKind::kSave) {
    // Saving offers only the base name; its folder was set above when that folder exists.
    gtk_file_chooser_set_current_name(chooser, validText(path.filename().string()).c_str());
  } else if (path.is_absolute()) {
    // Opening preselects the file only for an absolute path. A relative name leaves just the
    // folder set.
    gtk_file_chooser_set_filename(chooser, path.c_str());
  }
}

GtkWidget* newChooser(GtkWindow* parent, const char* title, GtkFileChooserAction action, const char* accept) {
  GtkWidget* chooser = gtk_file_chooser_dialog_new(title, parent, action, "_Cancel", GTK_RESPONSE_CANCEL, accept,
                                                   GTK_RESPONSE_ACCEPT, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  gtk_window_set_modal(GTK_WINDOW(chooser), TRUE);
  gtk_window_set_position(GTK_WINDOW(chooser), GTK_WIN_POS_CENTER_ON_PARENT);
  takeFocusWhenShown(chooser);
  return chooser;
}

// Runs the chooser to its end and takes it down: the paths chosen, nullopt
// when cancelled.
std::optional<std::vector<std::string>> runChooser(GtkWidget* chooser) {
  std::optional<std::vector<std::string>> chosen;
  // gtk_dialog_run runs a nested main loop until the dialog answers. Any response but accept,
  // closing included, counts as cancel.
  if (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
    chosen.emplace();
    GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(chooser));
    for (GSList* each = names; each; each = each->next) {
      chosen->emplace_back(static_cast<char*>(each->data));
      // Each name is copied into the vector before GLib's string is freed.
      g_free(each->data);
    }
    g_slist_free(names);
  }
  gtk_widget_destroy(chooser);
  // An accepted dialog that returns no names is treated as cancelled.
  if (chosen && chosen->empty()) return std::nullopt;
  return chosen;
}

}  // namespace

void addFileFilters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const FileFilter& each : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, validText(each.name).c_str());
    for (const std::string& pattern : each.patterns)
      gtk_file_filter_add_pattern(filter, chooserPattern(pattern).c_str());
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

std::optional<std::vector<std::string>> DesktopPlatform::chooseFiles(const FileDialog& dialog) {
  const bool save = dialog.kind == FileDialogKind::kSave;
  GtkWidget* chooser =
      newChooser(nativeWindow(dialog.owner), save ? "Save As" : "Open",
                 save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, save ? "_Save" : "_Open");
  GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
  addFileFilters(files, dialog.filters);
  gtk_file_chooser_set_select_multiple(files, dialog.multiSelect);
  // Overwrite confirmation is shown only when the caller's flags ask for it.
  gtk_file_chooser_set_do_overwrite_confirmation(files, (dialog.flags & kOfnOverwritePrompt) != 0);
  offerFileName(files, dialog);
  return runChooser(chooser);
}

std::optional<std::string> DesktopPlatform::chooseFolder(const FolderDialog& dialog) {
  const std::string title = dialog.title.empty() ? "Browse for Folder" : validText(dialog.title);
  GtkWidget* chooser =
      newChooser(nativeWindow(dialog.owner), title.c_str(), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Select");
  if (!dialog.folder.empty() && isFolder(dialog.folder)) {
    // Setting a folder as the filename selects it inside its parent folder. This happens only when
    // the folder exists.
    gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(chooser), dialog.folder.c_str());
  }
  const auto chosen = runChooser(chooser);
  if (!chosen) return std::nullopt;
  // runChooser never returns an empty vector, and the folder chooser selects one entry, so front()
  // is the chosen folder.
  return chosen->front();
}

}  // namespace plumet::platform::desktop
