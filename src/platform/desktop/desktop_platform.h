// The real desktop: the same window manager as the headless desktop (window
// tree, messages, procedures, timers, menus), shown through GTK 3 on X11.
// Every visible top-level window is a GtkWindow that follows its model; what
// the user does to it (moving, resizing, closing, clicking, typing) comes
// back as the messages Windows would send. The loop waits on GLib's.
#pragma once

#include <gtk/gtk.h>

#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "platform/desktop/foreign_windows.h"
#include "platform/desktop/tray_item.h"
#include "platform/headless/headless_platform.h"

namespace plumet::platform::desktop {

class RufflePlayer;

// Text as GLib and GTK take it: valid UTF-8, where ours may hold the bytes
// of a lone surrogate or of other invalid sequences.
std::string validText(const std::string& text);

// A modal dialog that stays above the application's windows and takes the
// keyboard once it shows.
void takeFocusWhenShown(GtkWidget* dialog);
// The filters offered in a file chooser, matching as Windows' do.
void addFileFilters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters);

class DesktopPlatform final : public HeadlessPlatform {
 public:
  // GTK must be initialised on a display first (openDisplay).
  DesktopPlatform();
  ~DesktopPlatform() override;

  int messageBox(std::string_view text, std::string_view caption, unsigned style) override;
  // A dialog of notebook pages, modal for the owner.
  bool showPropertySheet(WindowHandle owner, PropertySheet& sheet) override;
  // Where a compositor runs.
  bool supportsLayeredWindows() const override;
  bool updateLayeredWindow(WindowHandle window, const Bitmap& image, Point at) override;
  int showCursor(bool show) override;
  CursorHandle setCursor(CursorHandle cursor) override;
  CursorHandle loadCursorFile(const std::string& path) override;
  IconHandle loadIconFile(const std::string& path, int size) override;
  // Players are Ruffle folders (holding ruffle.js) or packages of one; the
  // runtime carries its own, so there is no installed one.
  bool isPlayerInstallation(const std::filesystem::path& path) const override;
  std::filesystem::path installedPlayer() const override { return {}; }
  std::unique_ptr<PlayerControl> createPlayer(WindowHandle parent, uint32_t childId,
                                              const PlayerSource& source) override;

  // Native drawing areas over child windows, for the video sinks.
  uintptr_t videoSurface(WindowHandle window) override;
  uintptr_t hiddenVideoSurface() override;

  bool addTrayIcon(const TrayIcon& icon) override;
  bool modifyTrayIcon(const TrayIcon& icon) override;
  bool removeTrayIcon(WindowHandle window, uint32_t id) override;
  // A desktop notification, which the icon's next balloon replaces.
  bool showTrayBalloon(WindowHandle window, uint32_t id, const TrayBalloon& balloon) override;
  bool openDocument(const std::string& path) override;
  // Waits for the program's window by its process id.
  std::optional<WindowHandle> runProgram(const ProgramLaunch& launch) override;
  // Addresses and documents go to the desktop's default handler for their
  // type, folders to its file manager, printing to the print system's lp.
  bool shellExecute(const ShellRequest& request) override;
  // GTK's file choosers.
  std::optional<std::vector<std::string>> chooseFiles(const FileDialog& dialog) override;
  std::optional<std::string> chooseFolder(const FolderDialog& dialog) override;
  // The default output of the sound server; nullopt where there is none.
  std::optional<bool> speakerMuted() const override;
  bool setSpeakerMuted(bool muted) override;
  // Through the session bus's screen saver service; its inhibition lasts as
  // long as the connection that asked, so it ends with the process at worst.
  bool setScreenSaverInhibited(bool inhibited) override;
  Rect workArea() const override;
  // Through XRandR on a connection of its own; the model's screen follows.
  std::unique_ptr<DisplayModeControl> createDisplayModeControl() override;
  // What was asked of the X server goes out first: a script moving a window
  // step by step shows every step.
  void sleep(uint32_t milliseconds) override;

  // Other programs' top-level windows join the model's (see
  // desktop_foreign_windows.cpp).
  bool isWindow(WindowHandle window) const override;
  std::vector<WindowHandle> topLevelWindows() const override;
  std::string windowText(WindowHandle window) const override;
  bool setWindowText(WindowHandle window, std::string_view text) override;
  std::string className(WindowHandle window) const override;
  Rect windowRect(WindowHandle window) const override;
  Rect clientRect(WindowHandle window) const override;
  Point clientToScreen(WindowHandle window, Point client) const override;
  Point screenToClient(WindowHandle window, Point screen) const override;
  bool setWindowPos(WindowHandle window, WindowHandle insertAfter, int x, int y, int width, int height,
                    uint32_t flags) override;
  bool moveWindow(WindowHandle window, Rect frame, bool repaint) override;
  bool showWindow(WindowHandle window, int command) override;
  bool isVisible(WindowHandle window) const override;
  bool isIconic(WindowHandle window) const override;
  bool isZoomed(WindowHandle window) const override;
  bool setForegroundWindow(WindowHandle window) override;
  intptr_t sendMessage(WindowHandle window, uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0) override;
  bool postMessage(WindowHandle window, uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0) override;

  // The GtkWindow showing a top-level window; null while it has none.
  GtkWindow* nativeWindow(WindowHandle window) const;
  // Shows a child window through a native widget (the player's view), which
  // its parent's GtkWindow then holds; its input passes the model first.
  void attach(WindowHandle child, GtkWidget* widget);

