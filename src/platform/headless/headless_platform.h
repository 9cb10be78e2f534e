// The deterministic in-process desktop used by tests, servers and CI: it does
// to windows, messages, timers and menus what Windows would, so that code
// tested against it behaves the same on a real desktop.
#pragma once

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "platform/headless/metrics.h"
#include "platform/headless/window_state.h"
#include "platform/platform.h"

namespace plumet::platform {

class PlayerDouble;

struct HeadlessOptions {
  Size screen = headless::kDefaultScreen;
  // Message boxes are recorded but not written to standard error.
  bool quiet = false;
  // Virtual time moves only when a test advances it or the loop waits for a
  // timer; real time follows a monotonic clock.
  bool realTime = false;
  // Without a mixer the speaker mute is unknown.
  bool hasMixer = true;
  std::filesystem::path installedPlayer{};
  // Off: no player can be created, as on a desktop without one.
  bool playerAvailable = true;
  // Per-pixel-alpha windows; without them transparent windows are shaped
  // by regions, which the report shows.
  bool layeredWindows = false;
  // The display modes the screen offers; empty: it cannot change its mode.
  // Media renders into fake sinks and has nothing to record from, so no
  // test needs a sound device.
  MediaOptions media = {.audioSink = "fakesink", .videoSink = "fakesink", .audioSource = ""};
  std::vector<DisplayMode> displayModes = {{1024, 768, 32}, {800, 600, 32}, {800, 600, 16},
                                           {640, 480, 32},  {640, 480, 16}, {640, 480, 8}};
};

struct RecordedMessageBox {
  std::string text;
  std::string caption;
  unsigned style = 0;
};

// A user's doing in a property sheet: a value (check, choice, spin, slider,
// colour, hot key) or a text (edit, file chosen with a browse button).
struct SheetAction {
  std::string id;
  std::variant<int64_t, std::string> input;
};

// What the user does with the next property sheet, then confirms or cancels.
struct SheetAnswer {
  std::vector<SheetAction> actions;
  bool confirm = true;
};

struct RecordedSheet {
  std::string title;
  std::vector<SheetPage> shown;   // as it opened
  std::vector<SheetPage> closed;  // as the user left it
  bool confirmed = false;
};

struct RecordedDocument {
  std::string path;
};

// A common dialog as it was asked for.
using RecordedDialog = std::variant<FileDialog, FolderDialog>;
// What the user chooses in the next dialog: nullopt cancels; a folder
// dialog takes the first path.
using DialogAnswer = std::optional<std::vector<std::string>>;

// A menu as the user saw it: the states at the moment it was shown.
struct ShownMenuItem {
  MenuItem item;
  std::vector<ShownMenuItem> submenu;
};
struct ShownMenu {
  MenuHandle menu = 0;
  WindowHandle owner = 0;
  Point at;
  uint32_t chosen = 0;
  std::vector<ShownMenuItem> items;
};

enum class MouseButton { kLeft, kRight, kMiddle };

// The virtual key of a mouse button and the messages it makes.
struct ButtonMessages {
  uint32_t virtualKey;
  uint32_t down;
  uint32_t up;
  uint32_t doubleClick;
};
const ButtonMessages& messagesOf(MouseButton button);

class HeadlessPlatform : public Platform {
 public:
  explicit HeadlessPlatform(HeadlessOptions options = {});
  ~HeadlessPlatform() override;

