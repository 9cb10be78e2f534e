// SysTray: the script's side of the process's one tray icon, in the global
// "_Tray_" (and Application.SysTray). The icon's record is the projector's,
// which also shows the icon by itself; the events are this engine's.
#include <algorithm>
#include <cmath>
#include <memory>

#include "base/text.h"
#include "hostobjects/host_context.h"
#include "hostobjects/host_object.h"
#include "platform/tray.h"
#include "script/runtime/conversions.h"
#include "script/runtime/strings.h"

namespace plumet::hostobjects {

namespace {

using script::NativeCall;
using script::Value;

// The icon's size in the notification area.
constexpr int kTrayIconSize = 16;

// The instance data is only a HostContext pointer; the tray itself belongs to the host.
platform::Tray& trayOf(NativeCall& call) {
  return call.instance<HostContext*>()->tray();
}

// A missing argument writes the text "undefined"; any other value goes through the script's string
// conversion to ANSI.
std::string writtenText(NativeCall& call) {
  const Value* value = call.args.at(1);
  return value != nullptr ? script::toAnsi(call.engine, *value) : std::string("undefined");
}

Value text(NativeCall& call, std::string_view value) {
  return script::stringFromAnsi(call.engine, value);
}

// add, remove and showBalloonTip each report the tray's own success as a boolean.
void add(NativeCall& call) {
  call.result = Value::boolean(trayOf(call).add());
}

void remove(NativeCall& call) {
  call.result = Value::boolean(trayOf(call).remove());
}

void showBalloonTip(NativeCall& call) {
  call.result = Value::boolean(trayOf(call).showBalloon());
}

void getTip(NativeCall& call) {
  call.result = text(call, trayOf(call).tip());
}

void setTip(NativeCall& call) {
  trayOf(call).setTip(writtenText(call));
}

// Used for the write-only members icon and balloonIcon, which read as undefined.
void getUndefined(NativeCall& call) {
  call.result = Value::undefined();
}

// A file that is no icon leaves the icon as it was.
void setIcon(NativeCall& call) {
  // Only a String argument is tried. The file is loaded at 16 pixels, and a zero handle means the
  // load failed.
  const Value* value = call.args.at(1);
  if (value == nullptr || !value->is(script::Tag::String)) return;
  HostContext& host = *call.instance<HostContext*>();
  const platform::IconHandle icon = host.platform().loadIconFile(script::ansiFromString(*value->string), kTrayIconSize);
  if (icon != 0) host.tray().setIcon(icon);
}

void getBalloonTip(NativeCall& call) {
  call.result = text(call, trayOf(call).balloon.text);
}

void setBalloonTip(NativeCall& call) {
  trayOf(call).balloon.text = writtenText(call);
}

void getBalloonTitle(NativeCall& call) {
  call.result = text(call, trayOf(call).balloon.title);
}

void setBalloonTitle(NativeCall& call) {
  trayOf(call).balloon.title = writtenText(call);
}

void getBalloonTimeout(NativeCall& call) {
  call.result = Value::fromInteger(trayOf(call).balloon.timeout);
}

// Converts with the script's number rules. An absent value or NaN gives 0, fractions truncate
// toward zero and values beyond int32 are clamped: 3.9 gives 3, and -1e12 gives -2147483648.
void setBalloonTimeout(NativeCall& call) {
  const Value* value = call.args.at(1);
  const double number = value != nullptr ? script::asDouble(script::toNumber(call.engine, *value)) : 0;
  trayOf(call).balloon.timeout =
      std::isnan(number) ? 0 : static_cast<int32_t>(std::clamp(std::trunc(number), -2147483648.0, 2147483647.0));
}

// The checks run independently on distinct names. Unrecognised text, including a missing argument
// read as "undefined", leaves kBalloonNone.
void setBalloonIcon(NativeCall& call) {
  const std::string name = writtenText(call);
  int icon = platform::kBalloonNone;
  if (text::equalsIgnoringCase(name, "info")) icon = platform::kBalloonInfo;
  if (text::equalsIgnoringCase(name, "warning")) icon = platform::kBalloonWarning;
  if (text::equalsIgnoringCase(name, "error")) icon = platform::kBalloonError;
  trayOf(call).balloon.icon = icon;
}

void getUseDefaultHandler(NativeCall& call) {
  call.result = Value::boolean(trayOf(call).useDefaultHandler);
}

void setUseDefaultHandler(NativeCall& call) {
  const Value* value = call.args.at(1);
  // An absent argument sets false.
  trayOf(call).useDefaultHandler = value != nullptr && script::toBoolean(*value);
}

constexpr script::MethodEntry kMethods[] = {
    {"add", add},
    {"remove", remove},
    {"showBalloonTip", showBalloonTip},
    {"toString", objectText},
};

constexpr script::PropertyEntry kProperties[] = {
    {"tip", getTip, setTip},
    {"icon", getUndefined, setIcon},
    {"balloonTip", getBalloonTip, setBalloonTip},
    {"balloonTitle", getBalloonTitle, setBalloonTitle},
    {"balloonTimeout", getBalloonTimeout, setBalloonTimeout},
    {"balloonIcon", getUndefined, setBalloonIcon},
    {"useDefaultHandler", getUseDefaultHandler, setUseDefaultHandler},
};

// Index order matters: announceTrayMouse fires the event whose index matches the message's
// position in kEventMessages.
constexpr std::string_view kEvents[] = {"onMouseMove", "onLClicked", "onRClicked", "onLDblClicked", "onRDblClicked"};

// The tray icon's mouse messages, in the order of kEvents.
constexpr uint32_t kEventMessages[] = {platform::wm::kMouseMove, platform::wm::kLButtonUp, platform::wm::kRButtonUp,
                                       platform::wm::kLButtonDblClk, platform::wm::kRButtonDblClk};

constexpr script::NativeClass kSysTray{
    .name = "SysTray",
    .methods = kMethods,
    .properties = kProperties,
    .events = kEvents,
    .otherMembers = script::OtherMembers::Undefined,
};

}  // namespace

void registerSysTray(script::Engine& engine, HostContext& host) {
  // The instance owns a heap-held pointer to the host and lives in the global named by
  // kTrayGlobal, the same name announceTrayMouse looks up.
  registerInstance(engine, kSysTray, script::owned(std::make_unique<HostContext*>(&host)), kTrayGlobal);
}

// Messages other than the five listed are ignored. Each handler gets a single argument, the
// Integer 0; a right-button release, for example, fires onRClicked, index 2.
void announceTrayMouse(script::Engine& engine, uint32_t mouseMessage) {
  const auto* found = std::find(std::begin(kEventMessages), std::end(kEventMessages), mouseMessage);
  if (found == std::end(kEventMessages)) return;
  const Value argv[] = {Value::fromInteger(0)};
  script::fireEvent(engine, engine.global(engine.intern(kTrayGlobal)), found - std::begin(kEventMessages), argv);
}

}  // namespace plumet::hostobjects