 protected:
  // The window manager's decorations lie outside the model's frame, which
  // is the area the application draws in.
  headless::FrameInsets frameInsets(uint32_t, uint32_t) const override { return {}; }
  // GTK's own, so that the model's client area starts below the bar.
  int menuBarHeight() const override;
  // Seen where a compositor runs.
  void setWindowOpacity(WindowHandle window, double opacity) override;
  void windowChanged(const headless::WindowState& window) override;
  uint32_t chooseMenuItem(const std::vector<ShownMenuItem>& items, Point screen) override;
  nlohmann::json playerReport() const override;
  void pollEvents() override;
  bool waitForEvents(std::optional<uint64_t> nextTimerDue) override;

 private:
  struct NativeWindow;
  void showTrayIcon(const TrayIcon& icon);
  void dropVideoSurface(WindowHandle window);
  bool isForeign(WindowHandle window) const;
  WindowHandle windowOfProcess(int processId, uint32_t timeout) const;
  bool messageForeignWindow(WindowHandle window, uint32_t message, uintptr_t wParam);
  GdkPixbuf* iconImage(IconHandle icon) const;

  NativeWindow& nativeFor(const headless::WindowState& window);
  void apply(NativeWindow& native, const headless::WindowState& window);
  void applyGeometry(NativeWindow& native, const headless::WindowState& window);
  void applyShowState(NativeWindow& native, const headless::WindowState& window);
  void applyMenuBar(NativeWindow& native, const headless::WindowState& window);
  // A menu of the items (their submenus included); activating a command
  // item calls `activated` with `data`. fillMenu replaces a menu's items.
  GtkWidget* buildMenu(const std::vector<ShownMenuItem>& items, GCallback activated, gpointer data) const;
  void fillMenu(GtkWidget* menu, const std::vector<ShownMenuItem>& items, GCallback activated, gpointer data) const;
  GtkWidget* menuItemWidget(const MenuItem& item) const;
  static void onMenuBarItem(GtkMenuItem* item, gpointer native);
  static void onMenuBarSelect(GtkMenuItem* item, gpointer native);
  void applyCursor();
  // The cursor that holds over every window, the player's view included
  // (which sets cursors of its own): none while hidden, else a script's.
  GdkCursor* heldCursor() const;
  static void onCursorChanged(GdkWindow* window, GParamSpec* property, gpointer self);
  void placeAttached(const headless::WindowState& window);
  void placeAttachedChildren(WindowHandle parent);
  void continueSizeMove(NativeWindow& native);
  static gboolean endSizeMove(gpointer native);
  void forget(WindowHandle window);
  void connectInput(GtkWidget* widget);

  // GTK signals, turned into what the model hears.
  static gboolean onDraw(GtkWidget* widget, cairo_t* cairo, gpointer unused);
  static gboolean onConfigure(GtkWidget* widget, GdkEventConfigure* event, gpointer self);
  static gboolean onDelete(GtkWidget* widget, GdkEvent* event, gpointer self);
  static gboolean onWindowState(GtkWidget* widget, GdkEventWindowState* event, gpointer self);
  static gboolean onFocusIn(GtkWidget* widget, GdkEvent* event, gpointer self);
  static gboolean onFocusOut(GtkWidget* widget, GdkEvent* event, gpointer self);
  static gboolean checkApplicationActive(gpointer self);
  static gboolean onButton(GtkWidget* widget, GdkEventButton* event, gpointer self);
  static gboolean onMotion(GtkWidget* widget, GdkEventMotion* event, gpointer self);
  static gboolean onKey(GtkWidget* widget, GdkEventKey* event, gpointer self);
  WindowHandle handleOf(GtkWidget* widget) const;
  // The model window that a native widget's input belongs to.
  WindowHandle inputTarget(GtkWidget* widget, Point screen) const;

  std::map<WindowHandle, NativeWindow*> natives_;
  ForeignWindows foreign_{gdk_display_get_default()};
  std::map<WindowHandle, GtkWidget*> attached_;
  // The drawing areas made for video, each attached to its window, and
  // the window never shown that video waits in.
  std::map<WindowHandle, GtkWidget*> videoSurfaces_;
  GtkWidget* hiddenVideo_ = nullptr;
  // The tray icons shown, and the notification each showed last.
  std::map<std::pair<WindowHandle, uint32_t>, std::unique_ptr<TrayItem>> trayItems_;
  std::map<std::pair<WindowHandle, uint32_t>, uint32_t> balloons_;
  guint activityCheck_ = 0;  // the pending look whether focus left the application
  int cursorCount_ = 0;
  std::map<CursorHandle, GdkCursor*> fileCursors_;
  GdkCursor* customCursor_ = nullptr;  // one of fileCursors_
  GdkCursor* hiddenCursor_ = nullptr;
  GdkCursor* appliedCursor_ = nullptr;
  // The images of the icons loaded from files, shown as window icons.
  std::map<IconHandle, GdkPixbuf*> iconImages_;
  // The session bus connection holding the screen saver off, and its cookie.
  GDBusConnection* screenSaverBus_ = nullptr;
  uint32_t screenSaverCookie_ = 0;
  // The player made last, and what it was when released.
  RufflePlayer* ruffle_ = nullptr;
  nlohmann::json lastRuffleReport_;
};

}  // namespace plumet::platform::desktop