  // WindowSystem
  bool registerWindowClass(const WindowClass& windowClass) override;
  WindowHandle createWindow(const WindowCreation& creation) override;
  bool destroyWindow(WindowHandle window) override;
  bool isWindow(WindowHandle window) const override;
  WindowProcedure setWindowProcedure(WindowHandle window, WindowProcedure procedure) override;
  intptr_t defaultWindowProcedure(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) override;
  intptr_t sendMessage(WindowHandle window, uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0) override;
  bool postMessage(WindowHandle window, uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0) override;
  std::string windowText(WindowHandle window) const override;
  bool setWindowText(WindowHandle window, std::string_view text) override;
  std::string className(WindowHandle window) const override;
  uint32_t style(WindowHandle window) const override;
  uint32_t exStyle(WindowHandle window) const override;
  uint32_t setStyle(WindowHandle window, uint32_t style) override;
  uint32_t setExStyle(WindowHandle window, uint32_t exStyle) override;
  uint32_t childId(WindowHandle window) const override;
  WindowHandle parent(WindowHandle window) const override;
  WindowHandle owner(WindowHandle window) const override;
  WindowHandle setParent(WindowHandle window, WindowHandle parent) override;
  std::vector<WindowHandle> topLevelWindows() const override;
  std::vector<WindowHandle> childWindows(WindowHandle window) const override;
  WindowHandle windowFromPoint(Point screen) const override;
  Rect windowRect(WindowHandle window) const override;
  Rect clientRect(WindowHandle window) const override;
  Point clientToScreen(WindowHandle window, Point client) const override;
  Point screenToClient(WindowHandle window, Point screen) const override;
  Rect adjustWindowRect(Rect client, uint32_t style, uint32_t exStyle) const override;
  bool setWindowPos(WindowHandle window, WindowHandle insertAfter, int x, int y, int width, int height,
                    uint32_t flags) override;
  bool moveWindow(WindowHandle window, Rect frame, bool repaint) override;
  bool showWindow(WindowHandle window, int command) override;
  bool animateWindow(WindowHandle window, uint32_t milliseconds, uint32_t flags) override;
  bool isVisible(WindowHandle window) const override;
  bool isIconic(WindowHandle window) const override;
  bool isZoomed(WindowHandle window) const override;
  bool isEnabled(WindowHandle window) const override;
  // Answers whether the window was disabled before, as EnableWindow.
  bool enableWindow(WindowHandle window, bool enable) override;
  bool setWindowRegion(WindowHandle window, std::optional<Region> region, bool redraw) override;
  std::optional<Region> windowRegion(WindowHandle window) const override;
  bool invalidate(WindowHandle window) override;
  bool updateWindow(WindowHandle window) override;
  bool supportsLayeredWindows() const override { return options_.layeredWindows; }
  bool updateLayeredWindow(WindowHandle window, const Bitmap& image, Point at) override;
  uintptr_t setTimer(WindowHandle window, uintptr_t id, uint32_t milliseconds) override;
  bool killTimer(WindowHandle window, uintptr_t id) override;
  WindowHandle setCapture(WindowHandle window) override;
  bool releaseCapture() override;
  WindowHandle capture() const override { return capture_; }
  WindowHandle setFocus(WindowHandle window) override;
  WindowHandle focus() const override { return focus_; }
  WindowHandle activeWindow() const override { return active_; }
  bool setForegroundWindow(WindowHandle window) override;
  // The user drags a top-level window's frame to `to` and lets go (the
  // window may correct the rectangle while it is dragged).
  bool dragFrame(WindowHandle window, Rect to);
  // Another application takes activation: no window of ours is active.
  void deactivateApplication();
  int16_t keyState(uint32_t virtualKey) const override;
  Point cursorPos() const override { return cursor_; }
  bool setCursorPos(Point screen) override;
  int showCursor(bool show) override;
  CursorHandle setCursor(CursorHandle cursor) override;
  CursorHandle loadCursor(int standardId) override;
  CursorHandle loadCursorFile(const std::string& path) override;
  IconHandle loadIconFile(const std::string& path, int size) override;
  bool setClassIcon(WindowHandle window, IconHandle icon) override;
  IconHandle loadIcon(int resourceId, int size) override;
  Size screenSize() const override { return options_.screen; }
  Rect workArea() const override;

  // MessageLoop. When nothing can happen any more (no message, no idle work,
  // no timer, and in virtual time no one to advance the clock) the desktop
  // went still: run() answers -1 and runUntil() false instead of waiting.
  int run() override;
  bool runUntil(const std::function<bool()>& done) override;
  bool pumpMessages() override;
  void postQuitMessage(int exitCode) override;
  void setIdleHandler(std::function<bool(int count)> handler) override { idleHandler_ = std::move(handler); }
  void setMessageFilter(std::function<bool(const Message&)> filter) override { messageFilter_ = std::move(filter); }
  uint32_t tickCount() const override;
  // The virtual clock moves on at once.
  void sleep(uint32_t milliseconds) override;

