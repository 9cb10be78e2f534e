// The movie player of the desktop backend: the player operations the
// projector uses, carried out by Ruffle in a web view. Operations Ruffle does
// not offer answer as a player that cannot (see docs/player.md).
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "platform/desktop/player_files.h"
#include "platform/desktop/web_player.h"
#include "platform/player.h"

namespace plumet::platform::desktop {

class RufflePlayer final : public PlayerControl {
 public:
  RufflePlayer(WindowHandle window, std::shared_ptr<const PlayerFiles> files, const PlayerStorage& storage = {});
  ~RufflePlayer() override;

  // The web view, for whoever places the player in its window.
  GtkWidget* widget() const { return player_.widget(); }
  WebPlayer& webPlayer() { return player_; }

  WindowHandle window() const override { return window_; }
  uint32_t flashVersion() const override;

  bool loadMovie(const std::string& path) override;
  std::string movie() const override { return movie_; }
  void setPlaying(bool playing) override { player_.setPlaying(playing); }
  bool playing() const override { return player_.playing(); }
  void play() override { player_.setPlaying(true); }
  void stop() override { player_.setPlaying(false); }
  void rewind() override {}
  void forward() override {}
  void back() override {}
  bool loop() const override { return loop_; }
  void setLoop(bool loop) override { loop_ = loop; }
  int scaleMode() const override { return settings_.scaleMode; }
  void setScaleMode(int mode) override { settings_.scaleMode = mode; }
  std::string quality() const override { return settings_.quality; }
  void setQuality(std::string_view quality) override;
  void zoom(int) override {}
  void setBackgroundColour(int32_t colour) override;
  void showAbout() override {}

  std::optional<std::string> getVariable(std::string_view) override { return std::nullopt; }
  bool setVariable(std::string_view, std::string_view) override { return false; }
  bool callLabel(std::string_view, std::string_view) override { return false; }
  std::optional<std::string> callFunction(std::string_view request) override;
  void setReturnValue(std::string_view xml) override { player_.setReturnValue(xml); }

  // Ruffle takes the mode when a movie loads: a loaded movie starts again.
  void setWindowless(bool windowless) override;
  bool windowless() const override { return settings_.transparent; }
  Bitmap render(Size size, uint32_t backgroundColour) override;

  // What --report shows of the player.
  nlohmann::json report() const;
  // Raised as the player goes, with its last state.
  std::function<void(const RufflePlayer&)> onDestroy;

  // Raised once per movie frame while the player is windowless and its
  // movie ready: its window must draw it again.
  std::function<void()> onRedraw;

 private:
  void updateRedraws();

  WindowHandle window_;
  WebPlayer player_;
  std::string movie_;
  // Ruffle takes these when a movie loads; set later, they apply to the next.
  MovieSettings settings_;
  // Ruffle has no loop setting; kept so that the player menu shows the state.
  bool loop_ = true;
  guint redrawTimer_ = 0;
};

}  // namespace plumet::platform::desktop
