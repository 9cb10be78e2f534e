// FlashPlayer: the movie player as scripts drive it. Most members forward to
// the control's automation members; the rest move data between script values
// and movie variables. Without a player every member answers undefined, and
// so does a member the player in use cannot answer.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "hostobjects/host_context.h"
#include "hostobjects/host_object.h"
#include "hostobjects/movie_bindings.h"
#include "platform/movie_header.h"
#include "platform/region_data.h"
#include "script/runtime/arrays.h"
#include "script/runtime/collector.h"
#include "script/runtime/conversions.h"
#include "script/runtime/members.h"
#include "script/runtime/property_table.h"
#include "script/runtime/strings.h"

namespace plumet::hostobjects {

namespace {

using platform::AutomationValue;
using script::NativeCall;
using script::Tag;
using script::Value;

// A longer movie array is read as one text.
constexpr int64_t kMaxArrayElements = 5000;

// Native state of the FlashPlayer instance. host is not owned and bindings is a shared pointer.
// printThroughScripts also reads showPrintDialog and printerProperties outside any script call.
struct FlashPlayerData {
  HostContext* host;
  std::shared_ptr<MovieBindings> bindings;
  WindowWrapper wrapWindow;
  // Starts true, so printing goes through the system dialog unchanged until a script sets
  // showPrintDlg to false.
  bool showPrintDialog = true;
  // Holds any script value, but only an Object is applied at print time. markPlayer keeps it alive
  // across collections.
  Value printerProperties;
};

FlashPlayerData& dataOf(NativeCall& call) {
  return call.instance<FlashPlayerData>();
}

// Null whenever the host has no player. Members that need the player check this first and leave
// the result untouched, so the script sees undefined.
platform::PlayerControl* playerOf(NativeCall& call) {
  return dataOf(call).host->player();
}

// Script arguments are numbered from 1. A missing argument reads as an empty string instead of
// failing.
std::string textArgument(NativeCall& call, int64_t i) {
  const Value* value = call.args.at(i);
  return value != nullptr ? script::toAnsi(call.engine, *value) : std::string();
}

Value text(NativeCall& call, std::string_view value) {
  return script::stringFromAnsi(call.engine, value);
}

// Maps each alternative of the automation variant onto the matching script type; text goes through
// the ANSI conversion.
Value scriptValue(NativeCall& call, const AutomationValue& value) {
  if (const auto* truth = std::get_if<bool>(&value)) return Value::boolean(*truth);
  if (const auto* number = std::get_if<int32_t>(&value)) return Value::fromInteger(*number);
  if (const auto* real = std::get_if<double>(&value)) return Value::fromFloat(*real);
  return text(call, std::get<std::string>(value));
}

// What a movie variable's text is to a script.
Value movieValue(NativeCall& call, std::string_view value) {
  // Movie variables arrive as text, so typed-looking text is turned back into values. "42" becomes
  // Integer 42. "3.5" stops the integer parse at the dot and becomes Float 3.5. "1e3" becomes
  // Float 1000. " 5", "+5" and "" stay strings, because from_chars accepts no leading space or
  // plus and the parse must use the whole text.
  if (value == "true") return Value::boolean(true);
  if (value == "false") return Value::boolean(false);
  if (value == "undefined") return Value::undefined();
  const char* end = value.data() + value.size();
  int64_t integer = 0;
  // A partial parse such as "12px" leaves ptr short of end, so it fails both numeric tests and
  // ends as text.
  if (!value.empty() && std::from_chars(value.data(), end, integer).ptr == end) return Value::fromInteger(integer);
  double real = 0;
  if (!value.empty() && std::from_chars(value.data(), end, real).ptr == end) return Value::fromFloat(real);
  return text(call, value);
}

// nullopt means the player could not read the variable, which differs from a variable whose text
// is "undefined".
std::optional<Value> readVariable(NativeCall& call, platform::PlayerControl& player, const std::string& name) {
  const std::optional<std::string> value = player.getVariable(name);
  if (!value) return std::nullopt;
  return movieValue(call, *value);
}

// Integers and Floats as one double; NaN for anything else.
double realOf(const Value& value) {
  if (value.is(Tag::Integer)) return static_cast<double>(value.integer);
  if (value.is(Tag::Float)) return value.number;
  // Callers rely on comparisons with NaN being false, as getArray's count check does, or test it
  // with isnan.
  return std::nan("");
}

// Interns the name on each call, so callers can pass plain literals.
void setObjectProperty(NativeCall& call, const Value& object, std::string_view name, const Value& value) {
  script::setProperty(call.engine, object.object, call.engine.intern(name), value);
}

// ---- forwarded to the control

struct ForwardedMethod {
  std::string_view name;
  // name is the script's member; member is the automation name on the control that it forwards to.
  std::string_view member;
  // One letter per argument: i an Integer, d a number, s a string.
  std::string_view arguments;
};

constexpr ForwardedMethod kForwardedMethods[] = {
    {"play", "Play", ""},
    {"stop", "Stop", ""},
    {"back", "Back", ""},
    {"forward", "Forward", ""},
    {"rewind", "Rewind", ""},
    {"stopPlay", "StopPlay", ""},
    {"gotoFrame", "GotoFrame", "i"},
    {"currentFrame", "CurrentFrame", ""},
    {"isPlaying", "IsPlaying", ""},
    {"percentLoaded", "PercentLoaded", ""},
    {"flashVersion", "FlashVersion", ""},
    {"frameLoaded", "FrameLoaded", "i"},
    {"loadMovie", "LoadMovie", "is"},
    {"setVariable", "SetVariable", "ss"},
    {"getVariable", "GetVariable", "s"},
    {"zoom", "Zoom", "i"},
    {"pan", "Pan", "iii"},
    {"setZoomRect", "SetZoomRect", "iiii"},
    {"targetGotoFrame", "TGotoFrame", "si"},
    {"targetGotoLabel", "TGotoLabel", "ss"},
    {"targetCurrentFrame", "TCurrentFrame", "s"},
    {"targetCurrentLabel", "TCurrentLabel", "s"},
    {"targetPlay", "TPlay", "s"},
    {"targetStopPlay", "TStopPlay", "s"},
    {"targetGetProperty", "TGetProperty", "si"},
    {"targetSetProperty", "TSetProperty", "sis"},
    {"targetCallFrame", "TCallFrame", "si"},
    {"targetCallLabel", "TCallLabel", "ss"},
    {"targetGetPropertyNum", "TGetPropertyNum", "si"},
    {"targetSetPropertyNum", "TSetPropertyNum", "sid"},
};

// For 's' the argument's text is used, "" when absent. For 'd' and 'i' the value goes through the
// script's number conversion, and a result that is neither Integer nor Float becomes NaN. 'i' then
// hands that double to automationInteger.
AutomationValue automationArgument(NativeCall& call, int64_t i, char kind) {
  const Value* value = call.args.at(i);
  const Value given = value != nullptr ? *value : Value::undefined();
  if (kind == 's') return textArgument(call, i);
  const double real = realOf(script::toNumber(call.engine, given));
  if (kind == 'd') return real;
  return platform::automationInteger(AutomationValue{real});
}

// For example, targetGotoFrame("/clip", 3) with letters "si" sends the text "/clip" and then an
// automation integer made from 3. When the control gives no answer, the result stays undefined.
void callControl(NativeCall& call, const ForwardedMethod& method) {
  platform::PlayerControl* player = playerOf(call);
  if (player == nullptr) return;
  std::vector<AutomationValue> arguments;
  for (size_t i = 0; i < method.arguments.size(); ++i) {
    arguments.push_back(automationArgument(call, static_cast<int64_t>(i) + 1, method.arguments[i]));
  }
  if (const auto answer = player->invoke(method.member, arguments)) call.result = scriptValue(call, *answer);
}

// One instantiation per table row, so each entry is a plain function that knows its row without
// capturing anything.
template <size_t I>
void forwardMethod(NativeCall& call) {
  callControl(call, kForwardedMethods[I]);
}

// Builds one MethodEntry per row at compile time, so names and forwarders stay aligned by index.
template <size_t... I>
constexpr auto forwardedMethodEntries(std::index_sequence<I...>) {
  return std::array<script::MethodEntry, sizeof...(I)>{
      script::MethodEntry{kForwardedMethods[I].name, forwardMethod<I>}...};
}

struct ForwardedProperty {
  std::string_view name;
  std::string_view member;
  // What a write takes: b a Boolean or an Integer, i an Integer, s a
  // String; nothing for a read-only property.
  char written;
};

// Indexed like kForwardedMethods, through getForwarded<I> and setForwarded<I>. Rows whose written
// is 0 get no setter.
constexpr ForwardedProperty kForwardedProperties[] = {
    {"totalFrames", "TotalFrames", 0},
    {"playing", "Playing", 'b'},
    {"loop", "Loop", 'b'},
    {"quality", "Quality", 'i'},
    {"scaleMode", "ScaleMode", 'i'},
    {"alignMode", "AlignMode", 'i'},
    {"backgroundColor", "BackgroundColor", 'i'},
    {"frameNum", "FrameNum", 'i'},
    {"movie", "Movie", 's'},
    {"wmode", "WMode", 's'},
    {"salign", "SAlign", 's'},
    {"menu", "Menu", 's'},
    {"base", "Base", 's'},
    {"scale", "Scale", 's'},
    {"deviceFont", "DeviceFont", 's'},
    {"embedMovie", "EmbedMovie", 's'},
    {"bgColor", "BGColor", 's'},
    {"quality2", "Quality2", 's'},
    {"SWRemote", "SWRemote", 's'},
    {"flashVars", "FlashVars", 's'},
};

// Only the exact script type is accepted, with no coercion. A Float written to quality, or the
// text "1" written to loop, gives nullopt and the write is dropped. For 'b', a Boolean goes as
// bool and an Integer as an automation integer.
std::optional<AutomationValue> writtenAutomation(NativeCall& call, char kind) {
  const Value& value = *call.args.at(1);
  if (kind == 's' && value.is(Tag::String)) return script::ansiFromString(*value.string);
  if (kind == 'b' && value.is(Tag::Boolean)) return value.integer != 0;
  if ((kind == 'b' || kind == 'i') && value.is(Tag::Integer)) {
    return platform::automationInteger(AutomationValue{static_cast<double>(value.integer)});
  }
  return std::nullopt;
}

template <size_t I>
void getForwarded(NativeCall& call) {
  platform::PlayerControl* player = playerOf(call);
  if (player == nullptr) return;
  // When the control has no value for the property, the result stays undefined.
  if (const auto value = player->property(kForwardedProperties[I].member)) call.result = scriptValue(call, *value);
}

template <size_t I>
void setForwarded(NativeCall& call) {
  constexpr ForwardedProperty property = kForwardedProperties[I];
  platform::PlayerControl* player = playerOf(call);
  if (player == nullptr) return;
  // The control's setProperty outcome is not checked, and a rejected value leaves the result
  // undefined.
  if (const auto value = writtenAutomation(call, property.written)) player->setProperty(property.member, *value);
}

template <size_t... I>
constexpr auto forwardedPropertyEntries(std::index_sequence<I...>) {
  // A zero written letter stores a null setter, which leaves the property read-only in its entry.
  return std::array<script::PropertyEntry, sizeof...(I)>{script::PropertyEntry{
      kForwardedProperties[I].name, getForwarded<I>, kForwardedProperties[I].written ? setForwarded<I> : nullptr}...};
}

// ---- data exchange

// getArray(name): by element when the movie says how long it is, else its
// text split at commas.
void getArray(NativeCall& call) {
  platform::PlayerControl* player = playerOf(call);
  if (player == nullptr) return;
  const std::string name = textArgument(call, 1);
  Value array = script::newArray(call.engine);
  // Elements are read as the variables name.length, name.0, name.1 and so on.
  const std::optional<Value> length = readVariable(call, *player, name + ".length");
  const double count = length ? realOf(*length) : std::nan("");
  // NaN, from a missing or non-numeric length, fails both comparisons and takes the text path, as
  // do -1 and 5001. A length of 2.7 is truncated to 2 elements.
  if (count >= 0 && count <= kMaxArrayElements) {
    const auto elements = static_cast<int64_t>(count);
    script::setArrayLength(*array.array, elements);
    for (int64_t i = 0; i < elements; ++i) {
      const std::optional<Value> element = readVariable(call, *player, name + "." + std::to_string(i));
      // An unreadable element becomes undefined but keeps its index, so the array keeps the length
      // the movie reported.
      script::setElement(call.engine, *array.array, i, element.value_or(Value::undefined()));
    }
  } else {
    const std::optional<std::string> whole = player->getVariable(name);
    // An unreadable variable drops the new array and leaves the result undefined.
    if (!whole) return;
    int64_t index = 0;
    // Splits at every comma and keeps empty pieces. "a,,b" gives "a", "", "b"; "a," gives "a" and
    // ""; an empty text gives an empty array. Once start passes the size, the loop ends. Pieces
    // stay strings and are not converted by movieValue.
    for (size_t start = 0; !whole->empty() && start <= whole->size();) {
      const size_t comma = std::min(whole->find(',', start), whole->size());
      script::setElement(call.engine, *array.array, index++, text(call, whole->substr(start, comma - start)));
      start = comma + 1;
    }
  }
  call.result = array;
}

void putArray(NativeCall& call) {
  platform::PlayerControl* player = playerOf(call);
  const Value* array = call.args.at(2);
  // Without an Array as the second argument nothing is written and the result stays undefined.
  if (player == nullptr || array == nullptr || !array->is(Tag::Array)) return;
  const std::string name = textArgument(call, 1);
  bool written = true;
  for (int64_t i = 0; i < array->array->length; ++i) {
    const Value element = script::getElement(call.engine, *array, Value::fromInteger(i));
    // &= keeps writing after a failure, so every index from 0 to length-1 is attempted. Holes read
    // through getElement. An empty array counts as success.
    written &= player->setVariable(name + "." + std::to_string(i), script::toAnsi(call.engine, element));
  }
  // A player that cannot write variables answers as no player.
  if (written) call.result = Value::boolean(true);
}

// getObject(name, property names or arrays of them...)
void getObject(NativeCall& call) {
  platform::PlayerControl* player = playerOf(call);
  if (player == nullptr) return;
  const std::string name = textArgument(call, 1);
  Value object = Value::fromObject(script::newObject(call.engine));
  // Reads name.key for each string. Any other value, including an array nested inside an array
  // argument, is skipped. An unreadable variable still sets the key, to undefined.
  const auto read = [&](const Value& property) {
    if (!property.is(Tag::String)) return;
    const std::string key = script::ansiFromString(*property.string);
    const std::optional<Value> value = readVariable(call, *player, name + "." + key);
    setObjectProperty(call, object, key, value.value_or(Value::undefined()));
  };
  // Arguments from the second onward name properties. Arrays are walked in their walk order. A
  // name asked twice is read again and overwrites the same property.
  for (int64_t i = 2; i <= call.args.count(); ++i) {
    const Value& argument = *call.args.at(i);
    if (argument.is(Tag::Array)) {
      for (const script::ArrayElement& element : script::elementsInWalkOrder(*argument.array)) read(element.value);
    } else {
      read(argument);
    }
  }
  call.result = object;
}

// Any other kind, objects included, is never written. Arrays are written as their text conversion.
bool movieWritable(const Value& value) {
  return value.is(Tag::Boolean) || value.is(Tag::Integer) || value.is(Tag::String) || value.is(Tag::Float) ||
         value.is(Tag::Array);
}

void putObject(NativeCall& call) {
  platform::PlayerControl* player = playerOf(call);
  const Value* object = call.args.at(2);
  if (player == nullptr || object == nullptr || !object->is(Tag::Object)) return;
  const std::string name = textArgument(call, 1);
  const script::PropertyTable* table = object->object;
  bool written = true;
  // Walks the raw property slots in slot order. It skips deleted slots and the kProtoAtom slot, so
  // only live own properties reach the movie.
  for (uint32_t i = 0; i < table->count; ++i) {
    const script::PropertySlot& slot = table->slots[i];
    if (slot.atom == script::kDeletedSlot || slot.atom == static_cast<int32_t>(script::kProtoAtom)) continue;
    if (!movieWritable(slot.value)) continue;
    const std::string key(call.engine.atomText(static_cast<script::Atom>(slot.atom)));
    written &= player->setVariable(name + "." + key, script::toAnsi(call.engine, slot.value));
  }
  // True only when every write succeeded; an object with nothing writable also gives true.
  if (written) call.result = Value::boolean(true);
}

// The member pointer lets bindData and unbindData share one loop. Each String argument is a path
// handed to bind or unbind, and any other argument is skipped.
template <void (MovieBindings::*Change)(std::string_view)>
void changeBindings(NativeCall& call) {
  if (playerOf(call) == nullptr) return;
  for (int64_t i = 1; i <= call.args.count(); ++i) {
    const Value& path = *call.args.at(i);
    if (path.is(Tag::String)) (*dataOf(call).bindings.*Change)(script::ansiFromString(*path.string));
  }
}

void unbindAll(NativeCall& call) {
  if (playerOf(call) != nullptr) dataOf(call).bindings->clear();
}

// updateData() or updateData(true): movie to cache; updateData(false):
// cache to movie. A variable the player cannot read keeps its cached value.
void updateData(NativeCall& call) {
  platform::PlayerControl* player = playerOf(call);
  if (player == nullptr) return;
  const Value* direction = call.args.at(1);
  // An absent direction reads from the movie. Any given value is judged by script truth, so
  // updateData(0) writes the cache to the movie.
  const bool fromMovie = direction == nullptr || script::toBoolean(*direction);
  dataOf(call).bindings->values.forEach([&](const std::string& path, Value& cached) {
    if (fromMovie) {
      if (const std::optional<Value> value = readVariable(call, *player, path)) cached = *value;
    } else {
      // The write's outcome is ignored, and the cached value goes over as its text conversion.
      player->setVariable(path, script::toAnsi(call.engine, cached));
    }
  });
}

// ---- geometry and files

// Other values than numbers count as 0.
double coordinate(NativeCall& call, int64_t i) {
  // The argument must exist; movieToWindow checks for at least four first.
  const double real = realOf(*call.args.at(i));
  return std::isnan(real) ? 0 : real;
}

// movieToWindow(x1, y1, x2, y2): movie pixels to the main window's client
// coordinates, as the scale mode lays the stage out.
void movieToWindow(NativeCall& call) {
  platform::PlayerControl* player = playerOf(call);
  HostContext& host = *dataOf(call).host;
  const std::optional<platform::Size> stage = host.movieSize();
  // Without a player, four arguments and a known positive stage size, the result stays undefined.
  if (player == nullptr || call.args.count() < 4 || !stage || stage->width <= 0 || stage->height <= 0) return;
  const platform::Size client = host.platform().clientRect(host.mainWindow()).size();
  // Maps the stage onto the main window's client area as the player's scale mode lays it out.
  const platform::RegionTransform transform = platform::maskTransform(player->scaleMode(), *stage, client, {});
  // Rounded as the mask transform rounds, and held to what a window coordinate can be.
  const auto place = [&](int64_t i, double scale, int offset) {
    // With sx 2 and dx 10, x = 3.3 gives round(6.6) + 10 = 17. The clamp keeps huge inputs within
    // 32-bit range before the integer cast.
    const double placed = std::round(coordinate(call, i) * scale) + offset;
    return Value::fromInteger(static_cast<int64_t>(std::clamp(placed, -2147483648.0, 2147483647.0)));
  };
  const auto x = [&](int64_t i) { return place(i, transform.sx, transform.dx); };
  const auto y = [&](int64_t i) { return place(i, transform.sy, transform.dy); };
  // Arguments 1 and 3 are placed along x, arguments 2 and 4 along y.
  Value rect = Value::fromObject(script::newObject(call.engine));
  setObjectProperty(call, rect, "left", x(1));
  setObjectProperty(call, rect, "top", y(2));
  setObjectProperty(call, rect, "right", x(3));
  setObjectProperty(call, rect, "bottom", y(4));
  call.result = rect;
}

void getMovieInfo(NativeCall& call) {
  if (playerOf(call) == nullptr) return;
  // The header is read from the named file. The player is needed only for the call to answer at
  // all.
  const std::optional<platform::MovieHeader> header = platform::readMovieHeaderFile(textArgument(call, 1));
  if (!header) {
    // null rather than undefined marks an unreadable file, so scripts can tell it apart from the
    // missing-player case.
    call.result = Value::null();
    return;
  }
  Value frame = Value::fromObject(script::newObject(call.engine));
  setObjectProperty(call, frame, "xMin", Value::fromInteger(header->xMin));
  setObjectProperty(call, frame, "xMax", Value::fromInteger(header->xMax));
  setObjectProperty(call, frame, "yMin", Value::fromInteger(header->yMin));
  setObjectProperty(call, frame, "yMax", Value::fromInteger(header->yMax));
  Value info = Value::fromObject(script::newObject(call.engine));
  setObjectProperty(call, info, "frameSize", frame);
  setObjectProperty(call, info, "rate", Value::fromInteger(header->framesPerSecond));
  setObjectProperty(call, info, "frameCount", Value::fromInteger(header->frameCount));
  setObjectProperty(call, info, "frameNum", Value::fromInteger(header->version));
  setObjectProperty(call, info, "size", Value::fromInteger(header->fileLength));
  call.result = info;
}

// ---- own properties

void getSize(NativeCall& call) {
  HostContext& host = *dataOf(call).host;
  // Undefined without a player or before the player window exists.
  if (playerOf(call) == nullptr || host.playerWindow() == 0) return;
  const platform::Size size = host.platform().clientRect(host.playerWindow()).size();
  Value object = Value::fromObject(script::newObject(call.engine));
  setObjectProperty(call, object, "width", Value::fromInteger(size.width));
  setObjectProperty(call, object, "height", Value::fromInteger(size.height));
  call.result = object;
}

void getVersion(NativeCall& call) {
  if (platform::PlayerControl* player = playerOf(call)) call.result = Value::fromInteger(player->flashVersion());
}

void getShowPrintDialog(NativeCall& call) {
  call.result = Value::boolean(dataOf(call).showPrintDialog);
}

void setShowPrintDialog(NativeCall& call) {
  // Needs no player; any value counts by its truth.
  dataOf(call).showPrintDialog = script::toBoolean(*call.args.at(1));
}

void getPrinterProperties(NativeCall& call) {
  call.result = dataOf(call).printerProperties;
}

void setPrinterProperties(NativeCall& call) {
  // Stores any value; printThroughScripts applies it only when it is an Object.
  dataOf(call).printerProperties = *call.args.at(1);
}

// Hook for names found in no table: they go to accessBound with an empty path and the bindings.
// Without a player it answers false and touches no binding.
bool boundMember(NativeCall& call, script::Atom member, bool write) {
  if (playerOf(call) == nullptr) return false;
  return accessBound(call, dataOf(call).bindings, "", member, write);
}

// These values are held only in native data, so they must be marked here to survive collection.
void markPlayer(script::Engine& engine, void* data) {
  auto& player = *static_cast<FlashPlayerData*>(data);
  script::markValue(engine, player.printerProperties);
  player.bindings->mark(engine);
}

// These follow the forwarded methods in kMethods.
constexpr script::MethodEntry kOwnMethods[] = {
    {"getArray", getArray},
    {"putArray", putArray},
    {"getObject", getObject},
    {"putObject", putObject},
    {"bindData", changeBindings<&MovieBindings::bind>},
    {"unbindData", changeBindings<&MovieBindings::unbind>},
    {"unbindAll", unbindAll},
    {"updateData", updateData},
    {"movieToWindow", movieToWindow},
    {"getMovieInfo", getMovieInfo},
    {"toString", objectText},
};
constexpr auto kMethods = script::concatenated(
    forwardedMethodEntries(std::make_index_sequence<std::size(kForwardedMethods)>()), std::to_array(kOwnMethods));

// The player's own window, as a Window; undefined without a player.
void getWindow(NativeCall& call) {
  // Needs no player check, because playerWindow answers 0 when there is no window, leaving the
  // result undefined.
  if (const platform::WindowHandle window = dataOf(call).host->playerWindow()) {
    call.result = dataOf(call).wrapWindow(window);
  }
}

constexpr script::PropertyEntry kOwnProperties[] = {
    {"size", getSize},
    {"window", getWindow},
    {"version", getVersion},
    {"showPrintDlg", getShowPrintDialog, setShowPrintDialog},
    {"printerProperties", getPrinterProperties, setPrinterProperties},
};
constexpr auto kProperties =
    script::concatenated(forwardedPropertyEntries(std::make_index_sequence<std::size(kForwardedProperties)>()),
                         std::to_array(kOwnProperties));

// kOnContextMenu is the index of onContextMenu in kEvents, and fireEvent takes that index, so the
// two must stay in step.
constexpr std::string_view kEvents[] = {"onContextMenu"};
constexpr size_t kOnContextMenu = 0;

// The name also serves as the global that printThroughScripts and announceContextMenu use to find
// the instance again.
constexpr script::NativeClass kFlashPlayer{
    .name = "FlashPlayer",
    .methods = kMethods,
    .properties = kProperties,
    .events = kEvents,
    .otherMembers = script::OtherMembers::Undefined,
    .dataMember = boundMember,
    .markData = markPlayer,
};

// The Integer properties of printerProperties, into the chosen printer's
// settings.
void applyPrinterProperties(script::Engine& engine, const Value& properties, platform::PrintRequest& request) {
  // Only Integer values count; anything else leaves that setting alone. Values are clamped to the
  // int range, so 2^40 becomes INT32_MAX.
  const auto integer = [&](std::string_view name) -> std::optional<int> {
    const Value* value = script::findProperty(properties.object, engine.intern(name));
    if (value == nullptr || !value->is(Tag::Integer)) return std::nullopt;
    return static_cast<int>(std::clamp<int64_t>(value->integer, INT32_MIN, INT32_MAX));
  };
  if (const auto orientation = integer("orientation")) request.orientation = *orientation;
  // With copies 3, a printer that makes copies itself gets printerCopies 3 and copies 1, so the
  // count is not applied twice. Otherwise copies becomes 3.
  if (const auto copies = integer("copies")) {
    if (request.printerHandlesCopies) {
      request.printerCopies = *copies;
      request.copies = 1;
    } else {
      request.copies = *copies;
    }
  }
  if (const auto paperSize = integer("paperSize")) request.paperSize = *paperSize;
  if (const auto width = integer("pageWidth")) request.paperWidth = *width;
  if (const auto height = integer("pageHeight")) request.paperLength = *height;
}

}  // namespace

bool printThroughScripts(script::Engine* engine, platform::PrintRequest& request, const platform::PrintSystem& system) {
  // instanceOf gives null when the global is absent or not a FlashPlayer instance.
  const FlashPlayerData* player =
      engine != nullptr
          ? script::instanceOf<FlashPlayerData>(engine->global(engine->intern(kFlashPlayer.name)), kFlashPlayer)
          : nullptr;
  // Without an instance, or while showPrintDlg is true, the request goes to the system dialog
  // untouched.
  if (player == nullptr || player->showPrintDialog) return system.dialog(request);
  // No dialog: the default printer, with the script's settings applied
  // before any device context is made for it.
  const bool withProperties = player->printerProperties.is(Tag::Object);
  // When properties exist and a device context is wanted, making the context is postponed so that
  // it is built with the applied settings.
  const bool postponed = withProperties && request.wantsDeviceContext;
  request.returnDefault = true;
  if (postponed) request.wantsDeviceContext = false;
  const bool chosen = system.dialog(request);
  // The properties are applied whatever the dialog answered.
  if (withProperties) applyPrinterProperties(*engine, player->printerProperties, request);
  if (!postponed) return chosen;
  request.wantsDeviceContext = true;
  // Short-circuits, so no device context is made when no printer was chosen.
  return chosen && system.createDeviceContext(request);
}

void announceContextMenu(script::Engine& engine) {
  // onContextMenu receives a single argument, 0.
  const Value argv[] = {Value::fromInteger(0)};
  script::fireEvent(engine, engine.global(engine.intern(kFlashPlayer.name)), kOnContextMenu, argv);
}

void registerFlashPlayer(script::Engine& engine, HostContext& host, WindowWrapper wrapWindow) {
  auto bindings = std::make_shared<MovieBindings>();
  // MovieClip is registered first, and its class is kept in the bindings for the clips they hand
  // out.
  bindings->clipClass = registerMovieClip(engine);
  // The engine owns the data, registered under the global name FlashPlayer with showPrintDlg true
  // and printerProperties undefined.
  registerInstance(engine, kFlashPlayer,
                   script::owned(std::make_unique<FlashPlayerData>(
                       FlashPlayerData{&host, std::move(bindings), std::move(wrapWindow), true, Value::undefined()})),
                   kFlashPlayer.name);
}

}  // namespace plumet::hostobjects
