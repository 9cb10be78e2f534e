// The media control interface as scripts know it: command messages, flags,
// items, time formats, modes, notification codes and error numbers keep
// their Windows values, and command strings ("play a from 0 notify") are
// parsed into the same messages. The devices behind it are the media
// service's (media.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "platform/geometry.h"
#include "platform/windows.h"

namespace plumet::platform {

namespace mci {
// Command messages.
inline constexpr uint32_t kOpen = 0x0803;
inline constexpr uint32_t kClose = 0x0804;
inline constexpr uint32_t kPlay = 0x0806;
inline constexpr uint32_t kSeek = 0x0807;
inline constexpr uint32_t kStop = 0x0808;
inline constexpr uint32_t kPause = 0x0809;
inline constexpr uint32_t kInfo = 0x080A;
inline constexpr uint32_t kGetDevCaps = 0x080B;
inline constexpr uint32_t kSet = 0x080D;
inline constexpr uint32_t kStep = 0x080E;
inline constexpr uint32_t kRecord = 0x080F;
inline constexpr uint32_t kSysInfo = 0x0810;
inline constexpr uint32_t kSave = 0x0813;
inline constexpr uint32_t kStatus = 0x0814;
inline constexpr uint32_t kWindow = 0x0841;
inline constexpr uint32_t kPut = 0x0842;
inline constexpr uint32_t kWhere = 0x0843;
inline constexpr uint32_t kUpdate = 0x0854;
inline constexpr uint32_t kResume = 0x0855;

// The message a device's callback window receives: wParam the code below,
// lParam the device ID.
inline constexpr uint32_t kMmNotify = 0x03B9;
inline constexpr uint32_t kNotifySuccessful = 1;
inline constexpr uint32_t kNotifySuperseded = 2;
inline constexpr uint32_t kNotifyAborted = 4;
inline constexpr uint32_t kNotifyFailure = 8;

// Flags of every command.
inline constexpr uint32_t kNotify = 0x1;
inline constexpr uint32_t kWait = 0x2;
inline constexpr uint32_t kFrom = 0x4;
inline constexpr uint32_t kTo = 0x8;
inline constexpr uint32_t kTrack = 0x10;

inline constexpr uint32_t kOpenShareable = 0x100;
inline constexpr uint32_t kOpenElement = 0x200;
inline constexpr uint32_t kOpenAlias = 0x400;
inline constexpr uint32_t kOpenType = 0x2000;

inline constexpr uint32_t kSeekToStart = 0x100;
inline constexpr uint32_t kSeekToEnd = 0x200;

inline constexpr uint32_t kStatusItem = 0x100;
inline constexpr uint32_t kStatusStart = 0x200;
inline constexpr uint32_t kStatusLength = 1;
inline constexpr uint32_t kStatusPosition = 2;
inline constexpr uint32_t kStatusNumberOfTracks = 3;
inline constexpr uint32_t kStatusMode = 4;
inline constexpr uint32_t kStatusMediaPresent = 5;
inline constexpr uint32_t kStatusTimeFormat = 6;
inline constexpr uint32_t kStatusReady = 7;
inline constexpr uint32_t kStatusCurrentTrack = 8;

inline constexpr uint32_t kModeNotReady = 524;
inline constexpr uint32_t kModeStop = 525;
inline constexpr uint32_t kModePlay = 526;
inline constexpr uint32_t kModeRecord = 527;
inline constexpr uint32_t kModeSeek = 528;
inline constexpr uint32_t kModePause = 529;
inline constexpr uint32_t kModeOpen = 530;

inline constexpr uint32_t kGetDevCapsItem = 0x100;
inline constexpr uint32_t kCapsCanRecord = 1;
inline constexpr uint32_t kCapsHasAudio = 2;
inline constexpr uint32_t kCapsHasVideo = 3;
inline constexpr uint32_t kCapsDeviceType = 4;
inline constexpr uint32_t kCapsUsesFiles = 5;
inline constexpr uint32_t kCapsCompoundDevice = 6;
inline constexpr uint32_t kCapsCanEject = 7;
inline constexpr uint32_t kCapsCanPlay = 8;
inline constexpr uint32_t kCapsCanSave = 9;

inline constexpr uint32_t kDevTypeDigitalVideo = 520;
inline constexpr uint32_t kDevTypeWaveformAudio = 522;
inline constexpr uint32_t kDevTypeSequencer = 523;

inline constexpr uint32_t kSetDoorOpen = 0x100;
inline constexpr uint32_t kSetDoorClosed = 0x200;
inline constexpr uint32_t kSetTimeFormat = 0x400;
inline constexpr uint32_t kSetAudio = 0x800;
inline constexpr uint32_t kSetOn = 0x2000;
inline constexpr uint32_t kSetOff = 0x4000;
inline constexpr uint32_t kSetAudioAll = 0;
inline constexpr uint32_t kSetAudioLeft = 1;
inline constexpr uint32_t kSetAudioRight = 2;

inline constexpr uint32_t kFormatMilliseconds = 0;
inline constexpr uint32_t kFormatFrames = 3;
inline constexpr uint32_t kFormatBytes = 8;
inline constexpr uint32_t kFormatSamples = 9;

inline constexpr uint32_t kRecordInsert = 0x100;
inline constexpr uint32_t kRecordOverwrite = 0x200;
inline constexpr uint32_t kSaveFile = 0x100;

inline constexpr uint32_t kSysInfoQuantity = 0x100;
inline constexpr uint32_t kSysInfoOpen = 0x200;
inline constexpr uint32_t kSysInfoName = 0x400;
inline constexpr uint32_t kAllDeviceId = 0xFFFFFFFF;

inline constexpr uint32_t kInfoProduct = 0x100;
inline constexpr uint32_t kInfoFile = 0x200;

// Digital-video flags.
inline constexpr uint32_t kDgvRect = 0x10000;
inline constexpr uint32_t kDgvStepReverse = 0x10000;
inline constexpr uint32_t kDgvStepFrames = 0x20000;
inline constexpr uint32_t kDgvWindowHwnd = 0x10000;
inline constexpr uint32_t kDgvWhereSource = 0x20000;
inline constexpr uint32_t kDgvWhereDestination = 0x40000;
inline constexpr uint32_t kDgvPutSource = 0x20000;
inline constexpr uint32_t kDgvPutDestination = 0x40000;
inline constexpr uint32_t kDgvUpdateHdc = 0x20000;
inline constexpr uint32_t kDgvUpdatePaint = 0x40000;

// Error numbers (0 is success).
inline constexpr uint32_t kErrInvalidDeviceId = 257;
inline constexpr uint32_t kErrUnrecognizedKeyword = 259;
inline constexpr uint32_t kErrUnrecognizedCommand = 261;
inline constexpr uint32_t kErrHardware = 262;
inline constexpr uint32_t kErrInvalidDeviceName = 263;
inline constexpr uint32_t kErrCannotLoadDriver = 266;
inline constexpr uint32_t kErrMissingCommandString = 267;
inline constexpr uint32_t kErrParamOverflow = 268;
inline constexpr uint32_t kErrMissingStringArgument = 269;
inline constexpr uint32_t kErrBadInteger = 270;
inline constexpr uint32_t kErrMissingParameter = 273;
inline constexpr uint32_t kErrUnsupportedFunction = 274;
inline constexpr uint32_t kErrFileNotFound = 275;
inline constexpr uint32_t kErrDeviceNotReady = 276;
inline constexpr uint32_t kErrCannotUseAll = 279;
inline constexpr uint32_t kErrExtensionNotFound = 281;
inline constexpr uint32_t kErrOutOfRange = 282;
inline constexpr uint32_t kErrFlagsNotCompatible = 284;
inline constexpr uint32_t kErrFileNotSaved = 286;
inline constexpr uint32_t kErrDuplicateAlias = 289;
inline constexpr uint32_t kErrBadConstant = 290;
inline constexpr uint32_t kErrMissingDeviceName = 292;
inline constexpr uint32_t kErrBadTimeFormat = 293;
inline constexpr uint32_t kErrNoClosingQuote = 294;
inline constexpr uint32_t kErrDuplicateFlags = 295;
inline constexpr uint32_t kErrInvalidFile = 296;
inline constexpr uint32_t kErrNewRequiresAlias = 299;
inline constexpr uint32_t kErrNonapplicableFunction = 302;
inline constexpr uint32_t kErrFilenameRequired = 304;
inline constexpr uint32_t kErrExtraCharacters = 305;
inline constexpr uint32_t kErrDeviceLength = 310;
inline constexpr uint32_t kErrNoInteger = 312;
inline constexpr uint32_t kErrWaveInputsUnsuitable = 328;

// Longest device name or alias a command string may give.
inline constexpr size_t kMaxDeviceName = 78;
}  // namespace mci

// The parameter block of every command: each command reads and writes the
// fields its flags name.
struct MciParameters {
  WindowHandle callback = 0;  // receives kMmNotify when kNotify is given
  uint32_t from = 0, to = 0;
  uint32_t item = 0, track = 0;            // status and capability items
  uint32_t returned = 0;                   // what status, capability and sysinfo answer
  std::string deviceType, element, alias;  // open
  uint32_t deviceId = 0;                   // what open answers
  uint32_t number = 0;                     // sysinfo's device number
  std::string text;                        // what sysinfo and info answer
  uint32_t frames = 0;                     // step
  uint32_t timeFormat = 0;                 // set
  uint32_t audio = 0;                      // set: kSetAudio*
  WindowHandle window = 0;                 // window
  Rect rect;                               // put, where, update
  uintptr_t deviceContext = 0;             // update
};

// The text of an error number; empty for numbers MCI does not know.
std::string mciErrorText(uint32_t error);

// How a command string's result is written back as text.
enum class MciAnswer {
  kNone,
  kInteger,     // `returned` in decimal
  kDeviceId,    // open: the new device's ID
  kBoolean,     // "true" or "false"
  kMode,        // "playing", "stopped", ...
  kTimeFormat,  // "milliseconds", "frames", ...
  kDeviceType,  // "waveaudio", "digitalvideo", ...
  kText,        // `text`
  kRect,        // "left top width height"
};

// A command string taken apart: the device it names ("all" included), the
// command message and the flags and parameters the words after it chose.
struct MciCommandString {
  std::string device;
  uint32_t message = 0;
  uint32_t flags = 0;
  MciParameters parameters;
  MciAnswer answer = MciAnswer::kNone;
};

// The command, or the error number that explains why the text is none.
std::variant<MciCommandString, uint32_t> parseMciCommand(std::string_view text);

}  // namespace plumet::platform
