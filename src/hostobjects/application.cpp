// The Application object and the global host functions that come with it:
// how scripts reach the projector itself.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <vector>

#include "base/text.h"
#include "hostobjects/command_line.h"
#include "hostobjects/host_context.h"
#include "hostobjects/host_object.h"
#include "platform/file_association.h"
#include "platform/region_data.h"
#include "script/library/library.h"
#include "script/runtime/arrays.h"
#include "script/runtime/conversions.h"
#include "script/runtime/members.h"
#include "script/runtime/native_class.h"
#include "script/runtime/property_table.h"
#include "script/runtime/strings.h"

namespace plumet::hostobjects {

namespace {

using script::NativeCall;
using script::Tag;
using script::Value;

// No call takes more arguments than an engine's stack holds.
constexpr int64_t kMaxForwardedArguments = 4096;

// The one Application instance's data. Its timers go with it (when the
// engine ends, or a script drops the object).
struct ApplicationData {
  HostContext* host;
  std::set<uintptr_t> intervals;

  ~ApplicationData() {
    for (const uintptr_t id : intervals) host->stopInterval(id);
  }
};

// What each interval calls, kept where the collector sees it: a hidden
// global object mapping the timer id to [target, method name or null,
// arguments...].
constexpr std::string_view kIntervalsGlobal = "$_PLUMET_INTERVALS_";

Value& intervalTable(script::Engine& engine) {
  Value& table = engine.global(engine.intern(kIntervalsGlobal));
  if (!table.is(Tag::Object)) table = Value::fromObject(script::newObject(engine));
  return table;
}

// _call(name, arguments): the global function of that name with the
// elements 0 .. length - 1 of the arguments object (what the external
// interface's event handlers pass on).
void callByName(NativeCall& call) {
  const auto name = call.args.string(1);
  const Value* list = call.args.at(2);
  if (!name || list == nullptr || (!list->is(Tag::Object) && !list->is(Tag::Array))) return;
  script::Engine& engine = call.engine;
  const int64_t length = script::toInteger(engine, script::getMember(engine, *list, engine.intern("length")));
  if (length < 0 || length > kMaxForwardedArguments) return;
  std::vector<Value> argv{Value::fromInteger(length)};
  for (int64_t i = 0; i < length; ++i) argv.push_back(script::getElement(engine, *list, Value::fromInteger(i)));
  const Value function = engine.global(engine.intern(text::utf16ToAnsi(*name)));
  if (script::callFunctionValue(engine, Value::null(), function, argv)) call.result = script::engineResult(engine);
}

constexpr script::NativeClass kCall{.name = "_call", .call = callByName};

// registerASMethods(names...): each name becomes a script function calling
// the movie's function of that name.
void registerMovieFunctions(NativeCall& call) {
  for (int64_t i = 1; i <= call.args.count(); ++i) {
    if (const auto name = call.args.string(i)) {
      call.instance<ApplicationData>().host->addMovieFunction(call.engine, text::utf16ToAnsi(*name));
    }
  }
}

// setInterval(function, ms, arguments...) or (object, method, ms, arguments...).
void setInterval(NativeCall& call) {
  call.result = Value::fromInteger(0);
  const Value* target = call.args.at(1);
  if (target == nullptr) return;
  const bool function = target->is(Tag::Function);
  const int64_t period = function ? 2 : 3;
  const auto milliseconds = call.args.integer(period);
  if (!milliseconds || *milliseconds < 0 || *milliseconds > UINT32_MAX) return;
  if (!function && (!call.args.string(2) || !(target->is(Tag::Object) || target->is(Tag::HostObject)))) return;
  ApplicationData& application = call.instance<ApplicationData>();
  const uintptr_t id = application.host->startInterval(static_cast<uint32_t>(*milliseconds));
  if (id == 0) return;
  application.intervals.insert(id);
  Value record = script::newArray(call.engine);
  script::setElement(call.engine, *record.array, 0, *target);
  script::setElement(call.engine, *record.array, 1, function ? Value::null() : *call.args.at(2));
  for (int64_t i = period + 1; i <= call.args.count(); ++i) {
    script::setElement(call.engine, *record.array, i - period + 1, *call.args.at(i));
  }
  script::setByKey(call.engine, intervalTable(call.engine).object, Value::fromInteger(static_cast<int64_t>(id)),
                   record);
  call.result = Value::fromInteger(static_cast<int64_t>(id));
}

void clearInterval(NativeCall& call) {
  const auto id = call.args.integer(1);
  ApplicationData& application = call.instance<ApplicationData>();
  if (!id || application.intervals.erase(static_cast<uintptr_t>(*id)) == 0) return;
  application.host->stopInterval(static_cast<uintptr_t>(*id));
  script::deleteByKey(call.engine, intervalTable(call.engine).object, Value::fromInteger(*id));
}

// ---- the global functions that reach the projector

HostContext& hostOf(NativeCall& call) {
  return *call.classData<HostContext*>();
}

Value stringValue(NativeCall& call, std::string_view text) {
  return script::stringFromAnsi(call.engine, text);
}

void getAppDir(NativeCall& call) {
  call.result = stringValue(call, hostOf(call).executable().parent_path().string() + "/");
}

void getExeName(NativeCall& call) {
  call.result = stringValue(call, hostOf(call).executable().string());
}

// The whole top folder without an argument; null when nothing is there.
void getAdditionalFile(NativeCall& call) {
  const std::string path = hostOf(call).additionalFile(stringArgument(call, 1).value_or(""));
  call.result = path.empty() ? Value::null() : stringValue(call, path);
}

void getMovies(NativeCall& call) {
  Value movies = script::newArray(call.engine);
  int64_t index = 0;
  for (const std::string& name : hostOf(call).movieNames()) {
    script::setElement(call.engine, *movies.array, index++, stringValue(call, name));
  }
  call.result = movies;
}

// Missing and empty entries alike read as undefined.
void readProfile(NativeCall& call) {
  const auto section = stringArgument(call, 1), entry = stringArgument(call, 2);
  platform::ProfileStore* store = hostOf(call).profileStore();
  if (!section || !entry || store == nullptr) return;
  const auto value = store->readString(*section, *entry);
  if (value && !value->empty()) call.result = stringValue(call, *value);
}

void writeProfile(NativeCall& call) {
  const auto section = stringArgument(call, 1), entry = stringArgument(call, 2);
  platform::ProfileStore* store = hostOf(call).profileStore();
  if (!section || !entry || call.args.count() < 3 || store == nullptr) return;
  store->writeString(*section, *entry, script::toAnsi(call.engine, *call.args.at(3)));
}

void processMsg(NativeCall& call) {
  call.result = Value::boolean(hostOf(call).processMessages());
}

void invoke(NativeCall& call) {
  if (const auto name = stringArgument(call, 1)) hostOf(call).runScript(*name);
}

// ---- Application's properties

std::vector<std::string> commandLineOf(NativeCall& call) {
  return call.instance<ApplicationData>().host->commandLine();
}

void getCommandLine(NativeCall& call) {
  call.result = stringValue(call, commandLineText(commandLineOf(call)));
}

void getCommandItems(NativeCall& call) {
  Value items = script::newArray(call.engine);
  int64_t index = 0;
  for (const std::string& item : commandItems(commandLineText(commandLineOf(call)))) {
    script::setElement(call.engine, *items.array, index++, stringValue(call, item));
  }
  call.result = items;
}

HostContext& applicationHost(NativeCall& call) {
  return *call.instance<ApplicationData>().host;
}

// setWindowless(): the rectangle; (mask name): that mask; (flag): the
// transparent shape or the rectangle. The main window then re-applies it.
void setWindowless(NativeCall& call) {
  package::Settings& settings = hostOf(call).settings();
  if (call.args.count() == 0) {
    settings.windowShape = package::kWsRectangle;
  } else if (const auto mask = stringArgument(call, 1)) {
    if (mask->size() > package::kFixedTextBytes) return;
    settings.windowShape = package::kWsMask;
    settings.maskName = *mask;
  } else {
    settings.windowShape = script::toBoolean(*call.args.at(1)) ? package::kWsTransparent : package::kWsRectangle;
  }
  hostOf(call).applySettings(SettingsEffect::kShapeLater);
}

void about(NativeCall& call) {
  applicationHost(call).showAbout();
}

// sendMessage(window, message, [wParam], [lParam]): missing or other
// parameters count as 0.
void sendMessage(NativeCall& call) {
  const auto window = call.args.integer(1), message = call.args.integer(2);
  if (!window || !message) return;
  const intptr_t result = applicationHost(call).platform().sendMessage(
      static_cast<platform::WindowHandle>(*window), static_cast<uint32_t>(*message),
      static_cast<uintptr_t>(call.args.integer(3).value_or(0)),
      static_cast<intptr_t>(call.args.integer(4).value_or(0)));
  call.result = Value::fromInteger(static_cast<int32_t>(result));
}

// setDragRegion(x, y, width, height), (mask name) or () for none.
void setDragRegion(NativeCall& call) {
  HostContext& host = applicationHost(call);
  std::optional<platform::Region> region;
  if (call.args.count() >= 4) {
    int32_t edge[4];
    for (int i = 0; i < 4; ++i) edge[i] = script::toInt32(call.engine, *call.args.at(i + 1));
    region = platform::Region{{platform::Rect::fromPositionAndSize({edge[0], edge[1]}, {edge[2], edge[3]})}};
  } else if (const auto mask = stringArgument(call, 1); mask && call.args.count() == 1) {
    region = platform::readMaskRegionFile(host.runFolder() + *mask + ".msk");
  }
  host.setDragRegion(std::move(region));
}

// getBasePath(): the player's base URL; null when it has none.
void getBasePath(NativeCall& call) {
  platform::PlayerControl* player = applicationHost(call).player();
  const auto base = player != nullptr ? player->property("Base") : std::nullopt;
  const std::string url = base ? platform::automationText(*base) : std::string();
  call.result = url.empty() ? Value::null() : stringValue(call, url);
}

// The folder setBasePath names: none, "movies", "attachments" or a folder.
std::string baseFolder(NativeCall& call) {
  HostContext& host = applicationHost(call);
  const std::string appDir = host.executable().parent_path().string() + "/";
  if (call.args.count() == 0) return appDir;
  const auto named = stringArgument(call, 1);
  if (!named) return {};
  if (text::equalsIgnoringCase(*named, "movies")) {
    const std::vector<std::string> movies = host.movieNames();
    if (movies.empty()) return {};
    const std::filesystem::path movie = std::filesystem::path(appDir) / movies.front();
    return movie.parent_path().string();
  }
  if (text::equalsIgnoringCase(*named, "attachments")) {
    const std::string attachments = host.attachmentsFolder();
    return attachments.empty() ? appDir : attachments;
  }
  std::error_code error;
  return std::filesystem::is_directory(*named, error) ? *named : std::string();
}

// setBasePath([folder]): the folder as a file URL becomes the player's base
// URL; without a folder the base stays.
void setBasePath(NativeCall& call) {
  platform::PlayerControl* player = applicationHost(call).player();
  std::string folder = baseFolder(call);
  if (player == nullptr || folder.empty()) return;
  std::replace(folder.begin(), folder.end(), '\\', '/');
  if (folder.back() != '/') folder += '/';
  // An absolute Linux path already starts with the slash of "file:///".
  player->setProperty("Base", (folder.front() == '/' ? "file://" : "file:///") + folder);
}

// associate(extension, typeName): files of that extension open with this
// projector; true once the desktop's files say so.
void associate(NativeCall& call) {
  const auto extension = stringArgument(call, 1), typeName = stringArgument(call, 2);
  if (!extension || !typeName) return;
  call.result = Value::boolean(platform::associateFileType(*extension, *typeName, applicationHost(call).executable()));
}

// cursor = "hide" hides the mouse cursor; another string shows it and makes
// that cursor file (or archive entry) the player's; null gives the player
// its own cursor back, and leaves a hidden cursor hidden.
void setCursor(NativeCall& call) {
  HostContext& host = applicationHost(call);
  const Value& value = *call.args.at(1);
  if (value.is(Tag::Null)) return host.setCustomCursor(0);
  if (!value.is(Tag::String)) return;
  const std::string name = script::ansiFromString(*value.string);
  platform::Platform& platform = host.platform();
  if (text::equalsIgnoringCase(name, "hide")) {
    platform.showCursor(false);
    return;
  }
  platform.showCursor(true);
  platform::CursorHandle cursor = platform.loadCursorFile(name);
  if (cursor == 0) {
    const std::string extracted = host.additionalFile(name);
    if (!extracted.empty()) cursor = platform.loadCursorFile(extracted);
  }
  if (cursor != 0) host.setCustomCursor(cursor);
}

// traceToFile(path) opens; anything else closes.
void traceToFile(NativeCall& call) {
  const auto path = stringArgument(call, 1);
  applicationHost(call).traceToFile(path ? std::optional<std::filesystem::path>(*path) : std::nullopt);
}

void getCaptureMouse(NativeCall& call) {
  HostContext& host = applicationHost(call);
  call.result = Value::boolean(host.playerWindow() != 0 && host.platform().capture() == host.playerWindow());
}

void setCaptureMouse(NativeCall& call) {
  HostContext& host = applicationHost(call);
  const Value* value = call.args.at(1);
  if (value == nullptr || host.playerWindow() == 0) return;
  if (script::toBoolean(*value)) {
    host.platform().setCapture(host.playerWindow());
  } else {
    host.platform().releaseCapture();
  }
}

void getFocus(NativeCall& call) {
  HostContext& host = applicationHost(call);
  call.result = Value::boolean(host.playerWindow() != 0 && host.platform().focus() == host.playerWindow());
}

void setFocus(NativeCall& call) {
  HostContext& host = applicationHost(call);
  const Value* value = call.args.at(1);
  if (value != nullptr && script::toBoolean(*value) && host.playerWindow() != 0) {
    host.platform().setFocus(host.playerWindow());
  }
}

void getRegionTransparency(NativeCall& call) {
  call.result = Value::boolean(applicationHost(call).regionTransparency());
}

void setRegionTransparency(NativeCall& call) {
  const Value* value = call.args.at(1);
  if (value != nullptr) applicationHost(call).setRegionTransparency(script::toBoolean(*value));
}

// The settings objects and the tray, held in globals of their own.
template <const char* Global>
void getGlobalObject(NativeCall& call) {
  call.result = call.engine.global(call.engine.intern(Global));
}

void getFalse(NativeCall& call) {
  call.result = Value::boolean(false);
}

void getNull(NativeCall& call) {
  call.result = Value::null();
}

// Write-only members read as nothing.
void getUndefined(NativeCall&) {}

constexpr script::MethodEntry kMethods[] = {
    {"registerASMethods", registerMovieFunctions},
    {"setInterval", setInterval},
    {"about", about},
    {"sendMessage", sendMessage},
    {"setDragRegion", setDragRegion},
    {"traceToFile", traceToFile},
    {"clearInterval", clearInterval},
    {"getBasePath", getBasePath},
    {"setBasePath", setBasePath},
    {"associate", associate},
    {"toString", objectText},
};

// Scripts steer start-up through these (onGetFlashPlayer is kept only).
constexpr std::string_view kEvents[] = {"onGetMovie", "onGetFlashPlayer", "onMovieLoaded"};
enum Event : size_t { kOnGetMovie, kOnGetFlashPlayer, kOnMovieLoaded };

constexpr script::PropertyEntry kProperties[] = {
    {"captureMouse", getCaptureMouse, setCaptureMouse},
    {"setFocus", getFocus, setFocus},
    {"_stpm", getRegionTransparency, setRegionTransparency},
    {"Appearance", getGlobalObject<kAppearanceGlobal>},
    {"SizeAndPos", getGlobalObject<kSizeAndPosGlobal>},
    {"Interaction", getGlobalObject<kInteractionGlobal>},
    {"Behaviour", getGlobalObject<kBehaviourGlobal>},
    {"SysTray", getGlobalObject<kTrayGlobal>},
    {"cmdLine", getCommandLine},
    {"cmdItems", getCommandItems},
    {"isScr", getFalse},
    {"isPreview", getFalse},
    {"traceWnd", getNull},
    {"cursor", getUndefined, setCursor},
};

constexpr script::NativeClass kApplication{
    .name = "Application",
    .methods = kMethods,
    .properties = kProperties,
    .events = kEvents,
    .otherMembers = script::OtherMembers::Undefined,
};

// In the order they are registered.
constexpr script::NativeClass kGlobalFunctions[] = {
    {.name = "getAppDir", .call = getAppDir},
    {.name = "getMovies", .call = getMovies},
    {.name = "setWindowless", .call = setWindowless},
    {.name = "readProfile", .call = readProfile},
    {.name = "writeProfile", .call = writeProfile},
    {.name = "processMsg", .call = processMsg},
    {.name = "getAdditionalFile", .call = getAdditionalFile},
    {.name = "getExeName", .call = getExeName},
    {.name = "invoke", .call = invoke},
};

}  // namespace

void registerApplication(script::Engine& engine, HostContext& host) {
  for (const script::NativeClass& function : kGlobalFunctions) {
    script::registerNativeClass(engine, function, script::owned(std::make_unique<HostContext*>(&host)));
  }
  script::registerUriFunctions(engine);
  script::registerNativeClass(engine, kCall);
  registerInstance(engine, kApplication, script::owned(std::make_unique<ApplicationData>(ApplicationData{&host, {}})),
                   kApplication.name);
}

// The handler gets an empty object; a true result with a string "value" in
// it names the movie.
std::optional<std::string> movieFromScript(script::Engine& engine) {
  const Value application = engine.global(engine.intern(kApplication.name));
  const Value answer = Value::fromObject(script::newObject(engine));
  const Value argv[] = {Value::fromInteger(1), answer};
  // Held past the call, whose end collects what the engine no longer reaches.
  const uint32_t pin = script::pinValue(engine, answer);
  std::optional<std::string> movie;
  if (script::fireEvent(engine, application, kOnGetMovie, argv) && script::toBoolean(script::engineResult(engine))) {
    const Value* value = script::findProperty(answer.object, engine.intern("value"));
    if (value != nullptr && value->is(Tag::String)) movie = script::ansiFromString(*value->string);
  }
  script::unpinValue(engine, pin);
  return movie;
}

void announceMovieLoaded(script::Engine& engine, std::string_view path) {
  const Value application = engine.global(engine.intern(kApplication.name));
  const Value argv[] = {Value::fromInteger(1), script::stringFromAnsi(engine, path)};
  script::fireEvent(engine, application, kOnMovieLoaded, argv);
}

bool fireInterval(script::Engine& engine, uintptr_t id) {
  if (const auto toy = tickDesktopToy(engine, id)) return *toy;
  const Value record =
      script::getByKey(engine, intervalTable(engine).object, Value::fromInteger(static_cast<int64_t>(id)));
  if (!record.is(Tag::Array)) return true;
  // Copied out: the callback may clear its own interval.
  std::vector<Value> argv{Value::fromInteger(0)};
  for (int64_t i = 2; i < record.array->length; ++i) {
    const Value* argument = script::findElement(*record.array, i);
    argv.push_back(argument != nullptr ? *argument : Value());
  }
  argv[0].integer = static_cast<int64_t>(argv.size() - 1);
  const Value* target = script::findElement(*record.array, 0);
  const Value* method = script::findElement(*record.array, 1);
  if (target == nullptr || method == nullptr) return true;
  const Value callee = *target;
  if (method->is(Tag::String)) return script::callMethod(engine, callee, script::ansiFromString(*method->string), argv);
  return script::callFunctionValue(engine, Value::null(), callee, argv);
}

}  // namespace plumet::hostobjects
