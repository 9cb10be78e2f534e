/*
 * Turns an MCI command string into a message, flags, parameters and the kind of answer expected,
 * and maps error codes to their texts. parseMciCommand splits the string into words, picks a
 * CommandGrammar by the first word and takes the second word as the device. It then matches
 * keywords against kCommon and the command's own table, ORing each keyword's flags into the
 * command while takeOperand fills the parameters. checkCommand applies the rules of each command
 * afterwards, and for open resolveOpenDevice decides whether the device word is a type, a file or
 * "new". Any failure comes back as an mci error code instead of a command.
 */
#include "platform/mci.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <span>
#include <vector>

#include "base/text.h"

namespace plumet::platform {

namespace {

struct ErrorText {
  uint32_t error;
  std::string_view text;
};

// Searched in order by mciErrorText; code 0 has a text of its own.
constexpr ErrorText kErrorTexts[] = {
    {0, "The specified command was carried out."},
    {mci::kErrInvalidDeviceId, "Invalid MCI device ID. Use the ID returned when opening the MCI device."},
    {mci::kErrUnrecognizedKeyword, "The driver cannot recognize the specified command parameter."},
    {mci::kErrUnrecognizedCommand, "The driver cannot recognize the specified command."},
    {mci::kErrHardware, "There is a problem with your media device. Make sure it is working correctly."},
    {mci::kErrInvalidDeviceName, "The specified device is not open or is not recognized by MCI."},
    {mci::kErrCannotLoadDriver, "The specified device driver will not load properly."},
    {mci::kErrMissingCommandString, "No command was specified."},
    {mci::kErrParamOverflow,
     "The output string was too large to fit in the return buffer. Increase the size of the buffer."},
    {mci::kErrMissingStringArgument,
     "The specified command requires a character-string parameter. Please provide one."},
    {mci::kErrBadInteger, "The specified integer is invalid for this command."},
    {mci::kErrMissingParameter, "The specified command requires a parameter. Please supply one."},
    {mci::kErrUnsupportedFunction, "The MCI device you are using does not support the specified command."},
    {mci::kErrFileNotFound, "Cannot find the specified file. Make sure the path and filename are correct."},
    {mci::kErrDeviceNotReady, "The device is not ready."},
    {mci::kErrCannotUseAll, "Cannot use 'all' as the device name with the specified command."},
    {mci::kErrExtensionNotFound, "Cannot determine the device type from the given filename extension."},
    {mci::kErrOutOfRange, "The specified parameter is out of range for the specified command."},
    {mci::kErrFlagsNotCompatible, "The specified parameters cannot be used together."},
    {mci::kErrFileNotSaved, "Cannot save the specified file. Make sure you have enough disk space."},
    {mci::kErrDuplicateAlias, "The specified alias is already being used in this application. Use a unique alias."},
    {mci::kErrBadConstant, "The specified parameter is invalid for this command."},
    {mci::kErrMissingDeviceName,
     "The specified command requires an alias, file, driver, or device name. Please supply one."},
    {mci::kErrBadTimeFormat, "The specified value for the time format is invalid."},
    {mci::kErrNoClosingQuote,
     "A closing double-quotation mark is missing from the parameter value. Please supply one."},
    {mci::kErrDuplicateFlags, "A parameter or value was specified twice. Only specify it once."},
    {mci::kErrInvalidFile,
     "The specified file cannot be played on the specified MCI device. The file may be corrupt, or not in the "
     "correct format."},
    {mci::kErrNewRequiresAlias, "An alias must be used with the 'new' device name."},
    {mci::kErrNonapplicableFunction,
     "Cannot carry out the commands in the order specified. Correct the command sequence, and then try again."},
    {mci::kErrFilenameRequired, "The specified command requires a filename. Please supply one."},
    {mci::kErrExtraCharacters, "Cannot specify extra characters after a string enclosed in quotation marks."},
    {mci::kErrDeviceLength, "Specify a device or driver name that is less than 79 characters."},
    {mci::kErrNoInteger, "The specified command requires an integer parameter. Please provide one."},
    {mci::kErrWaveInputsUnsuitable, "There is no wave device that can record files in the current format."},
};

// What the word or words of a keyword carry into the parameter block.
enum class Field {
  kFlag,  // nothing but the flags
  kFrom,  // an integer operand
  kTo,
  kTrack,
  kFrames,
  kWindowHandle,
  kDeviceContext,
  kNumber,
  kAlias,  // a string operand
  kType,
  kElement,
  kRect,        // four integers
  kItem,        // `value` into item
  kTimeFormat,  // `value` into timeFormat
  kAudio,       // `value` into audio
  kBadFormat,   // a time format no device knows
};

// words holds one or more space-separated words matched without regard to case. flags are ORed
// into the command, value is used only by the kItem, kTimeFormat and kAudio fields, and an answer
// other than kNone replaces the command's.
struct Keyword {
  std::string_view words;
  uint32_t flags;
  Field field = Field::kFlag;
  uint32_t value = 0;
  MciAnswer answer = MciAnswer::kNone;
};

// Where one keyword is a prefix of another, the longer comes first.
constexpr Keyword kCommon[] = {{"notify", mci::kNotify}, {"wait", mci::kWait}};
constexpr Keyword kOpenWords[] = {
    {"alias", mci::kOpenAlias, Field::kAlias},
    {"type", mci::kOpenType, Field::kType},
    {"shareable", mci::kOpenShareable},
};
constexpr Keyword kRange[] = {{"from", mci::kFrom, Field::kFrom}, {"to", mci::kTo, Field::kTo}};
constexpr Keyword kRecordWords[] = {
    {"from", mci::kFrom, Field::kFrom},
    {"to", mci::kTo, Field::kTo},
    {"insert", mci::kRecordInsert},
    {"overwrite", mci::kRecordOverwrite},
};
// findKeyword takes the first match in table order; with "to" first, "seek d to start" would read
// "start" as an integer and fail with kErrBadInteger.
constexpr Keyword kSeekWords[] = {
    {"to start", mci::kSeekToStart},
    {"to end", mci::kSeekToEnd},
    {"to", mci::kTo, Field::kTo},
};
constexpr Keyword kStepWords[] = {
    {"by", mci::kDgvStepFrames, Field::kFrames},
    {"reverse", mci::kDgvStepReverse},
};
// "start" has no item here; checkCommand turns it into a position query.
constexpr Keyword kStatusWords[] = {
    {"length", mci::kStatusItem, Field::kItem, mci::kStatusLength, MciAnswer::kInteger},
    {"position", mci::kStatusItem, Field::kItem, mci::kStatusPosition, MciAnswer::kInteger},
    {"number of tracks", mci::kStatusItem, Field::kItem, mci::kStatusNumberOfTracks, MciAnswer::kInteger},
    {"mode", mci::kStatusItem, Field::kItem, mci::kStatusMode, MciAnswer::kMode},
    {"media present", mci::kStatusItem, Field::kItem, mci::kStatusMediaPresent, MciAnswer::kBoolean},
    {"time format", mci::kStatusItem, Field::kItem, mci::kStatusTimeFormat, MciAnswer::kTimeFormat},
    {"ready", mci::kStatusItem, Field::kItem, mci::kStatusReady, MciAnswer::kBoolean},
    {"current track", mci::kStatusItem, Field::kItem, mci::kStatusCurrentTrack, MciAnswer::kInteger},
    {"start", mci::kStatusStart},
    {"track", mci::kTrack, Field::kTrack},
};
// The bare "time format" comes last, so it matches only when none of the named formats follow, and
// its kBadFormat field fails with kErrBadTimeFormat.
constexpr Keyword kSetWords[] = {
    {"time format milliseconds", mci::kSetTimeFormat, Field::kTimeFormat, mci::kFormatMilliseconds},
    {"time format ms", mci::kSetTimeFormat, Field::kTimeFormat, mci::kFormatMilliseconds},
    {"time format frames", mci::kSetTimeFormat, Field::kTimeFormat, mci::kFormatFrames},
    {"time format bytes", mci::kSetTimeFormat, Field::kTimeFormat, mci::kFormatBytes},
    {"time format samples", mci::kSetTimeFormat, Field::kTimeFormat, mci::kFormatSamples},
    {"time format", mci::kSetTimeFormat, Field::kBadFormat},
    {"audio all", mci::kSetAudio, Field::kAudio, mci::kSetAudioAll},
    {"audio left", mci::kSetAudio, Field::kAudio, mci::kSetAudioLeft},
    {"audio right", mci::kSetAudio, Field::kAudio, mci::kSetAudioRight},
    {"on", mci::kSetOn},
    {"off", mci::kSetOff},
    {"door open", mci::kSetDoorOpen},
    {"door closed", mci::kSetDoorClosed},
};
constexpr Keyword kCapabilityWords[] = {
    {"can record", mci::kGetDevCapsItem, Field::kItem, mci::kCapsCanRecord, MciAnswer::kBoolean},
    {"has audio", mci::kGetDevCapsItem, Field::kItem, mci::kCapsHasAudio, MciAnswer::kBoolean},
    {"has video", mci::kGetDevCapsItem, Field::kItem, mci::kCapsHasVideo, MciAnswer::kBoolean},
    {"device type", mci::kGetDevCapsItem, Field::kItem, mci::kCapsDeviceType, MciAnswer::kDeviceType},
    {"uses files", mci::kGetDevCapsItem, Field::kItem, mci::kCapsUsesFiles, MciAnswer::kBoolean},
    {"compound device", mci::kGetDevCapsItem, Field::kItem, mci::kCapsCompoundDevice, MciAnswer::kBoolean},
    {"can eject", mci::kGetDevCapsItem, Field::kItem, mci::kCapsCanEject, MciAnswer::kBoolean},
    {"can play", mci::kGetDevCapsItem, Field::kItem, mci::kCapsCanPlay, MciAnswer::kBoolean},
    {"can save", mci::kGetDevCapsItem, Field::kItem, mci::kCapsCanSave, MciAnswer::kBoolean},
};
constexpr Keyword kWhereWords[] = {
    {"source", mci::kDgvWhereSource, Field::kFlag, 0, MciAnswer::kRect},
    {"destination", mci::kDgvWhereDestination, Field::kFlag, 0, MciAnswer::kRect},
};
constexpr Keyword kPutWords[] = {
    {"source", mci::kDgvPutSource},
    {"destination", mci::kDgvPutDestination},
    {"at", mci::kDgvRect, Field::kRect},
};
// "handle default" sets the flag without taking an operand.
constexpr Keyword kWindowWords[] = {
    {"handle default", mci::kDgvWindowHwnd},
    {"handle", mci::kDgvWindowHwnd, Field::kWindowHandle},
};
constexpr Keyword kUpdateWords[] = {
    {"hdc", mci::kDgvUpdateHdc, Field::kDeviceContext},
    {"at", mci::kDgvRect, Field::kRect},
    {"paint", mci::kDgvUpdatePaint},
};
// The file name follows the device without a keyword.
constexpr Keyword kSaveWords[] = {{"", mci::kSaveFile, Field::kElement}};
// "name" takes an integer operand into number.
constexpr Keyword kSysInfoWords[] = {
    {"quantity", mci::kSysInfoQuantity, Field::kFlag, 0, MciAnswer::kInteger},
    {"name", mci::kSysInfoName, Field::kNumber, 0, MciAnswer::kText},
    {"open", mci::kSysInfoOpen},
};
constexpr Keyword kInfoWords[] = {
    {"product", mci::kInfoProduct, Field::kFlag, 0, MciAnswer::kText},
    {"file", mci::kInfoFile, Field::kFlag, 0, MciAnswer::kText},
};

struct CommandGrammar {
  std::string_view name;
  uint32_t message;
  std::span<const Keyword> keywords;
  bool takesAll = false;  // "all" may stand for every open device
  MciAnswer answer = MciAnswer::kNone;
};

// The first word is matched against name without regard to case. Only the takesAll commands accept
// "all" as the device, and open answers a device id.
constexpr CommandGrammar kCommands[] = {
    {"open", mci::kOpen, kOpenWords, false, MciAnswer::kDeviceId},
    {"close", mci::kClose, {}, true},
    {"play", mci::kPlay, kRange},
    {"record", mci::kRecord, kRecordWords},
    {"seek", mci::kSeek, kSeekWords},
    {"stop", mci::kStop, {}, true},
    {"pause", mci::kPause, {}, true},
    {"resume", mci::kResume, {}, true},
    {"step", mci::kStep, kStepWords},
    {"status", mci::kStatus, kStatusWords},
    {"set", mci::kSet, kSetWords},
    {"capability", mci::kGetDevCaps, kCapabilityWords},
    {"where", mci::kWhere, kWhereWords},
    {"put", mci::kPut, kPutWords},
    {"window", mci::kWindow, kWindowWords},
    {"update", mci::kUpdate, kUpdateWords},
    {"save", mci::kSave, kSaveWords},
    {"sysinfo", mci::kSysInfo, kSysInfoWords, true},
    {"info", mci::kInfo, kInfoWords},
};

// The words of a command string; a double-quoted word may hold spaces.
std::variant<std::vector<std::string>, uint32_t> splitWords(std::string_view text) {
  // Spaces, tabs, CR and LF separate words. A quote opens a quoted word only at the start of a
  // word, so `open "a b.wav" alias x` gives open, a b.wav, alias, x, while `"a"b` fails with
  // kErrExtraCharacters.
  std::vector<std::string> words;
  size_t at = 0;
  const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (true) {
    while (at < text.size() && isSpace(text[at])) ++at;
    if (at == text.size()) return words;
    if (text[at] == '"') {
      const size_t close = text.find('"', at + 1);
      if (close == std::string_view::npos) return mci::kErrNoClosingQuote;
      if (close + 1 < text.size() && !isSpace(text[close + 1])) return mci::kErrExtraCharacters;
      words.emplace_back(text.substr(at + 1, close - at - 1));
      at = close + 1;
      continue;
    }
    const size_t start = at;
    while (at < text.size() && !isSpace(text[at])) ++at;
    words.emplace_back(text.substr(start, at - start));
  }
}

// Decimal, or up to four colon-separated bytes packed lowest first (the
// hms, msf and tmsf forms).
std::optional<uint32_t> parseInteger(std::string_view word) {
  uint64_t packed = 0;
  int shift = 0;
  size_t at = 0;
  while (true) {
    const size_t colon = std::min(word.find(':', at), word.size());
    const std::string_view part = word.substr(at, colon - at);
    uint32_t value = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (part.empty() || error != std::errc() || end != part.data() + part.size()) return std::nullopt;
    // A word with no colon returns its decimal value here.
    if (colon == word.size() && shift == 0) return value;
    if (value > 0xFF || shift == 32) return std::nullopt;
    packed |= static_cast<uint64_t>(value) << shift;
    shift += 8;
    if (colon == word.size()) return static_cast<uint32_t>(packed);
    at = colon + 1;
  }
}

// How many of `words` from `at` the keyword's words match.
size_t matchedWords(const Keyword& keyword, std::span<const std::string> words, size_t at) {
  // Any mismatch, or running out of words, gives 0, so a partly matched keyword of several words
  // counts as no match at all.
  size_t count = 0;
  std::string_view rest = keyword.words;
  while (!rest.empty()) {
    const size_t space = std::min(rest.find(' '), rest.size());
    if (at + count >= words.size() || !text::equalsIgnoringCase(words[at + count], rest.substr(0, space))) return 0;
    ++count;
    rest.remove_prefix(std::min(space + 1, rest.size()));
  }
  return count;
}

const Keyword* findKeyword(std::span<const Keyword> keywords, std::span<const std::string> words, size_t& at) {
  // kCommon is tried first, so "notify" and "wait" are accepted after any command.
  for (const auto table : {std::span<const Keyword>(kCommon), keywords}) {
    for (const Keyword& keyword : table) {
      // The keyword with no words is taken only by position, in parseMciCommand.
      if (keyword.words.empty()) continue;
      if (const size_t count = matchedWords(keyword, words, at)) {
        at += count;
        return &keyword;
      }
    }
  }
  return nullptr;
}

// The operand a keyword takes from the words at `at`; 0 when it is good.
uint32_t takeOperand(const Keyword& keyword, std::span<const std::string> words, size_t& at,
                     MciParameters& parameters) {
  // The word is used up even when it fails to parse; no word left gives kErrNoInteger.
  const auto integer = [&](uint32_t& into) -> uint32_t {
    if (at >= words.size()) return mci::kErrNoInteger;
    const auto value = parseInteger(words[at++]);
    if (!value) return mci::kErrBadInteger;
    into = *value;
    return 0;
  };
  const auto string = [&](std::string& into) -> uint32_t {
    if (at >= words.size()) return mci::kErrMissingStringArgument;
    into = words[at++];
    return 0;
  };
  switch (keyword.field) {
    case Field::kFlag:
      return 0;
    case Field::kFrom:
      return integer(parameters.from);
    case Field::kTo:
      return integer(parameters.to);
    case Field::kTrack:
      return integer(parameters.track);
    case Field::kFrames:
      return integer(parameters.frames);
    case Field::kNumber:
      return integer(parameters.number);
    case Field::kWindowHandle:
      return integer(parameters.window);
    case Field::kDeviceContext: {
      uint32_t context = 0;
      const uint32_t error = integer(context);
      parameters.deviceContext = context;
      return error;
    }
    case Field::kAlias:
      return string(parameters.alias);
    case Field::kType:
      return string(parameters.deviceType);
    case Field::kElement:
      return string(parameters.element);
    case Field::kRect: {
      // The operands are x, y, width and height: "at 10 20 300 200" gives {10, 20, 310, 220}, each
      // sum being read as a signed 32-bit value.
      uint32_t values[4] = {};
      for (uint32_t& value : values) {
        if (const uint32_t error = integer(value)) return error;
      }
      const auto coordinate = [](uint32_t value) { return static_cast<int>(static_cast<int32_t>(value)); };
      parameters.rect = {coordinate(values[0]), coordinate(values[1]), coordinate(values[0] + values[2]),
                         coordinate(values[1] + values[3])};
      return 0;
    }
    // These fields take no operand; the value comes from the table.
    case Field::kItem:
      parameters.item = keyword.value;
      return 0;
    case Field::kTimeFormat:
      parameters.timeFormat = keyword.value;
      return 0;
    case Field::kAudio:
      parameters.audio = keyword.value;
      return 0;
    case Field::kBadFormat:
      return mci::kErrBadTimeFormat;
  }
  return 0;
}

// Opening by type ("open waveaudio") or by file ("open a.wav",
// "open waveaudio!a.wav"); "new" opens an empty device to record into.
uint32_t resolveOpenDevice(MciCommandString& command) {
  MciParameters& parameters = command.parameters;
  std::string name = command.device;
  if (const size_t bang = name.find('!'); bang != std::string::npos && !(command.flags & mci::kOpenType)) {
    parameters.deviceType = name.substr(0, bang);
    command.flags |= mci::kOpenType;
    name = name.substr(bang + 1);
  }
  // "new" needs both an alias and a type, and sets no element.
  if (text::equalsIgnoringCase(name, "new")) {
    if (!(command.flags & mci::kOpenAlias)) return mci::kErrNewRequiresAlias;
    if (!(command.flags & mci::kOpenType)) return mci::kErrMissingParameter;
    return 0;
  }
  if (!(command.flags & mci::kOpenType) && name.find('.') == std::string::npos) {
    parameters.deviceType = name;
    command.flags |= mci::kOpenType;
    return 0;
  }
  parameters.element = name;
  command.flags |= mci::kOpenElement;
  return 0;
}

uint32_t checkCommand(const CommandGrammar& grammar, MciCommandString& command) {
  // Open returns here, so the "all" rule and the rules below never apply to it.
  if (command.message == mci::kOpen) return resolveOpenDevice(command);
  if (!grammar.takesAll && text::equalsIgnoringCase(command.device, "all")) return mci::kErrCannotUseAll;
  const bool asksAnItem = command.flags & (mci::kStatusItem | mci::kStatusStart);
  if (command.message == mci::kStatus && !asksAnItem) return mci::kErrMissingParameter;
  if (command.message == mci::kGetDevCaps && !(command.flags & mci::kGetDevCapsItem)) return mci::kErrMissingParameter;
  if (command.message == mci::kSave && command.parameters.element.empty()) return mci::kErrFilenameRequired;
  // The kStatusStart flag stays set next to the kStatusItem added here.
  if (command.message == mci::kStatus && (command.flags & mci::kStatusStart)) {
    command.flags |= mci::kStatusItem;
    command.parameters.item = mci::kStatusPosition;
    command.answer = MciAnswer::kInteger;
  }
  return 0;
}

}  // namespace

// Codes missing from the table give an empty string.
std::string mciErrorText(uint32_t error) {
  for (const ErrorText& entry : kErrorTexts) {
    if (entry.error == error) return std::string(entry.text);
  }
  return {};
}

std::variant<MciCommandString, uint32_t> parseMciCommand(std::string_view text) {
  auto split = splitWords(text);
  if (const uint32_t* error = std::get_if<uint32_t>(&split)) return *error;
  const std::vector<std::string>& words = std::get<std::vector<std::string>>(split);
  if (words.empty()) return mci::kErrMissingCommandString;
  const auto grammar = std::find_if(std::begin(kCommands), std::end(kCommands), [&](const CommandGrammar& g) {
    return text::equalsIgnoringCase(words[0], g.name);
  });
  if (grammar == std::end(kCommands)) return mci::kErrUnrecognizedCommand;
  // An empty quoted device word also counts as missing.
  if (words.size() < 2 || words[1].empty()) return mci::kErrMissingDeviceName;
  // Open is exempt because its device word may be a file path.
  if (words[1].size() > mci::kMaxDeviceName && grammar->message != mci::kOpen) return mci::kErrDeviceLength;

  MciCommandString command;
  command.device = words[1];
  command.message = grammar->message;
  command.answer = grammar->answer;
  size_t at = 2;
  // The table's keyword with no words takes the word right after the device. "save d" leaves
  // element empty, which checkCommand reports as kErrFilenameRequired.
  if (!grammar->keywords.empty() && grammar->keywords[0].words.empty() && at < words.size()) {
    if (const uint32_t error = takeOperand(grammar->keywords[0], words, at, command.parameters)) return error;
    command.flags |= grammar->keywords[0].flags;
  }
  while (at < words.size()) {
    const Keyword* keyword = findKeyword(grammar->keywords, words, at);
    if (!keyword) return mci::kErrUnrecognizedKeyword;
    // Overlapping flags count as a repeat, so "status d length position" fails, since both carry
    // kStatusItem; so does "play d from 1 from 2".
    if (command.flags & keyword->flags) return mci::kErrDuplicateFlags;
    if (const uint32_t error = takeOperand(*keyword, words, at, command.parameters)) return error;
    command.flags |= keyword->flags;
    // A later keyword's answer replaces an earlier one.
    if (keyword->answer != MciAnswer::kNone) command.answer = keyword->answer;
  }
  // Runs only after every word is used, since rules such as a missing item depend on all the
  // keywords.
  if (const uint32_t error = checkCommand(*grammar, command)) return error;
  return command;
}

}  // namespace plumet::platform