  // MenuSystem
  MenuHandle createMenu() override;
  MenuHandle createPopupMenu() override;
  bool destroyMenu(MenuHandle menu) override;
  bool isMenu(MenuHandle menu) const override;
  MenuHandle systemMenu(WindowHandle window, bool revert) override;
  bool setWindowMenu(WindowHandle window, MenuHandle menu) override;
  MenuHandle windowMenu(WindowHandle window) const override;
  bool insertMenuItem(MenuHandle menu, int position, const MenuItem& item) override;
  bool modifyMenuItem(MenuHandle menu, uint32_t item, uint32_t flags, const MenuItem& replacement) override;
  bool deleteMenuItem(MenuHandle menu, uint32_t item, uint32_t flags) override;
  bool removeMenuItem(MenuHandle menu, uint32_t item, uint32_t flags) override;
  int menuItemCount(MenuHandle menu) const override;
  std::optional<MenuItem> menuItem(MenuHandle menu, uint32_t item, uint32_t flags) const override;
  int checkMenuItem(MenuHandle menu, uint32_t item, uint32_t flags) override;
  int enableMenuItem(MenuHandle menu, uint32_t item, uint32_t flags) override;
  uint32_t trackPopupMenu(MenuHandle menu, uint32_t flags, Point screen, WindowHandle owner) override;

  // Platform services
  int messageBox(std::string_view text, std::string_view caption, unsigned style) override;
  // Plays the next queued answer; without one the sheet is cancelled.
  bool showPropertySheet(WindowHandle owner, PropertySheet& sheet) override;
  std::optional<bool> speakerMuted() const override;
  bool setSpeakerMuted(bool muted) override;
  bool setScreenSaverInhibited(bool inhibited) override;
  bool screenSaverInhibited() const { return screenSaverInhibited_; }
  bool addTrayIcon(const TrayIcon& icon) override;
  bool modifyTrayIcon(const TrayIcon& icon) override;
  bool removeTrayIcon(WindowHandle window, uint32_t id) override;
  bool showTrayBalloon(WindowHandle window, uint32_t id, const TrayBalloon& balloon) override;
  bool openDocument(const std::string& path) override;
  // Starts the program for real; there are no other programs' windows here,
  // so it answers 0 at once.
  std::optional<WindowHandle> runProgram(const ProgramLaunch& launch) override;
  // Recorded, never handed on.
  bool shellExecute(const ShellRequest& request) override;
  // Play the next queued answer; without one the dialog is cancelled.
  std::optional<std::vector<std::string>> chooseFiles(const FileDialog& dialog) override;
  std::optional<std::string> chooseFolder(const FolderDialog& dialog) override;
  bool isPlayerInstallation(const std::filesystem::path& path) const override;
  std::filesystem::path installedPlayer() const override { return options_.installedPlayer; }
  std::unique_ptr<PlayerControl> createPlayer(WindowHandle parent, uint32_t childId,
                                              const PlayerSource& source) override;
  // Changes the model's screen size and records every call.
  std::unique_ptr<DisplayModeControl> createDisplayModeControl() override;
  // The machine's own drives, unless a test gave others.
  std::optional<IdentifyBlock> identifyDrive(int index) const override;
  // Made when first asked for, with the options' media.
  MediaService& media() override;

