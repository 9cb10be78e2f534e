// The movie player inside the main window: the operations and the two
// events the projector uses, named after the player's automation interface.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/geometry.h"
#include "platform/windows.h"

namespace plumet::platform {

// Player scale modes (put_ScaleMode).
namespace player_scale {
inline constexpr int kShowAll = 0;
inline constexpr int kNoBorder = 1;
inline constexpr int kExactFit = 2;
inline constexpr int kNoScale = 3;
}  // namespace player_scale

// Where a player's files come from: a folder holding them (an
// installation), or a player package (a .tar.gz of such a folder) held in
// memory, which is never unpacked to disk.
struct PlayerSource {
  std::filesystem::path folder;
  std::shared_ptr<const std::vector<uint8_t>> package;
};

class PlayerControl {
 public:
  virtual ~PlayerControl() = default;

  // The player's child window inside its parent.
  virtual WindowHandle window() const = 0;
  // Major version in the high 16 bits (FlashVersion).
  virtual uint32_t flashVersion() const = 0;

  // put_Movie: false when the player refuses the path.
  virtual bool loadMovie(const std::string& path) = 0;
  virtual std::string movie() const = 0;
  virtual void setPlaying(bool playing) = 0;
  virtual bool playing() const = 0;
  virtual void play() = 0;
  virtual void stop() = 0;
  virtual void rewind() = 0;
  virtual void forward() = 0;
  virtual void back() = 0;
  virtual bool loop() const = 0;
  virtual void setLoop(bool loop) = 0;
  virtual int scaleMode() const = 0;  // player_scale
  virtual void setScaleMode(int mode) = 0;
  virtual std::string quality() const = 0;  // "Low", "Medium", "High"
  virtual void setQuality(std::string_view quality) = 0;
  virtual void zoom(int level) = 0;
  // 0xRRGGBB; -1 returns to the movie's own colour.
  virtual void setBackgroundColour(int32_t colour) = 0;
  virtual void showAbout() = 0;

  // Movie variables and frame labels; nullopt when the player cannot.
  virtual std::optional<std::string> getVariable(std::string_view name) = 0;
  virtual bool setVariable(std::string_view name, std::string_view value) = 0;
  virtual bool callLabel(std::string_view target, std::string_view label) = 0;
  // The external interface: an XML request in, its XML answer out.
  virtual std::optional<std::string> callFunction(std::string_view request) = 0;
  // The answer to the FlashCall being handled.
  virtual void setReturnValue(std::string_view xml) = 0;

  // Windowless drawing, for transparent windows: the player draws only
  // when asked, over the given background.
  virtual void setWindowless(bool windowless) = 0;
  virtual bool windowless() const = 0;
  virtual Bitmap render(Size size, uint32_t backgroundColour) = 0;

  // Events, set by the host; raised on the user-interface thread.
  std::function<void(const std::string& command, const std::string& arguments)> onFSCommand;
  std::function<void(const std::string& request)> onFlashCall;
};

}  // namespace plumet::platform
