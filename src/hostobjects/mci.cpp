// MCI: a media device opened, played, recorded and positioned by setting
// properties and writing a command name into `command`; raw command strings;
// packed MCI time values. The devices are the platform's media service;
// each object has a playback window, a child of the main window, that
// receives the device's notifications and shows its video.
#include "platform/mci.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "base/text.h"
#include "hostobjects/host_context.h"
#include "hostobjects/host_object.h"
#include "script/runtime/arrays.h"
#include "script/runtime/conversions.h"
#include "script/runtime/strings.h"

namespace plumet::hostobjects {

namespace {

using platform::MciParameters;
using platform::WindowHandle;
using script::NativeCall;
using script::Tag;
using script::Value;
namespace mci = platform::mci;

// registerMci registers this class and createPlaybackWindow creates windows of it; both must use
// the same name.
constexpr char kPlaybackClass[] = "Plumet_Playback_Window";
// What sendCmdString's return buffer and getDevices' name buffer hold.
constexpr size_t kCommandAnswerLimit = 4096;
// getErrorMsg keeps at most one less than this, 127 characters.
constexpr size_t kErrorTextLimit = 128;

constexpr std::string_view kEvents[] = {"onNotify"};
// Must stay in the order of kEvents: kOnNotify, 0, is the index fireEvent uses to find onNotify.
enum Event : size_t { kOnNotify };

// Class data shared by every MCI instance; aliasCounter numbers generated aliases across all of
// them.
struct MciClass {
  HostContext* host;
  WindowWrapper wrapWindow;
  uint32_t aliasCounter = 0;  // for objects opened without an alias
};

// One MCI instance's state, owned by its script instance. Property writes only store values here;
// commands read them when they run. Copying is deleted because the destructor closes the device
// and destroys the window this object holds.
struct MciObject {
  MciObject(HostContext& context, script::Engine& owner) : host(&context), engine(&owner) {}
  MciObject(const MciObject&) = delete;
  MciObject& operator=(const MciObject&) = delete;
  ~MciObject() {
    // The close is sent directly rather than through send, so no notify or wait bits and no
    // callback window go with it.
    if (deviceId != 0) {
      MciParameters parameters;
      host->platform().media().sendCommand(deviceId, mci::kClose, 0, parameters);
    }
    if (window != 0) host->platform().destroyWindow(window);
  }