  // What tests script and read.
  // The drives' identify blocks from now on, by index (nullopt: no drive).
  void identifyDrivesWith(std::vector<std::optional<IdentifyBlock>> drives) { drives_ = std::move(drives); }
  // The display-mode calls made, in order ("create", "cooperate 17",
  // "set 800x600x16", "restore", "release").
  const std::vector<std::string>& displayModeCalls() const { return displayModeCalls_; }
  // Virtual time: moves the clock; due timers fire when the loop next runs.
  // Real time ignores it.
  void advanceClock(uint32_t milliseconds);
  // Answers for the next message boxes, in order; then the style's first button.
  void answerMessageBoxes(std::initializer_list<int> answers);
  // Choices for the next popup menus, in order (0 dismisses); then dismissed.
  void chooseMenuItems(std::initializer_list<uint32_t> ids);
  const std::vector<RecordedMessageBox>& messageBoxes() const { return messageBoxes_; }
  void answerPropertySheets(std::vector<SheetAnswer> answers);
  const std::vector<RecordedSheet>& propertySheets() const { return propertySheets_; }
  // What a cursor or icon handle was loaded from; "" for none.
  std::string imageName(uint32_t handle) const;
  // What the window's icon was loaded from ("icon file PATH 16"); "" for none.
  std::string iconOf(WindowHandle window) const;
  // What the cursor shown now was loaded from ("cursor file PATH"); "" for none.
  std::string shownCursor() const;
  int cursorCount() const { return cursorCount_; }
  const std::vector<ShownMenu>& menusShown() const { return menusShown_; }
  const std::vector<TrayIcon>& trayIcons() const { return trayIcons_; }
  const std::vector<TrayBalloon>& trayBalloons() const { return trayBalloons_; }
  // The user's mouse on a shown tray icon: its callback message is posted
  // with the mouse message; false when the icon is not shown.
  bool clickTrayIcon(WindowHandle window, uint32_t id, uint32_t mouseMessage);
  const std::vector<std::string>& openedDocuments() const { return openedDocuments_; }
  const std::vector<ProgramLaunch>& programsRun() const { return programsRun_; }
  const std::vector<ShellRequest>& shellRequests() const { return shellRequests_; }
  void answerDialogs(std::vector<DialogAnswer> answers);
  const std::vector<RecordedDialog>& dialogs() const { return dialogs_; }
  // The images pushed to a layered window, the last one.
  std::optional<Bitmap> layeredImage(WindowHandle window) const;

  // Input, queued like a user's: mouse messages go to the capture window or
  // the enabled window under the point, key messages to the focus window.
  void mouseMove(Point screen);
  void mouseDown(Point screen, MouseButton button = MouseButton::kLeft);
  void mouseUp(Point screen, MouseButton button = MouseButton::kLeft);
  void click(Point screen, MouseButton button = MouseButton::kLeft);
  void doubleClick(Point screen, MouseButton button = MouseButton::kLeft);
  void keyDown(uint32_t virtualKey);
  void keyUp(uint32_t virtualKey);

  // The desktop as JSON: every window ever created, message boxes, tray
  // icons, the main window's system menu and the menus shown.
  nlohmann::json report(WindowHandle mainWindow) const;
  // The player created last while it lives; null before and after.
  PlayerDouble* player() const { return player_; }

