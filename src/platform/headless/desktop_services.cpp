// Message boxes, the speaker mute, tray icons, documents, cursors and icons,
// and the player installation of the headless desktop.
#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>

#include "platform/headless/headless_platform.h"
#include "platform/headless/player_double.h"

namespace plumet::platform {

namespace {

// The first button of each button set, answered when no answer is queued.
constexpr int kFirstButton[] = {kIdOk, kIdOk, kIdAbort, kIdYes, kIdYes, kIdRetry};

// Image handles are kFirstImage plus the name's index in loadedImages_, which lets imageName map a
// handle back to its name.
constexpr CursorHandle kFirstImage = 0x00040000;
// Only these standard ids load; loadCursor answers 0 for any other.
constexpr int kStandardCursors[] = {32512, 32513, 32514, 32515, 32516, 32640, 32641, 32642,
                                    32643, 32644, 32645, 32646, 32648, 32649, 32650, 32651};
constexpr std::string_view kPlayerClass = "PlumetPlayer";

// True only when the file's first signature.size() bytes equal the signature. A missing or shorter
// file reads fewer bytes and answers false. head holds 8 bytes, the longest signature passed in.
bool startsWith(const std::string& path, std::span<const uint8_t> signature) {
  std::ifstream file(path, std::ios::binary);
  std::array<char, 8> head{};
  file.read(head.data(), static_cast<std::streamsize>(signature.size()));
  return file.gcount() == static_cast<std::streamsize>(signature.size()) &&
         std::equal(signature.begin(), signature.end(), head.begin(),
                    [](uint8_t expected, char byte) { return expected == static_cast<uint8_t>(byte); });
}

// The error_code overload makes a missing or unreadable path answer false instead of throwing.
bool isRegularFile(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

}  // namespace

int HeadlessPlatform::messageBox(std::string_view text, std::string_view caption, unsigned style) {
  // Every box is recorded, including in quiet mode and including those answered from the queue.
  messageBoxes_.push_back({std::string(text), std::string(caption), style});
  if (!options_.quiet) {
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(caption.size()), caption.data(),
                 static_cast<int>(text.size()), text.data());
  }
  // Queued answers are used first, in order, whatever the style asks for.
  if (!messageBoxAnswers_.empty()) {
    const int answer = messageBoxAnswers_.front();
    messageBoxAnswers_.pop_front();
    return answer;
  }
  // The low four bits choose the button set. For example, style 4 answers kFirstButton[4], kIdYes,
  // and sets past the table fall back to kIdOk.
  const unsigned buttons = style & 0xF;
  return buttons < std::size(kFirstButton) ? kFirstButton[buttons] : kIdOk;
}

void HeadlessPlatform::answerMessageBoxes(std::initializer_list<int> answers) {
  messageBoxAnswers_.insert(messageBoxAnswers_.end(), answers.begin(), answers.end());
}

std::optional<bool> HeadlessPlatform::speakerMuted() const {
  return speakerMuted_;
}

bool HeadlessPlatform::setSpeakerMuted(bool muted) {
  // Without a mixer, speakerMuted_ stays nullopt, so the mute cannot be set and the call fails.
  if (!speakerMuted_) return false;
  speakerMuted_ = muted;
  return true;
}

bool HeadlessPlatform::setScreenSaverInhibited(bool inhibited) {
  screenSaverInhibited_ = inhibited;
  return true;
}

// An icon is identified by its window and id together. The pointer points into trayIcons_ and is
// invalidated when that vector grows or shrinks.
TrayIcon* HeadlessPlatform::findTrayIcon(WindowHandle window, uint32_t id) {
  const auto found = std::find_if(trayIcons_.begin(), trayIcons_.end(),
                                  [&](const TrayIcon& t) { return t.window == window && t.id == id; });
  return found == trayIcons_.end() ? nullptr : &*found;
}

bool HeadlessPlatform::addTrayIcon(const TrayIcon& icon) {
  // A dead window or a window/id pair that is already shown is refused, so each pair is held at
  // most once.
  if (!isWindow(icon.window) || findTrayIcon(icon.window, icon.id)) return false;
  trayIcons_.push_back(icon);
  return true;
}

bool HeadlessPlatform::modifyTrayIcon(const TrayIcon& icon) {
  TrayIcon* shown = findTrayIcon(icon.window, icon.id);
  if (!shown) return false;
  *shown = icon;
  return true;
}

bool HeadlessPlatform::showTrayBalloon(WindowHandle window, uint32_t id, const TrayBalloon& balloon) {
  // Balloons are recorded only for icons that are shown.
  if (!findTrayIcon(window, id)) return false;
  trayBalloons_.push_back(balloon);
  return true;
}

bool HeadlessPlatform::clickTrayIcon(WindowHandle window, uint32_t id, uint32_t mouseMessage) {
  const TrayIcon* shown = findTrayIcon(window, id);
  // Posts the icon's callback message with the id as wParam and the mouse message as lParam. The
  // call is false for an unknown icon or a failed post.
  return shown && postMessage(window, shown->callbackMessage, id, mouseMessage);
}

bool HeadlessPlatform::removeTrayIcon(WindowHandle window, uint32_t id) {
  // True when an icon with that window and id was removed.
  return std::erase_if(trayIcons_, [&](const TrayIcon& t) { return t.window == window && t.id == id; }) > 0;
}

// Recorded, never launched: nothing leaves the headless desktop.
bool HeadlessPlatform::openDocument(const std::string& path) {
  std::error_code error;
  // Only existing paths are recorded.
  if (!std::filesystem::exists(path, error)) return false;
  openedDocuments_.push_back(path);
  return true;
}

bool HeadlessPlatform::isPlayerInstallation(const std::filesystem::path& path) const {
  std::error_code error;
  // Here any existing path counts as an installation; the empty path never does.
  return !path.empty() && std::filesystem::exists(path, error);
}

std::unique_ptr<PlayerControl> HeadlessPlatform::createPlayer(WindowHandle parent, uint32_t childId,
                                                              const PlayerSource& source) {
  if (!options_.playerAvailable) return nullptr;
  // The window is made first, so a failed window means no player is created.
  const WindowHandle window = createPlayerWindow(parent, childId);
  if (!window) return nullptr;
  auto player = std::make_unique<PlayerDouble>(window, source);
  // player_ does not own the player. onDestroy clears it only when the released player is still
  // the one recorded, so a newer player stays current.
  player_ = player.get();
  // The report shows the player as it was last, also after its release.
  player->onDestroy = [this](const PlayerDouble& released) {
    lastPlayerReport_ = released.report();
    if (player_ == &released) player_ = nullptr;
  };
  return player;
}

WindowHandle HeadlessPlatform::createPlayerWindow(WindowHandle parent, uint32_t childId) {
  if (!isWindow(parent)) return 0;
  // The class is registered on first use only.
  if (!classes_.contains(std::string(kPlayerClass))) registerWindowClass({std::string(kPlayerClass), nullptr, 0, 0});
  // The child fills the parent's client area starting at 0,0.
  const Rect client = clientRect(parent);
  WindowCreation creation;
  creation.className = kPlayerClass;
  creation.style = ws::kChild | ws::kVisible;
  creation.x = creation.y = 0;
  creation.width = client.width();
  creation.height = client.height();
  creation.parent = parent;
  creation.childId = childId;
  return createWindow(creation);
}

// One handle per distinct name, found by linear search. The first name gets kFirstImage and a
// second distinct name gets kFirstImage + 1. Asking for the first name again gives kFirstImage
// again.
CursorHandle HeadlessPlatform::image(const std::string& name) {
  const auto found = std::find(loadedImages_.begin(), loadedImages_.end(), name);
  if (found != loadedImages_.end()) return kFirstImage + static_cast<CursorHandle>(found - loadedImages_.begin());
  loadedImages_.push_back(name);
  return kFirstImage + static_cast<CursorHandle>(loadedImages_.size() - 1);
}

CursorHandle HeadlessPlatform::loadCursor(int standardId) {
  if (std::find(std::begin(kStandardCursors), std::end(kStandardCursors), standardId) == std::end(kStandardCursors)) {
    return 0;
  }
  // The kind prefix in the name keeps a cursor and an icon with the same number from sharing a
  // handle.
  return image("cursor " + std::to_string(standardId));
}

CursorHandle HeadlessPlatform::loadCursorFile(const std::string& path) {
  // Only regular files load; a directory or a missing path answers 0.
  return isRegularFile(path) ? image("cursor file " + path) : 0;
}

IconHandle HeadlessPlatform::loadIconFile(const std::string& path, int size) {
  static constexpr uint8_t kIco[] = {0x00, 0x00, 0x01, 0x00};
  static constexpr uint8_t kPng[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  // Only files that begin with one of the two signatures load. The size is part of the name, so
  // one file loaded at two sizes gets two handles.
  if (!startsWith(path, kIco) && !startsWith(path, kPng)) return 0;
  return image("icon file " + path + " " + std::to_string(size));
}

bool HeadlessPlatform::setClassIcon(WindowHandle window, IconHandle icon) {
  const headless::WindowState* target = findLive(window);
  if (!target) return false;
  const std::string className = target->className;
  // The class keeps the icon for its later windows. Each live window of that class takes it now
  // and is reported as changed.
  classes_[className].icon = icon;
  for (const auto& each : windows_) {
    if (each->destroyed || each->className != className) continue;
    each->icon = icon;
    windowChanged(*each);
  }
  return true;
}

std::string HeadlessPlatform::imageName(uint32_t handle) const {
  // A handle below kFirstImage or past the loaded list answers "" instead of indexing out of
  // range.
  if (handle < kFirstImage || handle - kFirstImage >= loadedImages_.size()) return {};
  return loadedImages_[handle - kFirstImage];
}

std::string HeadlessPlatform::iconOf(WindowHandle window) const {
  const headless::WindowState* state = findLive(window);
  // Destroyed or unknown windows answer "".
  return state ? imageName(state->icon) : std::string();
}

std::string HeadlessPlatform::shownCursor() const {
  return imageName(currentCursor_);
}

IconHandle HeadlessPlatform::loadIcon(int resourceId, int size) {
  // Only the two application icon ids load; any other answers 0.
  if (resourceId != kIconApplication && resourceId != kIconAlternative) return 0;
  return image("icon " + std::to_string(resourceId) + " " + std::to_string(size));
}

}  // namespace plumet::platform