  HostContext* host;
  script::Engine* engine;
  // Filled in by construct just after makeInstance; playbackProcedure uses it as the target of
  // onNotify.
  script::HostInstance* self = nullptr;
  // 0 means no device is open.
  uint32_t deviceId = 0;
  // The result of the last command sent through send; error and errorMsg report it.
  uint32_t lastError = 0;
  // Unset fields read back as null; openDevice adds the type and element flags only for those
  // present.
  std::optional<std::string> deviceType, fileName, alias;
  bool notify = false, wait = false, sharable = false, recordMode = false;
  // A from or to of -1 leaves that range flag out of play and record; openDevice resets both to
  // -1.
  int32_t from = -1, to = -1, frames = 0, track = 0, channel = 0;
  int32_t left = 0, top = 0, width = 0, height = 0;
  // 0 when createWindow failed; the destructor and playerWindow check for that.
  WindowHandle window = 0;
};

MciObject& objectOf(NativeCall& call) {
  return call.instance<MciObject>();
}

platform::MediaService& mediaOf(MciObject& object) {
  return object.host->platform().media();
}

// A device command with the object's notify and wait bits, answered to the
// playback window; the result is the last error.
uint32_t send(MciObject& object, uint32_t message, uint32_t flags, MciParameters& parameters) {
  // Every command through here records its result in lastError, so error and errorMsg describe the
  // most recent one. The playback window is passed as the callback even when notify is off.
  if (object.notify) flags |= mci::kNotify;
  if (object.wait) flags |= mci::kWait;
  parameters.callback = object.window;
  object.lastError = mediaOf(object).sendCommand(object.deviceId, message, flags, parameters);
  return object.lastError;
}

uint32_t send(MciObject& object, uint32_t message, uint32_t flags) {
  MciParameters parameters;
  return send(object, message, flags, parameters);
}

// The playback window's procedure: the device's notifications go to
// onNotify; the window's size and paint follow its child or the device.
intptr_t playbackProcedure(MciObject& object, WindowHandle window, uint32_t message, uintptr_t wParam,
                           intptr_t lParam) {
  platform::Platform& desktop = object.host->platform();
  // Listed on every message, since both size and paint choose by whether the window has a child.
  const std::vector<WindowHandle> children = desktop.childWindows(window);
  switch (message) {
    case mci::kMmNotify: {
      // onNotify is called with the integer 1 and wParam as its arguments.
      const Value argv[] = {Value::fromInteger(1), Value::fromInteger(static_cast<int64_t>(wParam))};
      script::fireEvent(*object.engine, Value::fromHost(object.self), kOnNotify, argv);
      return 0;
    }
    case platform::wm::kSize:
      // A child window, if any, is stretched over the whole client area; without one, an open
      // device's video destination is resized to the client area instead.
      if (!children.empty()) {
        desktop.moveWindow(children.front(), desktop.clientRect(window), true);
      } else if (object.deviceId != 0) {
        MciParameters parameters;
        parameters.rect = desktop.clientRect(window);
        send(object, mci::kPut, mci::kDgvPutDestination | mci::kDgvRect, parameters);
      }
      return 0;
    case platform::wm::kPaint:
      if (!children.empty()) {
        desktop.invalidate(children.front());
      } else if (object.deviceId != 0) {
        MciParameters parameters;
        parameters.rect = desktop.clientRect(window);
        // Sent directly rather than through send, so painting leaves lastError alone and always
        // carries kWait, whatever the object's wait flag.
        mediaOf(object).sendCommand(object.deviceId, mci::kUpdate,
                                    mci::kDgvUpdateHdc | mci::kDgvUpdatePaint | mci::kWait, parameters);
      }
      return desktop.defaultWindowProcedure(window, message, wParam, lParam);
    case platform::wm::kDestroy:
      // A script may destroy the window; the video must not draw into it.
      if (object.deviceId != 0) {
        MciParameters parameters;
        // Sent directly, so lastError is unchanged by the window going away.
        mediaOf(object).sendCommand(object.deviceId, mci::kWindow, mci::kDgvWindowHwnd, parameters);
      }
      return desktop.defaultWindowProcedure(window, message, wParam, lParam);
    default:
      return desktop.defaultWindowProcedure(window, message, wParam, lParam);
  }
}

void createPlaybackWindow(MciObject& object) {
  platform::Platform& desktop = object.host->platform();
  const WindowHandle main = object.host->mainWindow();
  // Without a main window (a script run before it exists) the window stands
  // alone, hidden, so notifications still arrive.
  object.window = desktop.createWindow({.className = kPlaybackClass,
                                        .title = "Playback",
                                        .style = main ? platform::ws::kChild : platform::ws::kPopup,
                                        .exStyle = 0,
                                        .x = 0,
                                        .y = 0,
                                        .width = 0,
                                        .height = 0,
                                        .parent = main});
  if (object.window == 0) return;
  // The procedure holds a raw pointer; it stays valid because the MciObject destroys the window in
  // its own destructor.
  MciObject* target = &object;
  desktop.setWindowProcedure(object.window, [target](WindowHandle w, uint32_t m, uintptr_t wp, intptr_t lp) {
    return playbackProcedure(*target, w, m, wp, lp);
  });
}

void construct(NativeCall& call) {
  MciClass& data = call.classData<MciClass>();
  // The MciObject is built before the script instance; `made` keeps a pointer to it after
  // ownership moves into makeInstance.
  auto object = std::make_unique<MciObject>(*data.host, call.engine);
  MciObject* made = object.get();
  createPlaybackWindow(*made);
  script::makeInstance(call.engine, call.cls, script::owned(std::move(object)), call.result);
  // self is only known once makeInstance has filled call.result.
  made->self = call.result.host;
}

// Properties.

Value textOrNull(NativeCall& call, const std::optional<std::string>& text) {
  return text ? script::stringFromAnsi(call.engine, *text) : Value::null();
}

void storeText(NativeCall& call, std::optional<std::string>& into) {
  // Any value is converted with toAnsi; a missing argument leaves the field as it was.
  if (const Value* value = call.args.at(1)) into = script::toAnsi(call.engine, *value);
}

template <std::optional<std::string> MciObject::*Field>
void getText(NativeCall& call) {
  call.result = textOrNull(call, objectOf(call).*Field);
}
template <std::optional<std::string> MciObject::*Field>
void setText(NativeCall& call) {
  storeText(call, objectOf(call).*Field);
}

template <bool MciObject::*Field>
void getFlag(NativeCall& call) {
  call.result = Value::boolean(objectOf(call).*Field);
}
template <bool MciObject::*Field>
void setFlag(NativeCall& call) {
  const Value* value = call.args.at(1);
  // Integers and Booleans both count, nonzero meaning true; any other type leaves the flag
  // unchanged.
  if (value && (value->is(Tag::Integer) || value->is(Tag::Boolean))) objectOf(call).*Field = value->integer != 0;
}

template <int32_t MciObject::*Field>
void getNumber(NativeCall& call) {
  call.result = Value::fromInteger(objectOf(call).*Field);
}
template <int32_t MciObject::*Field>
void setInteger(NativeCall& call) {
  // The 64-bit integer is cast straight to 32 bits; a non-Integer leaves the field as it was.
  if (const auto value = call.args.integer(1)) objectOf(call).*Field = static_cast<int32_t>(*value);
}
// Geometry takes a Float too, truncated.
template <int32_t MciObject::*Field>
void setGeometry(NativeCall& call) {
  const Value* value = call.args.at(1);
  if (value && value->is(Tag::Integer)) objectOf(call).*Field = static_cast<int32_t>(value->integer);
  if (value && value->is(Tag::Float) && std::isfinite(value->number)) {
    const double clamped = std::clamp(value->number, double{std::numeric_limits<int32_t>::min()},
                                      double{std::numeric_limits<int32_t>::max()});
    objectOf(call).*Field = static_cast<int32_t>(clamped);
  }
}

void setAudio(MciObject& object, uint32_t channels, bool on) {
  MciParameters parameters;
  parameters.audio = channels;
  send(object, mci::kSet, mci::kSetAudio | (on ? mci::kSetOn : mci::kSetOff), parameters);
}

// The stored channel changes even for values other than 0, 1 and 2, which send nothing. 0 turns
// all audio on, 1 keeps left on and right off, 2 the reverse. Each setAudio is its own kSet, so
// lastError ends with the result of the last one.
void setChannel(NativeCall& call) {
  const auto value = call.args.integer(1);
  if (!value) return;
  MciObject& object = objectOf(call);
  object.channel = static_cast<int32_t>(*value);
  switch (object.channel) {
    case 0:
      setAudio(object, mci::kSetAudioAll, true);
      break;
    case 1:
      setAudio(object, mci::kSetAudioLeft, true);
      setAudio(object, mci::kSetAudioRight, false);
      break;
    case 2:
      setAudio(object, mci::kSetAudioLeft, false);
      setAudio(object, mci::kSetAudioRight, true);
      break;
    default:
      break;
  }
}

void getDeviceId(NativeCall& call) {
  call.result = Value::fromInteger(objectOf(call).deviceId);
}
void getError(NativeCall& call) {
  // True when the last command sent through send failed.
  call.result = Value::boolean(objectOf(call).lastError != 0);
}
void getErrorMsg(NativeCall& call) {
  std::string text = platform::mciErrorText(objectOf(call).lastError);
  // A 200-character message, for example, is cut to its first 127 characters.
  text.resize(std::min(text.size(), kErrorTextLimit - 1));
  call.result = script::stringFromAnsi(call.engine, text);
}

template <uint32_t Item>
void getCapability(NativeCall& call) {
  MciParameters parameters;
  parameters.item = Item;
  // The answer is true when the returned word is nonzero.
  send(objectOf(call), mci::kGetDevCaps, mci::kGetDevCapsItem, parameters);
  call.result = Value::boolean(parameters.returned != 0);
}

// A status item; with `flags` mci::kTrack the object's track is asked.
uint32_t status(MciObject& object, uint32_t item, uint32_t flags) {
  MciParameters parameters;
  parameters.item = item;
  parameters.track = static_cast<uint32_t>(object.track);
  send(object, mci::kStatus, mci::kStatusItem | flags, parameters);
  return parameters.returned;
}

template <uint32_t Item, uint32_t Flags = 0>
void getStatus(NativeCall& call) {
  call.result = Value::fromInteger(status(objectOf(call), Item, Flags));
}

// The format goes straight to the device and is not stored on the object; the timeFormat getter
// asks the device again through status.
void setTimeFormat(NativeCall& call) {
  const auto value = call.args.integer(1);
  if (!value) return;
  MciParameters parameters;
  parameters.timeFormat = static_cast<uint32_t>(*value);
  send(objectOf(call), mci::kSet, mci::kSetTimeFormat, parameters);
}

void getPlayerWindow(NativeCall& call) {
  const WindowHandle window = objectOf(call).window;
  // Each read wraps the handle anew with the class's WindowWrapper; no window reads as null.
  call.result = window ? call.classData<MciClass>().wrapWindow(window) : Value::null();
}

// command is write-only: reading it gives undefined.
void getNothing(NativeCall& call) {
  call.result = Value::undefined();
}

// Commands.

// Binds the playback window to a video device, sized as the object asks or
// as the video is, and shows it.
void showVideo(MciObject& object) {
  MciParameters parameters;
  parameters.item = mci::kCapsHasVideo;
  // Stops when the capability query fails or reports no video, leaving the window hidden.
  if (send(object, mci::kGetDevCaps, mci::kGetDevCapsItem, parameters) != 0 || parameters.returned == 0) return;
  parameters = {};
  parameters.window = object.window;
  send(object, mci::kWindow, mci::kDgvWindowHwnd, parameters);
  int width = object.width, height = object.height;
  if (width == 0 || height == 0) {
    parameters = {};
    send(object, mci::kWhere, mci::kDgvWhereSource, parameters);
    width = parameters.rect.width();
    height = parameters.rect.height();
  }
  parameters = {};
  parameters.rect = {0, 0, width, height};
  send(object, mci::kPut, mci::kDgvPutDestination | mci::kDgvRect, parameters);
  platform::Platform& desktop = object.host->platform();
  desktop.setWindowPos(object.window, 0, object.left, object.top, width, height, platform::swp::kNoZOrder);
  desktop.showWindow(object.window, platform::sw::kShow);
}

// deviceId is cleared only when the close succeeds, so a failed close keeps the id. The window is
// hidden whenever a device had been open, whether or not the close succeeded.
void closeDevice(MciObject& object) {
  const bool wasOpen = object.deviceId != 0;
  if (send(object, mci::kClose, 0) == 0) object.deviceId = 0;
  if (wasOpen && object.window) object.host->platform().showWindow(object.window, platform::sw::kHide);
}

void openDevice(MciObject& object, MciClass& data) {
  // A second open would lose the first device, open until the process ends.
  if (object.deviceId != 0) closeDevice(object);
  MciParameters parameters;
  // The alias flag is always set, since every open names an alias.
  uint32_t flags = mci::kOpenAlias;
  if (object.sharable) flags |= mci::kOpenShareable;
  if (object.deviceType && !object.deviceType->empty()) {
    flags |= mci::kOpenType;
    parameters.deviceType = *object.deviceType;
  }
  if (object.fileName) {
    flags |= mci::kOpenElement;
    parameters.element = *object.fileName;
  }
  // The counter belongs to the class, so generated aliases differ between objects; the alias stays
  // on the object and is reused by its later opens.
  if (!object.alias) object.alias = "_Ember_MCI_" + std::to_string(data.aliasCounter++);
  parameters.alias = *object.alias;
  // Cleared before sending so a failed open leaves the object with no device and showVideo is not
  // reached.
  object.deviceId = 0;
  if (send(object, mci::kOpen, flags, parameters) != 0) return;
  object.deviceId = parameters.deviceId;
  // A fresh device starts with no play or record range.
  object.from = object.to = -1;
  showVideo(object);
}

// MCI_FROM and MCI_TO as the object gives them.
uint32_t rangeFlags(const MciObject& object, MciParameters& parameters) {
  uint32_t flags = 0;
  if (object.from >= 0) {
    flags |= mci::kFrom;
    parameters.from = static_cast<uint32_t>(object.from);
  }
  if (object.to >= 0) {
    flags |= mci::kTo;
    parameters.to = static_cast<uint32_t>(object.to);
  }
  return flags;
}

void playOrRecord(MciObject& object, uint32_t message, uint32_t extraFlags) {
  MciParameters parameters;
  const uint32_t flags = rangeFlags(object, parameters) | extraFlags;
  send(object, message, flags, parameters);
}

// A positioning command; a play after it starts where it left the device.
void position(MciObject& object, uint32_t message, uint32_t flags, MciParameters& parameters) {
  if (send(object, message, flags, parameters) == 0) object.from = -1;
}

// Names match ignoring case; an unknown name sends nothing and leaves lastError as it was. The one
// parameters block serves whichever branch runs.
void runCommand(MciObject& object, MciClass& data, std::string_view name) {
  MciParameters parameters;
  const auto is = [&](std::string_view command) { return text::equalsIgnoringCase(name, command); };
  if (is("open")) {
    openDevice(object, data);
  } else if (is("close")) {
    closeDevice(object);
  } else if (is("play")) {
    playOrRecord(object, mci::kPlay, 0);
  } else if (is("record")) {
    // recordMode true overwrites, false inserts; the range comes from from and to as for play.
    playOrRecord(object, mci::kRecord, object.recordMode ? mci::kRecordOverwrite : mci::kRecordInsert);
  } else if (is("pause")) {
    send(object, mci::kPause, 0);
  } else if (is("stop")) {
    send(object, mci::kStop, 0);
  } else if (is("resume")) {
    send(object, mci::kResume, 0);
  } else if (is("back") || is("step")) {
    parameters.frames = static_cast<uint32_t>(object.frames);
    // The count only counts with its flag, back as well as forwards.
    position(object, mci::kStep, mci::kDgvStepFrames | (is("back") ? mci::kDgvStepReverse : 0), parameters);
  } else if (is("prev")) {
    // prev and next seek to the start and end and, like step, clear from on success.
    position(object, mci::kSeek, mci::kSeekToStart, parameters);
  } else if (is("next")) {
    position(object, mci::kSeek, mci::kSeekToEnd, parameters);
  } else if (is("seek")) {
    // seek goes to `to` as stored, without consulting rangeFlags.
    parameters.to = static_cast<uint32_t>(object.to);
    position(object, mci::kSeek, mci::kTo, parameters);
  } else if (is("eject")) {
    send(object, mci::kSet, mci::kSetDoorOpen);
  } else if (is("save")) {
    // With no fileName an empty name is sent.
    parameters.element = object.fileName.value_or("");
    send(object, mci::kSave, mci::kSaveFile, parameters);
  } else if (is("update")) {
    // Repaints the rectangle given by the object's own width and height.
    parameters.rect = {0, 0, object.width, object.height};
    send(object, mci::kUpdate, mci::kDgvUpdateHdc | mci::kDgvRect, parameters);
  } else if (is("where")) {
    // On success the video's source size is copied into width and height, which showVideo uses on
    // the next open; on failure they stay as they were.
    if (send(object, mci::kWhere, mci::kDgvWhereSource, parameters) != 0) return;
    object.width = parameters.rect.width();
    object.height = parameters.rect.height();
  }
}

void setCommand(NativeCall& call) {
  // A non-String write is ignored; the text is converted to ANSI before it is matched.
  if (const auto name = stringArgument(call, 1)) runCommand(objectOf(call), call.classData<MciClass>(), *name);
}

// Methods, on the class value and on instances alike.

void sendCmdString(NativeCall& call) {
  // Sent without a device and outside send, so neither notify or wait bits nor lastError are
  // involved. A non-String argument leaves the result untouched.
  const auto text = stringArgument(call, 1);
  if (!text) return;
  platform::MediaService& media = call.classData<MciClass>().host->platform().media();
  std::string answer;
  const uint32_t error = media.sendString(*text, answer, kCommandAnswerLimit);
  // A failed string answers with the error text in place of the device's answer.
  if (error != 0) answer = platform::mciErrorText(error);
  call.result = script::stringFromAnsi(call.engine, answer);
}

void getDevices(NativeCall& call) {
  platform::MediaService& media = call.classData<MciClass>().host->platform().media();
  MciParameters count;
  // The count query comes first; when it fails the result stays an empty array.
  const uint32_t failed = media.sendCommand(mci::kAllDeviceId, mci::kSysInfo, mci::kSysInfoQuantity, count);
  Value names = script::newArray(call.engine);
  // Set before the loop so the early return still answers with the array.
  call.result = names;
  if (failed) return;
  // Devices are numbered from 1 and stored at index number - 1. A name whose query fails or
  // reaches 512 characters is stored as an empty string, so the array's length still equals the
  // count.
  for (uint32_t number = 1; number <= count.returned; ++number) {
    MciParameters name;
    name.number = number;
    const bool read =
        media.sendCommand(mci::kAllDeviceId, mci::kSysInfo, mci::kSysInfoName, name) == 0 && name.text.size() < 512;
    script::setElement(call.engine, *names.array, number - 1,
                       script::stringFromAnsi(call.engine, read ? name.text : std::string()));
  }
}

// The packed forms: one argument a byte, lowest first, in MCI's 32 bits.
template <int Count>
void pack(NativeCall& call) {
  // Argument i + 1 becomes byte i, e.g. makeHMS(1, 2, 3) is 1 + 2 * 256 + 3 * 65536 = 197121. A
  // missing or non-Integer part leaves the result unset. Parts are not masked, so a value above
  // 255 adds into the higher bytes.
  uint32_t packed = 0;
  for (int i = 0; i < Count; ++i) {
    const auto part = call.args.integer(i + 1);
    if (!part) return;
    packed += static_cast<uint32_t>(*part) << (8 * i);
  }
  call.result = Value::fromInteger(packed);
}

template <int Byte>
void unpack(NativeCall& call) {
  if (const auto packed = call.args.integer(1)) {
    // Shifts right by 8 per byte and masks, e.g. hmsMinute(197121) gives 2. The cast to uint64_t
    // makes a negative input shift as unsigned.
    call.result = Value::fromInteger((static_cast<uint64_t>(*packed) >> (8 * Byte)) & 0xFF);
  }
}

// The same table serves instances and the class value, so these run without an instance as
// MCI.makeHMS(...); the first script argument is argument 1 throughout.
constexpr script::MethodEntry kMethods[] = {
    {"toString", objectText},   {"sendCmdString", sendCmdString},
    {"getDevices", getDevices}, {"makeHMS", pack<3>},
    {"makeMSF", pack<3>},       {"makeTMSF", pack<4>},
    {"hmsHour", unpack<0>},     {"msfMinute", unpack<0>},
    {"tmsfTrack", unpack<0>},   {"hmsMinute", unpack<1>},
    {"msfSecond", unpack<1>},   {"tmsfMinute", unpack<1>},
    {"hmsSecond", unpack<2>},   {"msfFrame", unpack<2>},
    {"tmsfSecond", unpack<2>},  {"tmsfFrame", unpack<3>},
};

// Setters read the written value as argument 1; entries with only a getter have no setter.
constexpr script::PropertyEntry kProperties[] = {
    {"deviceType", getText<&MciObject::deviceType>, setText<&MciObject::deviceType>},
    {"fileName", getText<&MciObject::fileName>, setText<&MciObject::fileName>},
    {"alias", getText<&MciObject::alias>, setText<&MciObject::alias>},
    {"notify", getFlag<&MciObject::notify>, setFlag<&MciObject::notify>},
    {"wait", getFlag<&MciObject::wait>, setFlag<&MciObject::wait>},
    {"sharable", getFlag<&MciObject::sharable>, setFlag<&MciObject::sharable>},
    {"recordMode", getFlag<&MciObject::recordMode>, setFlag<&MciObject::recordMode>},
    {"from", getNumber<&MciObject::from>, setInteger<&MciObject::from>},
    {"to", getNumber<&MciObject::to>, setInteger<&MciObject::to>},
    {"frames", getNumber<&MciObject::frames>, setInteger<&MciObject::frames>},
    {"track", getNumber<&MciObject::track>, setInteger<&MciObject::track>},
    {"left", getNumber<&MciObject::left>, setGeometry<&MciObject::left>},
    {"top", getNumber<&MciObject::top>, setGeometry<&MciObject::top>},
    {"width", getNumber<&MciObject::width>, setGeometry<&MciObject::width>},
    {"height", getNumber<&MciObject::height>, setGeometry<&MciObject::height>},
    {"channel", getNumber<&MciObject::channel>, setChannel},
    {"deviceID", getDeviceId},
    {"error", getError},
    {"errorMsg", getErrorMsg},
    {"canEject", getCapability<mci::kCapsCanEject>},
    {"canPlay", getCapability<mci::kCapsCanPlay>},
    {"canRecord", getCapability<mci::kCapsCanRecord>},
    {"canStep", getCapability<mci::kCapsHasVideo>},
    {"length", getStatus<mci::kStatusLength>},
    {"position", getStatus<mci::kStatusPosition>},
    {"mode", getStatus<mci::kStatusMode>},
    {"tracks", getStatus<mci::kStatusNumberOfTracks>},
    {"timeFormat", getStatus<mci::kStatusTimeFormat>, setTimeFormat},
    {"start", getStatus<mci::kStatusPosition, mci::kStatusStart>},
    {"trackLength", getStatus<mci::kStatusLength, mci::kTrack>},
    {"trackPosition", getStatus<mci::kStatusPosition, mci::kTrack>},
    {"command", getNothing, setCommand},
    {"playerWindow", getPlayerWindow},
};

// call and construct are the same function, so MCI() and new MCI() both make a new instance.
constexpr script::NativeClass kMci{
    .name = "MCI",
    .methods = kMethods,
    .classMethods = kMethods,
    .properties = kProperties,
    .events = kEvents,
    .call = construct,
    .construct = construct,
};

}  // namespace

void registerMci(script::Engine& engine, HostContext& host, WindowWrapper wrapWindow) {
  // The playback window class is registered before the MCI class, so it exists when
  // createPlaybackWindow first names it.
  host.platform().registerWindowClass({kPlaybackClass, nullptr});
  script::registerNativeClass(engine, kMci,
                              script::owned(std::make_unique<MciClass>(MciClass{&host, std::move(wrapWindow)})));
}

}  // namespace plumet::hostobjects