 protected:
  // What a backend that shows this desktop on a real one builds on.
  // Closes the media devices, before the native windows they draw into go.
  void closeMedia() { media_.reset(); }
  // The widths of the non-client area that windows of these styles have.
  virtual headless::FrameInsets frameInsets(uint32_t style, uint32_t exStyle) const {
    return headless::frameInsets(style, exStyle);
  }
  virtual int menuBarHeight() const { return headless::kMenuBarHeight; }
  // A fading window's opacity from 0 to 1, where the backend can show it.
  virtual void setWindowOpacity(WindowHandle, double) {}
  // The frame the window takes when the user drags it from `from` towards
  // `proposed`, after the window's procedure had its say.
  Rect draggedFrame(WindowHandle window, const Rect& from, Rect proposed);
  // A menu's items as they are now, submenus included.
  std::vector<ShownMenuItem> snapshot(MenuHandle menu) const;
  // Tells the owner of each popup of the menu that it is about to show.
  void announcePopups(MenuHandle menu, WindowHandle owner);
  // After anything a real desktop would show of a window changed: its
  // frame, show state, title, styles, z-order, region or layered image, its
  // creation and its destruction (the state is then marked destroyed).
  virtual void windowChanged(const headless::WindowState&) {}
  // At the start of every loop turn and pump: takes in outside events.
  virtual void pollEvents() {}
  // Nothing is queued: waits for the next timer (due at that tick) or an
  // outside event. False when nothing can ever come.
  virtual bool waitForEvents(std::optional<uint64_t> nextTimerDue);
  // The live window's state; null for destroyed and unknown handles.
  const headless::WindowState* windowState(WindowHandle window) const { return findLive(window); }
  // Whether the model made the window, destroyed since or not.
  bool madeWindow(WindowHandle window) const { return find(window) != nullptr; }
  // Input that a real desktop hands to a native widget at once: the
  // messages pass the filter and reach their window as if queued and
  // dispatched. True when the filter swallowed the first (the widget must
  // not see the event).
  bool deliverMouse(Point screen, uint32_t message, WindowHandle target);
  bool deliverKey(uint32_t virtualKey, bool down);
  // The model's record of the held buttons, for input that reaches it
  // outside the queue.
  void noteButton(uint32_t virtualKey, bool down);
  // Shows a popup menu at a screen point and answers the id chosen, 0 when
  // dismissed; here the test's scripted choice.
  virtual uint32_t chooseMenuItem(const std::vector<ShownMenuItem>& items, Point screen);
  // The player's child window inside parent, as every backend makes it.
  WindowHandle createPlayerWindow(WindowHandle parent, uint32_t childId);
  // The report's "player" section: the player as it is, or as it was last
  // when it has been released.
  virtual nlohmann::json playerReport() const;
  uint64_t now() const;
  // The screen took another display mode.
  void setScreenSize(Size size) { options_.screen = size; }

 private:
  PlayerDouble* player_ = nullptr;
  nlohmann::json lastPlayerReport_;
  struct Timer {
    WindowHandle window = 0;
    uintptr_t id = 0;
    uint32_t interval = 0;
    uint64_t due = 0;
  };

  // windows.cpp
  headless::WindowState* find(WindowHandle window);
  const headless::WindowState* find(WindowHandle window) const;
  headless::WindowState* findLive(WindowHandle window);
  const headless::WindowState* findLive(WindowHandle window) const;
  Rect defaultFrame(const WindowCreation& creation);
  Point clientOrigin(const headless::WindowState& window) const;
  Rect screenFrame(const headless::WindowState& window) const;
  Rect clientArea(const headless::WindowState& window) const;
  std::vector<WindowHandle>& siblings(const headless::WindowState& window);
  void placeInZOrder(headless::WindowState& window, WindowHandle insertAfter);
  void setFrame(headless::WindowState& window, Rect frame, bool redraw, bool newState);
  void sendMove(const headless::WindowState& window);
  void announceClientSize(headless::WindowState& window, bool always);
  Rect maximizedFrame(const headless::WindowState& window) const;
  void minimize(headless::WindowState& window);
  void maximize(headless::WindowState& window);
  void restore(headless::WindowState& window);
  void sendDestroy(headless::WindowState& window);
  void finishDestroy(headless::WindowState& window);
  void forgetWindow(headless::WindowState& window);
  void systemCommand(WindowHandle window, uintptr_t command);
  WindowHandle hitTest(Point screen, bool forInput) const;
  WindowHandle hitTestChildren(const headless::WindowState& window, Point screen) const;
  bool containsScreenPoint(const headless::WindowState& window, Point screen) const;
  WindowHandle root(WindowHandle window) const;
  bool isWithin(WindowHandle window, WindowHandle ancestor) const;

  // input.cpp
  void activate(WindowHandle topLevel);
  void activate(WindowHandle topLevel, uintptr_t how);
  void activateNextAfter(const headless::WindowState& leaving);
  void announceApplicationActive(bool active);
  void changeFocus(WindowHandle window);
  void postMouse(Point screen, uint32_t message);
  uintptr_t mouseKeys() const;
  std::vector<Message> keyMessages(uint32_t virtualKey, bool wasDown, bool down) const;
  std::optional<Message> characterMessage(WindowHandle target, uint32_t virtualKey, bool alt, bool wasDown) const;
  Message message(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) const;

