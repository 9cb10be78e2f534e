/*
 * Turns the packed application into a running main window and takes it down again. start() opens
 * the trace, then either runs an installer call's script in a fresh engine and stops, or runs
 * startUp(). startUp() reads the identity and data keys, creates the run folder and the owner and
 * main windows, runs "Initialize", applies the settings and loads the main movie. run() pumps the
 * platform loop only when start() succeeded, and finish() then runs exitSteps() unless the run was
 * an installer call. Script events reach the dispatcher only when it has an engine, and settings
 * changes arrive as one SettingsEffect at a time.
 */
#include "projector/projector.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "base/text.h"
#include "package/identity.h"
#include "package/settings_cache.h"
#include "projector/main_frame.h"
#include "script/library/library.h"
#include "ui/config_sheet.h"

namespace plumet::projector {

namespace {

using namespace platform;

// The owner window is a zero-size window that owns the main frame and receives the exit-after
// timer.
constexpr std::string_view kOwnerClass = "PlumetOwner";
constexpr uint32_t kTrayIconId = 128;
// The timer id set on the owner window; the owner's window procedure matches it against wParam.
constexpr uintptr_t kExitAfterTimer = 1;
// Every icon this file loads is requested at this size.
constexpr int kSmallIcon = 16;

// The configuration sheet lets the user choose a help file on disk, named
// by its full path, where the project names an entry of its archive.
bool isChosenFile(const std::string& path) {
  // With an error_code, is_regular_file reports failure instead of throwing; a relative or missing
  // path falls back to an archive lookup in applyWindowOptions.
  std::error_code error;
  return std::filesystem::path(path).is_absolute() && std::filesystem::is_regular_file(path, error);
}

}  // namespace

// Members initialise in declaration order and dispatcher_ comes before externalInterface_, so
// *dispatcher_ is valid here; the player is looked up lazily because mainFrame_ exists only after
// createWindows and is reset in exitSteps.
Projector::Projector(Platform& platform, package::ApplicationPackage& package, ProjectorOptions options)
    : platform_(platform),
      package_(package),
      options_(std::move(options)),
      tray_(platform, kTrayIconId, frame_message::kTrayCallback),
      dispatcher_(std::make_unique<FscommandDispatcher>(*this)),
      externalInterface_(std::make_unique<ExternalInterface>(*dispatcher_, [this]() -> platform::PlayerControl* {
        return mainFrame_ ? mainFrame_->player().control() : nullptr;
      })) {}

// Defined here because the unique_ptr to MainFrame needs the complete type, which only this file
// includes.
Projector::~Projector() = default;

int Projector::run() {
  // finish() runs even when start() fails, so the trace is closed and exitStatus_ is returned
  // either way.
  if (start()) platform_.run();
  return finish();
}

// Only the first argument is checked, ignoring case, so "/afterinstall" also counts.
bool Projector::isInstallerCall() const {
  return !options_.arguments.empty() && (text::equalsIgnoringCase(options_.arguments[0], "/AfterInstall") ||
                                         text::equalsIgnoringCase(options_.arguments[0], "/BeforeUninst"));
}

// An installer call runs its script in an engine of its own and ends: no
// window, no run folder, no exit steps.
bool Projector::start() {
  if (!openTrace()) return false;
  if (isInstallerCall()) {
    installerCall_ = true;
    // substr(1) drops the slash, so "/AfterInstall" runs the script "AfterInstall"; returning
    // false skips the loop, and installerCall_ makes finish() skip exitSteps.
    dispatcher_->runInFreshEngine(options_.arguments[0].substr(1));
    return false;
  }
  return startUp();
}

int Projector::finish() {
  if (!installerCall_) exitSteps();
  trace_.close();
  return exitStatus_;
}

bool Projector::openTrace() {
  // Without a trace path, start-up goes on with the trace closed.
  if (!options_.tracePath) return true;
  if (*options_.tracePath == "-") {
    trace_.openStandardOutput();
    return true;
  }
  // fail() returns false, so a failed open shows a message, sets exit status 1 and stops start-up.
  return trace_.open(*options_.tracePath) || fail("Cannot open the trace file " + *options_.tracePath);
}

bool Projector::fail(const std::string& message) {
  platform_.messageBox(message, title(), kMbIconError);
  exitStatus_ = kExitFailure;
  return false;
}

// Before the main window has its title, the projector's file name.
std::string Projector::title() const {
  std::string text;
  // When there is no main window or its text is empty, the executable's file name is used.
  if (mainFrame_ && platform_.isWindow(mainFrame_->window())) text = platform_.windowText(mainFrame_->window());
  return text.empty() ? package_.executable().filename().string() : text;
}

// ---- start-up

bool Projector::startUp() {
  if (!loadIdentityAndRecords() || !createWindows()) return false;
  const bool initialized = dispatcher_->runStartupScript("Initialize");
  // The player message is shown only when "Initialize" succeeded; a failed script alone makes
  // start-up return false without a message.
  if (!mainFrame_->playerCreated()) {
    return initialized ? fail("Failed to load the Adobe Flash Player!") : false;
  }
  if (!initialized) return false;
  // These settings are applied before the main movie loads.
  applySpeakerMute();
  mainFrame_->rebuildContextMenu();
  applyInteractionFlags();
  if (settings_.behaviourFlags & package::kBehaviourShowInTray) showTrayIcon();
  if (!loadMainMovie()) return false;
  finishStartUp();
  return true;
}

bool Projector::loadIdentityAndRecords() {
  const std::string name = package_.executable().filename().string();
  // A missing ID resource, an unreadable identity or bad data keys all give the same message;
  // loadDataKeys runs only when the identity was read.
  const auto resource = package_.readPackedResourceRaw("ID", package::kResourceTypePlumet);
  const auto identity = resource ? package::readIdentity(*resource, name) : std::nullopt;
  if (!identity || !loadDataKeys()) return fail("Invalid application data");
  // createRunFolder reports failure by throwing, and the exception text becomes the message.
  try {
    package_.createRunFolder();
  } catch (const package::CBaseException& error) {
    return fail(error.what());
  }
  // With no profile path, profileStore() answers nullptr and the records are loaded without a
  // store.
  if (const auto path = ProfileStore::pathFor(identity->registryKey, identity->profileName))
    profileStore_.emplace(*path);
  // The data and cache folders come from the identity's key and profile name; either is an empty
  // path when the platform has none.
  for (const auto& [folder, kind] : {std::pair{&playerStorage_.data, platform::UserFolder::kData},
                                     std::pair{&playerStorage_.cache, platform::UserFolder::kCache}}) {
    *folder =
        platform::applicationPath(kind, identity->registryKey, identity->profileName).value_or(std::filesystem::path());
  }
  package::ProjectRecords records = package::loadProjectRecords(package_, profileStore_ ? &*profileStore_ : nullptr);
  settings_ = std::move(records.settings);
  movie_ = std::move(records.movie);
  return true;
}

// A projector packed without data keys uses the defaults.
bool Projector::loadDataKeys() {
  const auto resource = package_.readPackedResourceRaw("DK", package::kResourceTypePlumet);
  // Without a DK resource the default keys stay and start-up goes on; a DK resource that cannot be
  // read fails start-up.
  if (!resource) return true;
  const auto keys = package::readDataKeys(*resource);
  if (keys) dataKeys_ = *keys;
  return keys.has_value();
}

bool Projector::createWindows() {
  // loadIconFile answers 0 on failure, so an empty or unreadable icon file falls back to the
  // application icon.
  icon_ = movie_.iconFile.empty() ? 0 : platform_.loadIconFile(movie_.iconFile, kSmallIcon);
  if (!icon_) icon_ = platform_.loadIcon(kIconApplication, kSmallIcon);
  platform_.registerWindowClass({std::string(kOwnerClass), nullptr, icon_, 0});
  WindowCreation owner;
  owner.className = kOwnerClass;
  owner.x = owner.y = owner.width = owner.height = 0;
  ownerWindow_ = platform_.createWindow(owner);
  mainFrame_ = std::make_unique<MainFrame>(*this);
  // A missing owner window or a failed frame creation sets exit status 1 without a message box.
  if (!ownerWindow_ || !mainFrame_->create(ownerWindow_, icon_)) {
    exitStatus_ = kExitFailure;
    return false;
  }
  // The tray's callback messages go to the main frame's window.
  tray_.setWindow(mainFrame_->window());
  // The package can read the title only while the main window exists; after that it gets nullopt.
  package_.setMainWindowTitle([this]() -> std::optional<std::string> {
    if (!mainFrame_ || !platform_.isWindow(mainFrame_->window())) return std::nullopt;
    return platform_.windowText(mainFrame_->window());
  });
  return true;
}

bool Projector::loadMainMovie() {
  const std::string& mainMovie = movie_.mainMovie;
  // Without a main movie the window is shown without sizing or a shape.
  if (mainMovie.empty()) {
    mainFrame_->applyAppearance();
    platform_.showWindow(mainFrame_->window(), sw::kShowNormal);
    return true;
  }
  // A non-empty answer from onGetMovie takes precedence; an empty one falls back to the archive
  // entry.
  std::string path = movieFromScripts().value_or("");
  if (path.empty()) path = package_.getAdditionalFile("", mainMovie);
  if (path.empty()) return fail("The main movie \"" + mainMovie + "\" is missing from the application");
  if (!mainFrame_->player().loadMovie(path)) return fail("The player cannot load the main movie \"" + mainMovie + "\"");
  // movieSize() is nullopt when the movie's header was unreadable, so the file is rejected as not
  // a movie.
  if (!mainFrame_->player().movieSize()) return fail("The main movie \"" + mainMovie + "\" is not a movie");
  mainFrame_->applyAppearance();
  mainFrame_->applySizeAndPosition();
  // Mask shapes are applied here so that a damaged mask stops start-up; other shapes wait for
  // finishStartUp.
  if (settings_.windowShape == package::kWsMask && mainFrame_->applyShape() == ShapeResult::DamagedMask) {
    return fail("The window mask \"" + settings_.maskName + "\" is damaged");
  }
  return true;
}

// Application.onGetMovie, in the engine the start-up scripts ran in.
std::optional<std::string> Projector::movieFromScripts() {
  if (dispatcher_->engine() == nullptr) return std::nullopt;
  std::optional<std::string> movie;
  // movie stays nullopt when run() never calls the callback.
  dispatcher_->run("onGetMovie", [&movie](script::Engine& engine) {
    movie = hostobjects::movieFromScript(engine);
    return true;
  });
  return movie;
}

void Projector::movieLoaded(const std::string& path) {
  if (dispatcher_->engine() == nullptr) return;
  dispatcher_->run("onMovieLoaded", [&path](script::Engine& engine) {
    hostobjects::announceMovieLoaded(engine, path);
    return true;
  });
}

void Projector::contextMenuShowing() {
  if (dispatcher_->engine() == nullptr) return;
  dispatcher_->run("onContextMenu", [](script::Engine& engine) {
    hostobjects::announceContextMenu(engine);
    return true;
  });
}

void Projector::finishStartUp() {
  // The aspect ratio is recorded before the behaviour flags, window options and shape are applied.
  mainFrame_->recordAspectRatio();
  mainFrame_->applyBehaviourFlags(false);
  applyWindowOptions();
  if (settings_.windowShape != package::kWsMask) mainFrame_->applyShape();
  platform_.updateWindow(mainFrame_->window());
  // Scripts queued by "Ember_AsynRun" run one per idle cycle.
  platform_.setIdleHandler([this](int) { return dispatcher_->onIdle(); });
  scheduleExitAfter();
}

// The exit option closes the main window as its close button would.
void Projector::scheduleExitAfter() {
  if (!options_.exitAfterSeconds) return;
  // For example, 2.5 seconds gives 2500 ms; negative values become 0, and the upper bound keeps
  // the uint32_t cast in range.
  const double milliseconds = std::clamp(*options_.exitAfterSeconds * 1000.0, 0.0, 2147483647.0);
  // The owner's procedure is replaced; every message except this timer goes to the default
  // procedure.
  platform_.setWindowProcedure(
      ownerWindow_, [this](WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) -> intptr_t {
        if (message == wm::kTimer && wParam == kExitAfterTimer) {
          // The timer is killed first so it fires only once.
          platform_.killTimer(window, kExitAfterTimer);
          if (mainFrame_ && platform_.isWindow(mainFrame_->window()))
            platform_.postMessage(mainFrame_->window(), wm::kClose);
          return 0;
        }
        return platform_.defaultWindowProcedure(window, message, wParam, lParam);
      });
  platform_.setTimer(ownerWindow_, kExitAfterTimer, static_cast<uint32_t>(std::lround(milliseconds)));
}

// ---- settings applied to the desktop

void Projector::applyInteractionFlags() {
  const bool hide = (settings_.systemFlags & package::kSystemHideCursor) != 0;
  setCursorHidden(hide);
  // Windows asks the active window before it starts the screen saver (the
  // main frame refuses then); a Linux desktop is told beforehand.
  platform_.setScreenSaverInhibited((settings_.systemFlags & package::kSystemNoScreenSaver) != 0);
}

// The display counter is shared with everything else in the process: drive
// it until the cursor is in the wanted state.
void Projector::setCursorHidden(bool hide) {
  // cursorHidden_ records only what this code set, so a repeated call changes nothing.
  if (hide == cursorHidden_) return;
  // showCursor answers the display counter. Hiding calls it until the counter is below 0, showing
  // calls it until the counter is at least 0; for example, hiding from 0 takes one call (giving
  // -1), and hiding from 2 takes three.
  while ((platform_.showCursor(!hide) >= 0) == hide) {
  }
  cursorHidden_ = hide;
}

void Projector::applyWindowOptions() {
  // Cleared first so that switching the option off drops the old path.
  helpFile_.clear();
  if ((settings_.optionFlags & package::kOptionHelpFile) && !settings_.helpFile.empty()) {
    // An absolute, existing file chosen in the sheet is used as it is; any other name is resolved
    // as an archive entry.
    helpFile_ =
        isChosenFile(settings_.helpFile) ? settings_.helpFile : package_.getAdditionalFile("", settings_.helpFile);
  }
  // The main frame gets all the option flags as lParam and takes the background from them.
  platform_.sendMessage(mainFrame_->window(), frame_message::kBackground, 0,
                        static_cast<intptr_t>(settings_.optionFlags));
}

void Projector::applySpeakerMute() {
  // With the option off, the mute found at start is restored, but only if start-up changed it.
  if (!(settings_.optionFlags & package::kOptionMuteSpeakers)) {
    if (mutedBefore_) platform_.setSpeakerMuted(*mutedBefore_);
    mutedBefore_.reset();
    return;
  }
  // Muted by this code already: nothing more to do.
  if (mutedBefore_) return;
  const std::optional<bool> muted = platform_.speakerMuted();
  // When the mute state cannot be read or the speakers are already muted, nothing changes and
  // nothing is restored later.
  if (!muted || *muted) return;
  // false is recorded as the state to restore, and only after muting succeeded.
  if (platform_.setSpeakerMuted(true)) mutedBefore_ = false;
}

void Projector::configure() {
  const ui::ConfigSources sources{package_.maskNames(), package_.runFolder()};
  // A cancelled sheet leaves every setting as it was.
  if (!ui::configure(platform_, mainWindow(), settings_, sources, profileStore())) return;
  reapplySettings();
}

// As start-up applies them, the window shown again by its behaviour flags.
void Projector::reapplySettings() {
  if (!mainWindow()) return;
  // The same steps as start-up; the last one adds or removes the tray icon to match the flags.
  mainFrame_->applyAppearance();
  mainFrame_->applySizeAndPosition();
  mainFrame_->applyShape();
  applyInteractionFlags();
  mainFrame_->applyBehaviourFlags(true);
  mainFrame_->rebuildContextMenu();
  applyWindowOptions();
  applySpeakerMute();
  mainFrame_->recordAspectRatio();
  applySettings(hostobjects::SettingsEffect::kTrayIcon);
}

void Projector::showTrayIcon() {
  tray_.setIcon((settings_.behaviourFlags & package::kBehaviourAppIconInTray)
                    ? icon_
                    : platform_.loadIcon(kIconAlternative, kSmallIcon));
  // The window has no title yet when start-up adds the icon.
  tray_.setTip(settings_.caption);
  tray_.add();
}

std::optional<std::vector<uint8_t>> Projector::menuResource(std::string_view name) {
  return package_.openPackedResource(name, package::kResourceTypeMenus);
}

uintptr_t Projector::addAccelerators(std::vector<hostobjects::Accelerator> table) {
  // Ids start at 1 and only grow, so 0 is never returned and a removed id is never reused.
  accelerators_.emplace(++lastAccelerators_, std::move(table));
  return lastAccelerators_;
}

void Projector::removeAccelerators(uintptr_t id) {
  accelerators_.erase(id);
}

std::optional<uint32_t> Projector::acceleratorCommand(uint32_t virtualKey, uint16_t modifiers) const {
  // The map visits ids in ascending order, so on duplicate keys the table added first wins, and
  // within a table the first entry wins.
  for (const auto& [id, table] : accelerators_) {
    for (const hostobjects::Accelerator& accelerator : table) {
      if (accelerator.virtualKey == virtualKey && accelerator.modifiers == modifiers) return accelerator.command;
    }
  }
  return std::nullopt;
}

bool Projector::menuCommand(uint32_t command) {
  // Unknown commands answer false for the caller to handle; known ones answer true even when no
  // engine runs.
  if (!menuCommands_.contains(command)) return false;
  if (dispatcher_->engine() != nullptr) {
    dispatcher_->run("Menu", [this, command](script::Engine& engine) {
      hostobjects::announceMenuCommand(engine, menuCommands_, command);
      return true;
    });
  }
  return true;
}

void Projector::menuPopup(platform::MenuHandle menu) {
  if (dispatcher_->engine() == nullptr) return;
  dispatcher_->run("Menu", [this, menu](script::Engine& engine) {
    hostobjects::announceMenuPopup(engine, platform_, menuCommands_, menu);
    return true;
  });
}

void Projector::trayMouse(uint32_t mouseMessage) {
  if (dispatcher_->engine() == nullptr) return;
  dispatcher_->run("SysTray", [mouseMessage](script::Engine& engine) {
    hostobjects::announceTrayMouse(engine, mouseMessage);
    return true;
  });
}

// Help files (.chm or .hlp) open in the desktop's default viewer.
void Projector::openHelp() {
  // Both the option and a resolved path are required.
  if (!(settings_.optionFlags & package::kOptionHelpFile) || helpFile_.empty()) return;
  platform_.openDocument(helpFile_);
}

void Projector::notifyTeardown() {
  // This runs only once, from the frame's teardown or from exitSteps; the callback receives 0 when
  // there is no frame.
  if (teardownNotified_) return;
  teardownNotified_ = true;
  if (options_.beforeTeardown) options_.beforeTeardown(mainFrame_ ? mainFrame_->window() : 0);
}

// ---- exit

void Projector::exitSteps() {
  // Notifying first lets the callback see the desktop as it ran. The idle handler is cleared so
  // queued scripts stop, and the cursor, screen saver and mute are restored before the window
  // closes.
  notifyTeardown();
  platform_.setIdleHandler(nullptr);
  setCursorHidden(false);
  platform_.setScreenSaverInhibited(false);
  if (mutedBefore_) platform_.setSpeakerMuted(*mutedBefore_);
  mutedBefore_.reset();
  if (mainFrame_ && platform_.isWindow(mainFrame_->window())) {
    // Start-up failed after the window existed: close it the normal way.
    mainFrame_->requestClose();
  }
  // Resetting the frame before "Ember_Quit" means quitting scripts see no main window and no
  // player.
  mainFrame_.reset();
  dispatcher_->dispatch("Ember_Quit", "");
  trace_.close();
  // The run folder is removed only after the trace is closed and the quit scripts have run.
  package_.removeRunFolder();
  // The owner window is destroyed last and its handle is zeroed so it is never destroyed twice.
  if (ownerWindow_ && platform_.isWindow(ownerWindow_)) platform_.destroyWindow(ownerWindow_);
  ownerWindow_ = 0;
}

// ---- what the dispatcher asks of the projector

void Projector::quit() {
  if (mainFrame_) mainFrame_->requestClose();
}

void Projector::setFullScreen(std::optional<bool> on) {
  if (mainFrame_) mainFrame_->setFullScreen(on);
}

std::optional<std::vector<uint8_t>> Projector::compiledScript(std::string_view name) {
  // An unknown name answers nullopt without opening anything.
  const package::ResourceEntry* entry = package_.resources().find(package::kResourceTypeEmber, name);
  if (!entry) return std::nullopt;
  return package_.openPackedResource(name, package::kResourceTypeEmber);
}

std::string Projector::additionalFile(std::string_view entry) {
  return package_.getAdditionalFile("", entry);
}

std::filesystem::path Projector::executable() const {
  return package_.executable();
}

void Projector::prepareEngine(script::EngineOptions& options) {
  // Every engine traces into trace_ and gets the host objects bound to this projector.
  options.traceSink = [this](std::string_view line) { trace_.write(line); };
  options.registerHostObjects = [this](script::Engine& engine) { hostobjects::registerHostObjects(engine, *this); };
}

void Projector::addMovieFunction(script::Engine& engine, std::string_view name) {
  externalInterface_->addForwarder(engine, name);
}

std::vector<std::string> Projector::movieNames() const {
  std::vector<std::string> names;
  // Only entries of the movie kind are listed.
  for (const package::MovieListEntry& entry : movie_.movies) {
    if (entry.kind == package::kMovieListMovie) names.push_back(entry.name);
  }
  return names;
}

void Projector::runScript(std::string_view name) {
  dispatcher_->dispatch("Ember_Run", name);
}

bool Projector::processMessages() {
  // A pending break makes this call answer false once and clears the flag.
  const bool emptied = platform_.pumpMessages();
  if (!breakRequested_) return emptied;
  breakRequested_ = false;
  return false;
}

void Projector::applySettings(hostobjects::SettingsEffect effect) {
  using hostobjects::SettingsEffect;
  // Without a live main window every effect is ignored.
  if (!mainFrame_ || !platform_.isWindow(mainFrame_->window())) return;
  const WindowHandle window = mainFrame_->window();
  switch (effect) {
    case SettingsEffect::kNone:
      return;
    case SettingsEffect::kShape:
      mainFrame_->applyShape();
      return;
    case SettingsEffect::kShapeLater:
      // Posted, so the shape is applied when the frame handles the message, after the current
      // work.
      platform_.postMessage(window, frame_message::kReapplyShape);
      return;
    case SettingsEffect::kStyle:
      mainFrame_->applyAppearance();
      // The appearance is applied and the window shown again so the new style becomes visible.
      platform_.showWindow(window, sw::kShow);
      return;
    case SettingsEffect::kScaleMode:
      // The scale mode goes to the frame as lParam.
      platform_.sendMessage(window, frame_message::kScaleMode, 0, static_cast<intptr_t>(settings_.scaleMode));
      return;
    case SettingsEffect::kTitle:
      platform_.setWindowText(window, settings_.caption);
      return;
    case SettingsEffect::kSizeAndPosition:
      // Without a movie the size waits for the next one.
      if (!mainFrame_->player().movieSize()) return;
      mainFrame_->applySizeAndPosition();
      mainFrame_->applyShape();
      return;
    case SettingsEffect::kInteractionFlags:
      applyInteractionFlags();
      return;
    case SettingsEffect::kContextMenu:
      mainFrame_->rebuildContextMenu();
      return;
    case SettingsEffect::kWindowStateFlags:
      mainFrame_->applyBehaviourFlags(false);
      return;
    case SettingsEffect::kTrayIcon:
      if (settings_.behaviourFlags & package::kBehaviourShowInTray) {
        showTrayIcon();
      } else {
        tray_.remove();
      }
      return;
  }
}

void Projector::showAbout() {
  // The about command is posted to the frame as a system command, and only while the window
  // exists.
  if (const WindowHandle window = mainWindow()) platform_.postMessage(window, wm::kSysCommand, frame_command::kAbout);
}

platform::WindowHandle Projector::mainWindow() const {
  // 0 both when there is no frame and when its window is already destroyed.
  return mainFrame_ && platform_.isWindow(mainFrame_->window()) ? mainFrame_->window() : 0;
}

platform::WindowHandle Projector::playerWindow() const {
  const platform::PlayerControl* player = mainFrame_ ? mainFrame_->player().control() : nullptr;
  return player != nullptr ? player->window() : 0;
}

platform::PlayerControl* Projector::player() {
  return mainFrame_ ? mainFrame_->player().control() : nullptr;
}

std::optional<platform::Size> Projector::movieSize() const {
  return mainFrame_ ? mainFrame_->player().movieSize() : std::nullopt;
}

// Shown at the next painting.
void Projector::setSprite(const std::string& path, const std::string& frameLabel) {
  if (!mainFrame_) return;
  mainFrame_->player().setBoundsTarget(path, frameLabel);
  // Invalidating the window makes the next painting read the new target.
  if (const WindowHandle main = mainWindow()) platform_.invalidate(main);
}

void Projector::setDragRegion(std::optional<platform::Region> region) {
  if (mainFrame_) mainFrame_->setDragRegion(std::move(region));
}

bool Projector::traceToFile(const std::optional<std::filesystem::path>& path) {
  // nullopt closes the trace and succeeds; a path answers whether it could be opened.
  if (!path) {
    trace_.close();
    return true;
  }
  return trace_.open(*path);
}

// Shown at once when the mouse is over the player: the player asks again,
// as it does when the mouse moves.
void Projector::setCustomCursor(platform::CursorHandle cursor) {
  customCursor_ = cursor;
  const WindowHandle player = playerWindow();
  // The cursor message is sent only when the pointer is over the player; its lParam copies the
  // mouse-move request the player sends on its own.
  if (player == 0 || platform_.windowFromPoint(platform_.cursorPos()) != player) return;
  platform_.sendMessage(player, wm::kSetCursor, player,
                        platform::makeLParam(platform::kHitClient, static_cast<int>(wm::kMouseMove)));
}

bool Projector::setWindowIcon(const std::string& path) {
  const IconHandle icon = platform_.loadIconFile(path, kSmallIcon);
  if (icon == 0) return false;
  icon_ = icon;
  if (const WindowHandle main = mainWindow()) platform_.setClassIcon(main, icon);
  return true;
}

uintptr_t Projector::startInterval(uint32_t milliseconds) {
  // No window and id 0 let the platform choose the id; the returned id identifies the interval.
  return platform_.setTimer(0, 0, milliseconds);
}

void Projector::stopInterval(uintptr_t id) {
  platform_.killTimer(0, id);
}

void Projector::intervalElapsed(uintptr_t id) {
  if (dispatcher_->engine() == nullptr) return;
  // The callback returns fireInterval's answer instead of always true.
  dispatcher_->run("setInterval", [id](script::Engine& engine) { return hostobjects::fireInterval(engine, id); });
}

std::vector<std::string> Projector::commandLine() const {
  // The executable comes first, then the application's own arguments.
  std::vector<std::string> items{executable().string()};
  items.insert(items.end(), options_.arguments.begin(), options_.arguments.end());
  return items;
}

void Projector::reportFailure(std::string_view line) {
  // Failures go to the trace when it is open, otherwise to stderr with an explicit length, because
  // a string_view need not end in a null.
  if (trace_.isOpen()) return trace_.write(line);
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

}  // namespace plumet::projector
