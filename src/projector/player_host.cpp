#include "projector/player_host.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "hostobjects/host_context.h"
#include "package/resources.h"
#include "package/settings.h"
#include "platform/movie_header.h"
#include "platform/player_package.h"
#include "projector/fscommand_dispatcher.h"
#include "projector/main_frame.h"
#include "projector/projector.h"

namespace plumet::projector {

namespace {

namespace fs = std::filesystem;

// "FP": a 16-byte descriptor, then the 260-byte archive entry name of the
// player package.
constexpr size_t kSuppliedPlayerSize = 276;
constexpr size_t kSuppliedPlayerNameOffset = 16;

constexpr std::string_view kQualities[] = {"Low", "Medium", "High"};

// A script names an installation by absolute path ("/opt/player") or
// relative to the projector's folder, where "\" separates too and one
// leading "\" is dropped (scripts written for the original's paths).
fs::path resolveScriptedPath(std::string text, const fs::path& executableFolder) {
  if (text.front() == '/') return text;
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  if (text.front() == '/') text.erase(0, 1);
  return executableFolder / text;
}

// A decimal number of pixels from the movie, in twips; 0 when unreadable.
int twipsFromVariable(const std::optional<std::string>& text) {
  if (!text) return 0;
  double pixels = 0;
  const char* end = text->data() + text->size();
  if (std::from_chars(text->data(), end, pixels).ec != std::errc()) return 0;
  const double twips = pixels * 20;
  return std::isfinite(twips) && std::fabs(twips) < 1e9 ? static_cast<int>(twips) : 0;
}

}  // namespace

bool PlayerHost::create(platform::WindowHandle frame) {
  platform::Platform& platform = projector_.platform();
  playerPath_ = scriptedInstallation();
  if (playerPath_.empty()) playerPath_ = suppliedInstallation();
  platform::PlayerSource source{playerPath_, nullptr, projector_.playerStorage()};
  if (source.folder.empty()) source.package = carriedPlayer();
  if (source.folder.empty() && !source.package) source.folder = platform.installedPlayer();
  control_ = platform.createPlayer(frame, kPlayerChildId, source);
  if (!control_) return false;
  // Before any movie: a player may take it only when a movie loads.
  if (projector_.settings().windowShape == package::kWsTransparent) control_->setWindowless(true);
  connectEvents();
  platform.setFocus(control_->window());
  return true;
}

void PlayerHost::release() {
  if (!control_) return;
  control_->stop();
  control_.reset();
}

fs::path PlayerHost::scriptedInstallation() {
  const std::optional<std::string> named = projector_.dispatcher().runForString("_GetFlashPlayer");
  if (!named || named->empty()) return {};
  const fs::path path = resolveScriptedPath(*named, projector_.executable().parent_path());
  return projector_.platform().isPlayerInstallation(path) ? path : fs::path();
}

// The player package of "FP" is unpacked once per run into a folder of its
// own in the run folder.
fs::path PlayerHost::suppliedInstallation() {
  package::ApplicationPackage& package = projector_.package();
  const auto record = package.readPackedResourceRaw("FP", package::kResourceTypePlumet);
  if (!record || record->size() != kSuppliedPlayerSize) return {};
  const char* name = reinterpret_cast<const char*>(record->data() + kSuppliedPlayerNameOffset);
  const std::string entry(name, strnlen(name, kSuppliedPlayerSize - kSuppliedPlayerNameOffset));
  if (entry.empty()) return {};
  const std::string packageFile = package.getAdditionalFile("", entry);
  if (packageFile.empty()) return {};
  const std::optional<fs::path> folder = platform::unpackPlayerPackage(packageFile, package.runFolder());
  if (!folder || !projector_.platform().isPlayerInstallation(*folder)) return {};
  return *folder;
}

// The player package that the runtime carries into every projector, read
// when the player asks for it.
std::function<platform::PlayerPackage()> PlayerHost::carriedPlayer() {
  package::ApplicationPackage& package = projector_.package();
  const package::ResourceEntry* entry =
      package.resources().find(package::kResourceTypePlumet, package::kResourcePlayer);
  if (!entry || entry->size == 0) return nullptr;
  return [&package]() -> platform::PlayerPackage {
    auto bytes = package.readPackedResourceRaw(package::kResourcePlayer, package::kResourceTypePlumet);
    if (!bytes) return nullptr;
    return std::make_shared<const std::vector<uint8_t>>(std::move(*bytes));
  };
}

void PlayerHost::connectEvents() {
  control_->onFSCommand = [this](const std::string& command, const std::string& arguments) {
    projector_.dispatcher().dispatch(command, arguments);
  };
  control_->onFlashCall = [this](const std::string& request) {
    // A script's quit waits for the call to end, so the player is still there.
    control_->setReturnValue(projector_.externalInterface().answer(request));
  };
  // Scripts choose whether the movie's printing shows the dialog, and the
  // printer settings it uses.
  control_->onPrintDialog = [this](platform::PrintRequest& request, const platform::PrintSystem& system) {
    return hostobjects::printThroughScripts(projector_.dispatcher().engine(), request, system);
  };
}

bool PlayerHost::loadMovie(const std::string& path) {
  if (!control_) return false;
  control_->setPlaying((projector_.settings().behaviourFlags & package::kBehaviourAutoPlay) != 0);
  if (!control_->loadMovie(path)) return false;
  std::optional<platform::MovieHeader> header = platform::readMovieHeaderFile(path);
  if (!header) header = platform::readStandaloneMovieHeader(path);
  movieSize_.reset();
  if (header) movieSize_ = platform::Size{header->width(), header->height()};
  projector_.movieLoaded(path);
  return true;
}

void PlayerHost::setBoundsTarget(std::string target, std::string frameLabel) {
  boundsTarget_ = std::move(target);
  boundsLabel_ = std::move(frameLabel);
}

std::optional<platform::Rect> PlayerHost::stageBounds() {
  if (!control_ || boundsTarget_.empty()) return std::nullopt;
  if (!boundsLabel_.empty()) control_->callLabel("_root", boundsLabel_);
  std::optional<std::string> edges[4];
  const char* members[4] = {".xMin", ".yMin", ".xMax", ".yMax"};
  for (int i = 0; i < 4; ++i) edges[i] = control_->getVariable(boundsTarget_ + members[i]);
  // A player that reads no movie variables at all (the desktop's) would
  // otherwise hide the whole window.
  if (std::ranges::none_of(edges, [](const auto& edge) { return edge.has_value(); })) return std::nullopt;
  return platform::Rect{twipsFromVariable(edges[0]), twipsFromVariable(edges[1]), twipsFromVariable(edges[2]),
                        twipsFromVariable(edges[3])};
}

uint32_t PlayerHost::playerVersion() const {
  return control_ ? control_->flashVersion() : 0;
}

bool PlayerHost::isPlayerCommand(uint32_t id) {
  return std::ranges::find(player_command::kAll, id) != std::end(player_command::kAll);
}

void PlayerHost::runCommand(uint32_t id) {
  using namespace player_command;
  if (!control_) return;
  platform::PlayerControl& player = *control_;
  switch (id) {
    case kRewind:
      return player.rewind();
    case kZoomOut:
      if (zoomLevel_ > 0) player.zoom(--zoomLevel_);
      return;
    case kZoomIn:
      return player.zoom(++zoomLevel_);
    case kShowAll:
      return player.setScaleMode(platform::player_scale::kShowAll);
    case kNoScale:
      return player.setScaleMode(platform::player_scale::kNoScale);
    case kQualityLow:
    case kQualityMedium:
    case kQualityHigh:
      if (player.quality() != kQualities[id - kQualityLow]) player.setQuality(kQualities[id - kQualityLow]);
      return;
    case kPlay:
      return player.playing() ? player.stop() : player.play();
    case kForward:
      return player.forward();
    case kBack:
      return player.back();
    case kLoop:
      return player.setLoop(!player.loop());
    case kAbout:
      return player.showAbout();
    default:
      return;
  }
}

void PlayerHost::updateMenu(platform::MenuSystem& menus, platform::MenuHandle menu) const {
  using namespace player_command;
  if (!control_) return;
  const platform::PlayerControl& player = *control_;
  const auto check = [&](uint32_t id, bool on) {
    menus.checkMenuItem(menu, id, on ? platform::mf::kChecked : platform::mf::kUnchecked);
  };
  menus.enableMenuItem(menu, kZoomOut, zoomLevel_ == 0 ? platform::mf::kGrayed : platform::mf::kEnabled);
  check(kShowAll, player.scaleMode() == platform::player_scale::kShowAll);
  check(kNoScale, player.scaleMode() == platform::player_scale::kNoScale);
  for (uint32_t id = kQualityLow; id <= kQualityHigh; ++id) check(id, player.quality() == kQualities[id - kQualityLow]);
  check(kPlay, player.playing());
  check(kLoop, player.loop());
}

}  // namespace plumet::projector
