/*
 * Carries out the desktop PlayerControl over a WebPlayer. The settings gather in settings_ and
 * reach the player at the next load, except windowless mode, whose setter reloads the movie. The
 * web player's callbacks are forwarded to this player's hooks. Its ready and failure events start
 * or stop a redraw timer, which runs only while the player is windowless and ready.
 */
#include "platform/desktop/ruffle_player.h"

#include <algorithm>
#include <array>

namespace plumet::platform::desktop {

namespace {

// Ruffle presents itself as Flash Player 32, which has the external interface.
constexpr uint32_t kRuffleFlashVersion = 0x00200000;
// Redraws follow the movie's frame rate, within what a window can show.
constexpr double kDefaultFrameRate = 12;
// Sets the fastest redraw rate; 60 frames give 16 ms between redraws.
constexpr double kMaxRedrawRate = 60;
// The only names setQuality accepts.
constexpr std::array<std::string_view, 6> kQualities = {"Low", "Medium", "High", "Best", "AutoLow", "AutoHigh"};

uint32_t channel(uint32_t pixel, int shift) {
  return (pixel >> shift) & 0xFF;
}

// `pixel` (ARGB) drawn over the opaque colour `under`.
uint32_t over(uint32_t pixel, uint32_t under) {
  // The +127 rounds to the nearest value. Half alpha (128) of 255 over 0 gives 32767/255, which is
  // 128. The result is always opaque.
  const uint32_t alpha = pixel >> 24;
  uint32_t mixed = 0xFF000000;
  for (const int shift : {16, 8, 0}) {
    mixed |= ((channel(pixel, shift) * alpha + channel(under, shift) * (255 - alpha) + 127) / 255) << shift;
  }
  return mixed;
}

}  // namespace

RufflePlayer::RufflePlayer(WindowHandle window, std::shared_ptr<const PlayerFiles> files, const PlayerStorage& storage)
    : window_(window), player_(std::move(files), storage) {
  // Each hook is checked when it is called, so it can be assigned after construction.
  player_.onFSCommand = [this](const std::string& command, const std::string& arguments) {
    if (onFSCommand) onFSCommand(command, arguments);
  };
  player_.onFlashCall = [this](const std::string& request) {
    if (onFlashCall) onFlashCall(request);
  };
  player_.onReady = [this] { updateRedraws(); };
  player_.onFailure = [this](const std::string&) { updateRedraws(); };
}

RufflePlayer::~RufflePlayer() {
  // The timer goes before onDestroy runs, so no redraw can fire on a player being destroyed.
  if (redrawTimer_) g_source_remove(redrawTimer_);
  if (onDestroy) onDestroy(*this);
}

nlohmann::json RufflePlayer::report() const {
  static constexpr const char* kStates[] = {"empty", "loading", "ready", "failed"};
  const auto& metadata = player_.metadata();
  return {
      {"movie", movie_.empty() ? nlohmann::json(nullptr) : nlohmann::json(movie_)},
      {"width", metadata ? metadata->width : 0},
      {"height", metadata ? metadata->height : 0},
      {"playing", player_.playing()},
      {"loop", loop_},
      {"scaleMode", settings_.scaleMode},
      {"quality", settings_.quality},
      {"windowless", settings_.transparent},
      {"state", kStates[static_cast<int>(player_.state())]},
      {"failure", player_.failure()},
  };
}

uint32_t RufflePlayer::flashVersion() const {
  return kRuffleFlashVersion;
}

bool RufflePlayer::loadMovie(const std::string& path) {
  if (!player_.load(path, settings_)) return false;
  // The path is recorded only after a successful load, so a failed load keeps the earlier movie.
  movie_ = path;
  updateRedraws();
  return true;
}

void RufflePlayer::setWindowless(bool windowless) {
  // Returning when nothing changes avoids a needless reload, which would restart the movie.
  if (windowless == settings_.transparent) return;
  settings_.transparent = windowless;
  if (!movie_.empty()) player_.load(movie_, settings_);
  updateRedraws();
}

void RufflePlayer::updateRedraws() {
  const bool wanted = settings_.transparent && player_.state() == WebPlayer::State::kReady;
  if (!wanted && redrawTimer_) {
    g_source_remove(redrawTimer_);
    redrawTimer_ = 0;
  }
  if (!wanted || redrawTimer_) return;
  const double rate = player_.metadata() ? player_.metadata()->frameRate : 0;
  // A running timer is kept as it is. A rate of 24 gives a redraw every 41 ms, a missing rate uses
  // 12 and gives 83 ms, and 0.5 is clamped to 1 and gives 1000 ms.
  redrawTimer_ = g_timeout_add(
      static_cast<guint>(1000 / std::clamp(rate > 0 ? rate : kDefaultFrameRate, 1.0, kMaxRedrawRate)),
      [](gpointer self) {
        auto& player = *static_cast<RufflePlayer*>(self);
        if (player.onRedraw) player.onRedraw();
        return gboolean{G_SOURCE_CONTINUE};
      },
      this);
}

void RufflePlayer::setQuality(std::string_view quality) {
  // Like the control, keep the quality when given a name it does not know.
  if (std::find(kQualities.begin(), kQualities.end(), quality) != kQualities.end()) settings_.quality = quality;
}

void RufflePlayer::setBackgroundColour(int32_t colour) {
  // Any negative value becomes -1. Otherwise the top byte is dropped, so 0x12345678 becomes
  // 0x345678.
  settings_.backgroundColour = colour < 0 ? -1 : colour & 0xFFFFFF;
}

std::optional<std::string> RufflePlayer::callFunction(std::string_view request) {
  return player_.callFunction(request);
}

Bitmap RufflePlayer::render(Size size, uint32_t backgroundColour) {
  const Bitmap view = player_.snapshot();
  // An empty snapshot gives an empty bitmap.
  if (view.width == 0 || view.height == 0) return {};
  Bitmap bitmap(size.width, size.height, backgroundColour);
  // Only the overlap is copied, and the rest keeps the background; an 800x600 size over a 640x480
  // snapshot leaves the edges in backgroundColour.
  const int width = std::min(size.width, view.width), height = std::min(size.height, view.height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) bitmap.at(x, y) = over(view.at(x, y), backgroundColour);
  }
  return bitmap;
}

}  // namespace plumet::platform::desktop