  // loop.cpp
  void queue(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
  enum class Next { kMessage, kQuit, kNothing };
  Next nextMessage(Message& message, bool takePosted = true);
  bool takePaint(Message& message);
  bool takeTimer(Message& message);
  bool dispatch(const Message& message);
  std::optional<uint64_t> nextTimerDue() const;
  // Idle calls since the last message; declined once the handler answered
  // false, until the next message.
  struct IdleState {
    int count = 0;
    bool declined = false;
  };
  enum class Turn { kWorked, kQuit, kStill };
  // One turn of a loop: a message dispatched, idle work done or a wait.
  Turn turn(IdleState& idle, Message& message);

  // menus.cpp
  MenuHandle newMenu(bool popup);
  void resetSystemMenu(MenuHandle menu);
  void refreshSystemMenu(const headless::WindowState& window);
  struct ItemPosition {
    const headless::MenuState* menu = nullptr;
    size_t index = 0;
  };
  ItemPosition locate(MenuHandle menu, uint32_t item, uint32_t flags) const;
  MenuItem* itemAt(MenuHandle menu, uint32_t item, uint32_t flags);
  bool isChoosable(MenuHandle menu, uint32_t id) const;
  WindowHandle systemMenuOwner(MenuHandle menu) const;
  headless::FrameInsets insetsOf(const headless::WindowState& window) const;

  // desktop_services.cpp
  TrayIcon* findTrayIcon(WindowHandle window, uint32_t id);
  // The handle of a cursor or icon, one per distinct name.
  CursorHandle image(const std::string& name);

  // report.cpp
  nlohmann::json windowReport(const headless::WindowState& window) const;
  nlohmann::json menuReport(const std::vector<ShownMenuItem>& items) const;

  HeadlessOptions options_;
  std::unique_ptr<MediaService> media_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  uint64_t virtualNow_ = 0;

  std::map<std::string, WindowClass> classes_;
  std::vector<std::unique_ptr<headless::WindowState>> windows_;  // in creation order
  std::vector<WindowHandle> zOrder_;                             // top-level, top first
  int cascadeIndex_ = 0;
  std::map<WindowHandle, Bitmap> layeredImages_;

  std::deque<Message> posted_;
  std::vector<Timer> timers_;
  uintptr_t nextThreadTimer_ = 1;
  std::optional<int> quit_;
  std::function<bool(int)> idleHandler_;
  std::function<bool(const Message&)> messageFilter_;

  WindowHandle capture_ = 0;
  WindowHandle focus_ = 0;
  WindowHandle active_ = 0;
  Point cursor_;
  std::set<uint32_t> keysDown_;
  int cursorCount_ = 0;
  CursorHandle currentCursor_ = 0;
  std::vector<std::string> loadedImages_;  // cursors and icons, by handle

  std::map<MenuHandle, headless::MenuState> menus_;
  MenuHandle nextMenu_ = 0x00020001;  // odd, unlike window handles
  std::deque<uint32_t> menuChoices_;
  std::vector<ShownMenu> menusShown_;

  std::deque<int> messageBoxAnswers_;
  std::vector<RecordedMessageBox> messageBoxes_;
  std::deque<SheetAnswer> sheetAnswers_;
  std::vector<RecordedSheet> propertySheets_;
  std::optional<bool> speakerMuted_;
  bool screenSaverInhibited_ = false;
  std::vector<TrayIcon> trayIcons_;
  std::vector<TrayBalloon> trayBalloons_;
  std::vector<std::string> openedDocuments_;
  std::vector<ProgramLaunch> programsRun_;
  std::vector<ShellRequest> shellRequests_;
  std::deque<DialogAnswer> dialogAnswers_;
  std::vector<RecordedDialog> dialogs_;
  std::optional<std::vector<std::optional<IdentifyBlock>>> drives_;
  std::vector<std::string> displayModeCalls_;
};

}  // namespace plumet::platform
