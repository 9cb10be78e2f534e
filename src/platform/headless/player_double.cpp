/*
 * Implements the player control without playing anything. Each host operation is recorded in
 * operations_ as text such as "put_Loop(false)", and the state fields change by the player's
 * rules. A loaded file's header supplies the frame count, the stage size and the colour that frame
 * navigation, property queries and render() use. The public raise and set functions let a test act
 * as the movie, with nested FlashCalls sharing the returnValues_ stack with setReturnValue().
 * Automation names the double does not handle go to the PlayerControl base.
 */
#include "platform/headless/player_double.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <pugixml.hpp>

#include "platform/region_data.h"

namespace plumet::platform {

namespace {

// The external interface (CallFunction, FlashCall) came with major version 8.
constexpr uint32_t kExternalInterfaceVersion = 0x00080000;
// What the player draws a movie without a background-colour tag on.
constexpr uint32_t kDefaultStageColour = 0xFFFFFF;
constexpr uint32_t kOpaque = 0xFF000000;
// The names setQuality accepts; the match is exact and case-sensitive.
constexpr std::array<std::string_view, 6> kQualities = {"Low", "Medium", "High", "Best", "AutoLow", "AutoHigh"};

std::string text(bool value) {
  return value ? "true" : "false";
}

// Formats a recorded operation, e.g. call("put_Loop", "false") gives "put_Loop(false)".
std::string call(std::string_view operation, std::string_view arguments) {
  return std::string(operation) + "(" + std::string(arguments) + ")";
}

// Joins two arguments with a comma, e.g. call("SetVariable", "a", "1") gives "SetVariable(a, 1)".
std::string call(std::string_view operation, std::string_view first, std::string_view second) {
  return call(operation, std::string(first) + ", " + std::string(second));
}

// Negative colours print in decimal (-1 gives "-1"). Others print as at least six hex digits, e.g.
// 255 gives "0x0000FF"; the buffer fits "0x", eight digits and the terminator.
std::string colourText(int32_t colour) {
  if (colour < 0) return std::to_string(colour);
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%06X", static_cast<unsigned>(colour));
  return buffer;
}

// The function name of an external-interface request
// (<invoke name="NAME" returntype="xml">...</invoke>); "" when malformed.
std::string invokedName(std::string_view request) {
  pugi::xml_document document;
  // A failed parse yields ""; a missing invoke element or name attribute also reads as "" through
  // pugixml's empty values.
  if (!document.load_buffer(request.data(), request.size())) return "";
  return document.child("invoke").attribute("name").value();
}

// Joins automationText of each argument with ", "; no arguments give "".
std::string argumentsText(std::span<const AutomationValue> arguments) {
  std::string joined;
  for (const AutomationValue& argument : arguments) {
    if (!joined.empty()) joined += ", ";
    joined += automationText(argument);
  }
  return joined;
}

// Members the double records and answers as a player without a movie
// timeline of its own would.
const std::map<std::string_view, AutomationValue>& recordedMembers() {
  // Built once on first use; each value is the fixed answer invoke returns for that member,
  // whatever the arguments.
  static const std::map<std::string_view, AutomationValue> members = {
      {"LoadMovie", true},      {"Pan", true},
      {"SetZoomRect", true},    {"TGotoFrame", true},
      {"TGotoLabel", true},     {"TCurrentFrame", int32_t{0}},
      {"TCurrentLabel", ""},    {"TPlay", true},
      {"TStopPlay", true},      {"TGetProperty", ""},
      {"TSetProperty", true},   {"TCallFrame", true},
      {"TGetPropertyNum", 0.0}, {"TSetPropertyNum", true},
  };
  return members;
}

// The control's defaults for the properties the double keeps.
std::map<std::string, AutomationValue, std::less<>> defaultProperties() {
  // Returns a fresh map, so each double owns its copy; setProperty only changes names present
  // here.
  return {
      {"AlignMode", int32_t{0}}, {"WMode", "Window"},     {"SAlign", ""},          {"Menu", "true"}, {"Base", ""},
      {"Scale", "ShowAll"},      {"DeviceFont", "false"}, {"EmbedMovie", "false"}, {"BGColor", ""},  {"SWRemote", ""},
      {"FlashVars", ""}};
}

}  // namespace

PlayerDouble::PlayerDouble(WindowHandle window, PlayerSource source, uint32_t flashVersion)
    : window_(window), source_(std::move(source)), flashVersion_(flashVersion), properties_(defaultProperties()) {}

PlayerDouble::~PlayerDouble() {
  // Runs before any member is destroyed, so the handler can still read operations() or report().
  if (onDestroy) onDestroy(*this);
}

bool PlayerDouble::loadMovie(const std::string& path) {
  // Recorded before the path is checked, so a rejected load still shows in operations.
  record(call("put_Movie", path));
  std::error_code error;
  // The error_code overload keeps is_regular_file from throwing. A failed load leaves the previous
  // movie, header and frame unchanged.
  if (path.empty() || !std::filesystem::is_regular_file(path, error)) return false;
  movie_ = path;
  header_ = readMovieHeaderFile(path);
  return true;
}

void PlayerDouble::setPlaying(bool playing) {
  record(call("put_Playing", text(playing)));
  playing_ = playing;
}

void PlayerDouble::play() {
  record("Play");
  playing_ = true;
}

void PlayerDouble::stop() {
  record("Stop");
  playing_ = false;
}

void PlayerDouble::rewind() {
  record("Rewind");
  frame_ = 0;
}
void PlayerDouble::forward() {
  record("Forward");
  // Stops at the last frame. With 10 frames and frame_ at 9 it stays 9; with no header totalFrames
  // is 0 and nothing moves.
  if (frame_ + 1 < totalFrames()) ++frame_;
}
void PlayerDouble::back() {
  record("Back");
  if (frame_ > 0) --frame_;
}

void PlayerDouble::setLoop(bool loop) {
  record(call("put_Loop", text(loop)));
  loop_ = loop;
}

void PlayerDouble::setScaleMode(int mode) {
  record(call("put_ScaleMode", std::to_string(mode)));
  scaleMode_ = mode;
}

void PlayerDouble::setQuality(std::string_view quality) {
  record(call("put_Quality2", quality));
  // The player keeps its quality when given a name it does not know.
  if (std::find(kQualities.begin(), kQualities.end(), quality) != kQualities.end()) quality_ = quality;
}

void PlayerDouble::zoom(int level) {
  record(call("Zoom", std::to_string(level)));
  zoom_ = level;
}

void PlayerDouble::setBackgroundColour(int32_t colour) {
  record(call("put_BackgroundColor", colourText(colour)));
  // Keeps only the low 24 bits, e.g. 0x12345678 becomes 0x345678; any negative value means the
  // movie's own colour.
  backgroundColour_ = colour < 0 ? -1 : colour & 0xFFFFFF;
}

void PlayerDouble::showAbout() {
  record("About");
}

std::optional<std::string> PlayerDouble::getVariable(std::string_view name) {
  // Recorded even when the name is unknown, which then answers nullopt.
  record(call("GetVariable", name));
  const auto found = variables_.find(name);
  if (found == variables_.end()) return std::nullopt;
  return found->second;
}

bool PlayerDouble::setVariable(std::string_view name, std::string_view value) {
  record(call("SetVariable", name, value));
  // Overwrites any earlier value, including one set by setMovieVariable.
  variables_.insert_or_assign(std::string(name), std::string(value));
  return true;
}

bool PlayerDouble::callLabel(std::string_view target, std::string_view label) {
  record(call("TCallLabel", target, label));
  // Frame labels live in a movie the player could read.
  return header_.has_value();
}

std::optional<std::string> PlayerDouble::callFunction(std::string_view request) {
  record(call("CallFunction", request));
  // Below the external-interface version nothing answers, even with a handler registered.
  if (!hasExternalInterface()) return std::nullopt;
  // A malformed request looks up "", so it reaches only a handler registered under an empty name.
  const auto found = functions_.find(invokedName(request));
  if (found == functions_.end()) return std::nullopt;
  return found->second(request);
}

void PlayerDouble::setReturnValue(std::string_view xml) {
  // Writes into the innermost slot, the one belonging to the FlashCall whose handler is running.
  record(call("SetReturnValue", xml));
  // Outside a FlashCall there is nobody to answer; the player drops it.
  if (!returnValues_.empty()) returnValues_.back() = std::string(xml);
}

std::optional<AutomationValue> PlayerDouble::invoke(std::string_view method,
                                                    std::span<const AutomationValue> arguments) {
  // The first argument as an integer, 0 when none is given.
  const auto first = [&] { return arguments.empty() ? 0 : automationInteger(arguments[0]); };
  if (method == "GotoFrame") {
    record(call(method, argumentsText(arguments)));
    // Clamped into the movie's frames, e.g. GotoFrame(25) on 10 frames gives 9 and -3 gives 0;
    // without a header both bounds are 0.
    frame_ = std::clamp(first(), 0, std::max(0, totalFrames() - 1));
    return true;
  }
  // The queries below change nothing and are not recorded.
  if (method == "CurrentFrame") return frame_;
  // 100 once a path was accepted, even if its header could not be read.
  if (method == "PercentLoaded") return int32_t{movie_ ? 100 : 0};
  // True only for frames 0 to totalFrames-1.
  if (method == "FrameLoaded") return first() >= 0 && first() < totalFrames();
  if (const auto found = recordedMembers().find(method); found != recordedMembers().end()) {
    record(call(method, argumentsText(arguments)));
    return found->second;
  }
  return PlayerControl::invoke(method, arguments);
}

std::optional<AutomationValue> PlayerDouble::property(std::string_view name) {
  if (name == "TotalFrames") return totalFrames();
  if (name == "FrameNum") return frame_;
  // -1 while the movie's own colour is in use.
  if (name == "BackgroundColor") return backgroundColour_;
  if (const auto found = properties_.find(name); found != properties_.end()) return found->second;
  return PlayerControl::property(name);
}

bool PlayerDouble::setProperty(std::string_view name, const AutomationValue& value) {
  // Goes through GotoFrame, so the frame is clamped and recorded as "GotoFrame(n)"; that branch
  // always answers true.
  if (name == "FrameNum") return invoke("GotoFrame", std::span(&value, 1)).has_value();
  const auto found = properties_.find(name);
  // Names outside the defaults go to the base class and are not recorded here.
  if (found == properties_.end()) return PlayerControl::setProperty(name, value);
  record(call("put_" + std::string(name), automationText(value)));
  found->second = value;
  return true;
}

int32_t PlayerDouble::totalFrames() const {
  return header_ ? header_->frameCount : 0;
}

void PlayerDouble::setWindowless(bool windowless) {
  record(call("windowless", text(windowless)));
  windowless_ = windowless;
}

uint32_t PlayerDouble::stageColour() const {
  // Precedence: the host's colour, then the header's colour when it has one, then white.
  if (backgroundColour_ >= 0) return static_cast<uint32_t>(backgroundColour_);
  if (header_ && header_->backgroundColour >= 0) return static_cast<uint32_t>(header_->backgroundColour);
  return kDefaultStageColour;
}

// The stage as the player lays it out in a client area of `size`, filled
// with the stage colour; a windowless player with a transparent stage leaves
// the rest of what it is drawn over untouched.
Bitmap PlayerDouble::render(Size size, uint32_t backgroundColour) {
  if (drawingFails_) return {};
  // The whole client area starts in the caller's colour; without a header nothing else is drawn.
  Bitmap bitmap(size.width, size.height, backgroundColour);
  if (!header_) return bitmap;
  const Size stage{header_->width(), header_->height()};
  // Maps the stage rectangle into client coordinates by the current scale mode, then clips it to
  // the bitmap.
  const Region stageArea =
      transformRegion(Region{{Rect{0, 0, stage.width, stage.height}}}, maskTransform(scaleMode_, stage, size, Point{}));
  const Rect drawn = stageArea.bounds().intersect(Rect{0, 0, bitmap.width, bitmap.height});
  for (int y = drawn.top; y < drawn.bottom; ++y) {
    // ORs the full alpha byte onto 0xRRGGBB.
    for (int x = drawn.left; x < drawn.right; ++x) bitmap.at(x, y) = kOpaque | stageColour();
  }
  return bitmap;
}

void PlayerDouble::setMovieVariable(std::string name, std::string value) {
  // Not recorded, since the movie sets it, not the host.
  variables_.insert_or_assign(std::move(name), std::move(value));
}

void PlayerDouble::setFunctionHandler(std::string name, FunctionHandler handler) {
  // Replaces any handler already registered under the name.
  functions_.insert_or_assign(std::move(name), std::move(handler));
}

void PlayerDouble::raiseFSCommand(const std::string& command, const std::string& arguments) {
  if (onFSCommand) onFSCommand(command, arguments);
}

std::optional<std::string> PlayerDouble::raiseFlashCall(const std::string& request) {
  // No slot is pushed when the call is refused.
  if (!hasExternalInterface() || !onFlashCall) return std::nullopt;
  // An empty slot, so the answer stays nullopt unless the handler calls setReturnValue.
  returnValues_.emplace_back();
  // The slot is taken back even when the handler throws, so that an outer
  // call's answer stays its own.
  struct Pop {
    std::vector<std::optional<std::string>>& slots;
    ~Pop() { slots.pop_back(); }
  } pop{returnValues_};
  onFlashCall(request);
  // The answer is copied out before Pop's destructor removes the slot.
  return returnValues_.back();
}

bool PlayerDouble::raisePrintDialog(PrintRequest& request) {
  // Built per call; the lambdas capture this, so their records land in this double's operations.
  const PrintSystem system{
      .dialog =
          [this](PrintRequest& asked) {
            // E.g. "PrintDlg(default, copies 1, dc)".
            record(call("PrintDlg", std::string(asked.returnDefault ? "default" : "dialog") + ", copies " +
                                        std::to_string(asked.copies) + (asked.wantsDeviceContext ? ", dc" : "")));
            asked.printer = "Headless Printer";
            asked.deviceContext = asked.wantsDeviceContext;
            return true;
          },
      .createDeviceContext =
          [this](PrintRequest& asked) {
            record(call("CreateDC", asked.printer + ", orientation " + std::to_string(asked.orientation) + ", copies " +
                                        std::to_string(asked.printerCopies) + ", paper " +
                                        std::to_string(asked.paperSize) + " " + std::to_string(asked.paperWidth) + "x" +
                                        std::to_string(asked.paperLength)));
            // A device context exists only when a printer name is set.
            asked.deviceContext = !asked.printer.empty();
            return asked.deviceContext;
          },
  };
  // The hook decides whether to use either system step; without it only the dialog runs and no
  // CreateDC is recorded.
  if (onPrintDialog) return onPrintDialog(request, system);
  return system.dialog(request);
}

nlohmann::json PlayerDouble::report() const {
  // Frame, zoom and background colour are not part of the report.
  return {
      {"movie", movie_ ? nlohmann::json(*movie_) : nlohmann::json(nullptr)},
      {"width", header_ ? header_->width() : 0},
      {"height", header_ ? header_->height() : 0},
      {"playing", playing_},
      {"loop", loop_},
      {"scaleMode", scaleMode_},
      {"quality", quality_},
      {"operations", operations_},
  };
}

bool PlayerDouble::hasExternalInterface() const {
  // The default version 0x000A0000 passes this check.
  return flashVersion_ >= kExternalInterfaceVersion;
}

}  // namespace plumet::platform
