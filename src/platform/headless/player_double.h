// The headless player: a stand-in for the real movie player that reads real
// movie headers, keeps the state the real player keeps, records every
// operation the host performs, holds the movie's variables and raises the
// player's two events when a test or tool asks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/movie_header.h"
#include "platform/player.h"

namespace plumet::platform {

class PlayerDouble final : public PlayerControl {
 public:
  // Answers a CallFunction request (the whole XML) for one function name.
  using FunctionHandler = std::function<std::optional<std::string>(std::string_view request)>;

  PlayerDouble(WindowHandle window, PlayerSource source, uint32_t flashVersion = 0x000A0000);
  ~PlayerDouble() override;

  WindowHandle window() const override { return window_; }
  uint32_t flashVersion() const override { return flashVersion_; }

  bool loadMovie(const std::string& path) override;
  std::string movie() const override { return movie_.value_or(""); }
  void setPlaying(bool playing) override;
  bool playing() const override { return playing_; }
  void play() override;
  void stop() override;
  void rewind() override;
  void forward() override;
  void back() override;
  bool loop() const override { return loop_; }
  void setLoop(bool loop) override;
  int scaleMode() const override { return scaleMode_; }
  void setScaleMode(int mode) override;
  std::string quality() const override { return quality_; }
  void setQuality(std::string_view quality) override;
  void zoom(int level) override;
  void setBackgroundColour(int32_t colour) override;
  void showAbout() override;

  std::optional<std::string> getVariable(std::string_view name) override;
  bool setVariable(std::string_view name, std::string_view value) override;
  bool callLabel(std::string_view target, std::string_view label) override;
  std::optional<std::string> callFunction(std::string_view request) override;
  void setReturnValue(std::string_view xml) override;

  // Frames move only when the host moves them: the double plays no time.
  std::optional<AutomationValue> invoke(std::string_view method, std::span<const AutomationValue> arguments) override;
  std::optional<AutomationValue> property(std::string_view name) override;
  bool setProperty(std::string_view name, const AutomationValue& value) override;

  void setWindowless(bool windowless) override;
  bool windowless() const override { return windowless_; }
  Bitmap render(Size size, uint32_t backgroundColour) override;

  // For tests and tools: what the real player would know or do by itself.
  // The folder it was created from; empty for a package.
  const std::filesystem::path& installation() const { return source_.folder; }
  const PlayerSource& source() const { return source_; }
  // The loaded movie's header; nullopt without a movie or when the loaded
  // file is no readable movie (the player then shows nothing).
  const std::optional<MovieHeader>& movieHeader() const { return header_; }
  int zoomLevel() const { return zoom_; }
  // 0xRRGGBB the stage is drawn with: the host's colour, else the movie's.
  uint32_t stageColour() const;
  const std::vector<std::string>& operations() const { return operations_; }
  // A variable the movie itself sets; not an operation of the host.
  void setMovieVariable(std::string name, std::string value);
  void setFunctionHandler(std::string name, FunctionHandler handler);
  void raiseFSCommand(const std::string& command, const std::string& arguments);
  // A player that cannot draw for now, as a real one whose view is not
  // shown yet: render() answers an empty bitmap.
  void setDrawingFails(bool fails) { drawingFails_ = fails; }
  // The answer handed to setReturnValue while onFlashCall ran; nullopt when
  // none was, or when the player has no external interface.
  std::optional<std::string> raiseFlashCall(const std::string& request);
  // The movie prints: the request goes to the system's print dialog, through
  // the host's hook when it set one. The dialog picks "Headless Printer" and
  // both it and device contexts are recorded as operations.
  bool raisePrintDialog(PrintRequest& request);

  // {"movie": path or null, "width", "height", "playing", "loop",
  //  "scaleMode", "quality", "operations": [...]}
  nlohmann::json report() const;
  // Told when the player is released.
  std::function<void(const PlayerDouble&)> onDestroy;

 private:
  void record(std::string operation) { operations_.push_back(std::move(operation)); }
  bool hasExternalInterface() const;
  int32_t totalFrames() const;

  WindowHandle window_;
  PlayerSource source_;
  uint32_t flashVersion_;

  std::optional<std::string> movie_;
  std::optional<MovieHeader> header_;
  // The player's own defaults: a loaded movie starts playing and loops.
  bool playing_ = true;
  bool loop_ = true;
  int scaleMode_ = player_scale::kShowAll;
  std::string quality_ = "High";
  int zoom_ = 0;
  int32_t backgroundColour_ = -1;  // -1: the movie's own
  bool windowless_ = false;
  bool drawingFails_ = false;
  int32_t frame_ = 0;  // counted from 0, as CurrentFrame answers
  // The control's text and number properties the double only keeps.
  std::map<std::string, AutomationValue, std::less<>> properties_;

  // The variables belong to the double rather than to one movie, so a test
  // can set them before the host loads its movie.
  std::map<std::string, std::string, std::less<>> variables_;
  std::map<std::string, FunctionHandler, std::less<>> functions_;
  // One answer slot per FlashCall being raised; calls can nest.
  std::vector<std::optional<std::string>> returnValues_;
  std::vector<std::string> operations_;
};

}  // namespace plumet::platform
