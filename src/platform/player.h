// The movie player inside the main window: the operations and the two
// events the projector uses, named after the player's automation interface.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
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

// Where a player keeps what movies save (their shared objects) and its
// cache: the application's own folders, so that no other application sees
// them. Empty: the player's defaults.
struct PlayerStorage {
  std::filesystem::path data;
  std::filesystem::path cache;
};

using PlayerPackage = std::shared_ptr<const std::vector<uint8_t>>;

// Where a player's files come from: a folder holding them (an
// installation), or a player package (a .tar.gz of such a folder) held in
// memory, which is never unpacked to disk. The package is read only when a
// player asks for it (null on failure): a player that plays no movies never
// pays for its megabytes.
struct PlayerSource {
  std::filesystem::path folder;
  std::function<PlayerPackage()> package;  // empty when none is carried
  PlayerStorage storage;
};

// A value crossing the control's automation interface.
using AutomationValue = std::variant<bool, int32_t, double, std::string>;
// As the control coerces its typed parameters: text to a number reads its
// leading digits (0 without any), booleans are 0 and 1.
int32_t automationInteger(const AutomationValue& value);
std::string automationText(const AutomationValue& value);

// The control's request to the system's print dialog, and the printer
// settings it comes back with.
struct PrintRequest {
  bool returnDefault = false;         // the default printer, without a dialog
  bool wantsDeviceContext = false;    // a device context for the chosen printer
  bool printerHandlesCopies = false;  // the copies go into the printer settings
  int copies = 1;                     // the request's own count
  // The chosen printer's settings.
  std::string printer;
  int orientation = 1;  // 1 portrait, 2 landscape
  int printerCopies = 1;
  int paperSize = 9;   // A4
  int paperWidth = 0;  // tenths of a millimetre; 0: the paper size's
  int paperLength = 0;
  bool deviceContext = false;  // made for the request
};

// What the system offers for printing: its dialog, and a device context for
// a chosen printer with given settings.
struct PrintSystem {
  std::function<bool(PrintRequest&)> dialog;
  std::function<bool(PrintRequest&)> createDeviceContext;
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
  // when asked, over the given background. An empty bitmap when it could
  // not draw this time (its view not yet shown, or too slow to answer).
  virtual void setWindowless(bool windowless) = 0;
  virtual bool windowless() const = 0;
  virtual Bitmap render(Size size, uint32_t backgroundColour) = 0;

  // The control's automation members by their names ("GotoFrame",
  // "TGetProperty", "WMode"), for scripts. nullopt when this player has no
  // such member or cannot answer; a method without a result answers true.
  // These answer the members the operations above cover; a player adds the
  // rest it has.
  virtual std::optional<AutomationValue> invoke(std::string_view method, std::span<const AutomationValue> arguments);
  virtual std::optional<AutomationValue> property(std::string_view name);
  virtual bool setProperty(std::string_view name, const AutomationValue& value);

  // Events, set by the host; raised on the user-interface thread.
  std::function<void(const std::string& command, const std::string& arguments)> onFSCommand;
  std::function<void(const std::string& request)> onFlashCall;
  // The control's use of the system's print dialog, when the host stands
  // between them; answers the dialog's result.
  std::function<bool(PrintRequest& request, const PrintSystem& system)> onPrintDialog;
};

}  // namespace plumet::platform
