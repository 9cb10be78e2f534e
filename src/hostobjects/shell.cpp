// Shell: starts programs, hands documents, folders and addresses to the
// desktop, and names the user's special folders. Stateless: the methods
// work on the class value and on instances alike.
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "hostobjects/host_context.h"
#include "hostobjects/host_object.h"
#include "platform/user_folders.h"
#include "script/runtime/strings.h"

namespace plumet::hostobjects {

namespace {

namespace fs = std::filesystem;
using platform::ShellVerb;
using script::NativeCall;
using script::Value;

// Class-wide data shared by every Shell call: the host, and the function that turns a started
// program's window into a Window value.
struct ShellState {
  HostContext* host;
  WindowWrapper wrapWindow;
};

ShellState& stateOf(NativeCall& call) {
  return call.classData<ShellState>();
}

// Argument 2 is the show mode. A position is set only when both arguments 3 and 4 are int32
// values, and a size only when both 5 and 6 are, so a lone x or width is dropped.
platform::ProgramLaunch launchOf(const NativeCall& call, std::string commandLine) {
  platform::ProgramLaunch launch;
  launch.commandLine = std::move(commandLine);
  launch.show = int32Argument(call, 2);
  const auto x = int32Argument(call, 3), y = int32Argument(call, 4);
  if (x && y) launch.position = platform::Point{*x, *y};
  const auto width = int32Argument(call, 5), height = int32Argument(call, 6);
  if (width && height) launch.size = platform::Size{*width, *height};
  return launch;
}

// Returns null unless a window comes back. An empty result from runProgram means the start failed,
// and the message goes to the engine's buffer. A present but null handle means the program started
// without a window, and the result stays null.
void run(NativeCall& call) {
  call.result = Value::null();
  const auto commandLine = stringArgument(call, 1);
  if (!commandLine) return;
  ShellState& state = stateOf(call);
  const auto window = state.host->platform().runProgram(launchOf(call, *commandLine));
  if (!window) {
    call.engine.messageBuffer() = "Cannot start the program of \"" + *commandLine + "\"";
    return;
  }
  if (*window) call.result = state.wrapWindow(*window);
}

// open, explore and print differ only in the verb. Arguments 2 and 3 default to empty strings, the
// main window goes along as owner, and the result is always undefined.
template <ShellVerb verb>
void execute(NativeCall& call) {
  call.result = Value::undefined();
  const auto file = stringArgument(call, 1);
  if (!file) return;
  ShellState& state = stateOf(call);
  state.host->platform().shellExecute({verb, *file, stringArgument(call, 2).value_or(""),
                                       stringArgument(call, 3).value_or(""), state.host->mainWindow()});
}

// Folders handed to scripts end with "/".
std::optional<std::string> folderText(std::optional<fs::path> folder) {
  // An absent or empty path gives nullopt, so getSpecialFolder leaves null. A folder such as
  // "/usr" becomes "/usr/".
  if (!folder || folder->empty()) return std::nullopt;
  std::string text = folder->string();
  if (!text.ends_with('/')) text += '/';
  return text;
}

// Nullopt when the base folder itself is unknown; otherwise the base with `below` appended, e.g.
// the data folder plus "fonts".
std::optional<fs::path> belowUserFolder(platform::UserFolder base, const char* below) {
  const auto folder = platform::userFolder(base);
  return folder ? std::optional(*folder / below) : std::nullopt;
}

std::optional<fs::path> temporaryFolder() {
  // TMP wins over TEMP and empty values are skipped. With /tmp as the fallback, this never returns
  // nullopt.
  for (const char* variable : {"TMP", "TEMP"}) {
    if (const char* value = std::getenv(variable); value && *value) return fs::path(value);
  }
  return fs::path("/tmp");
}

// The Linux counterpart of each special folder; nullopt where there is none.
std::optional<fs::path> specialFolder(std::string_view name) {
  using platform::userDirectory;
  using platform::UserFolder;
  if (name == "appdata") return platform::userFolder(UserFolder::kData);
  if (name == "desktop") return userDirectory("DESKTOP");
  if (name == "my documents") return userDirectory("DOCUMENTS");
  if (name == "templates") return userDirectory("TEMPLATES");
  if (name == "fonts") return belowUserFolder(UserFolder::kData, "fonts");
  if (name == "internet cache") return platform::userFolder(UserFolder::kCache);
  if (name == "programs" || name == "startmenu") return belowUserFolder(UserFolder::kData, "applications");
  if (name == "programs all" || name == "startmenu all") return fs::path("/usr/share/applications");
  if (name == "startup") return belowUserFolder(UserFolder::kConfig, "autostart");
  if (name == "startup all") return fs::path("/etc/xdg/autostart");
  if (name == "windows") return fs::path("/usr");
  if (name == "system") return fs::path("/usr/bin");
  if (name == "program files") return fs::path("/opt");
  if (name == "temp") return temporaryFolder();
  return std::nullopt;
}

// Only ASCII A–Z are lowered and other bytes are kept, so "Desktop" and "DESKTOP" both match
// "desktop". Unknown names and unresolved folders leave null.
void getSpecialFolder(NativeCall& call) {
  call.result = Value::null();
  const auto name = stringArgument(call, 1);
  if (!name) return;
  std::string lower = *name;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  if (const auto folder = folderText(specialFolder(lower))) call.result = script::stringFromAnsi(call.engine, *folder);
}

// One table serves both instances and the class value, so Shell.run(...) and an instance's run
// behave alike.
constexpr script::MethodEntry kMethods[] = {
    {"run", run},
    {"open", execute<ShellVerb::kOpen>},
    {"explore", execute<ShellVerb::kExplore>},
    {"print", execute<ShellVerb::kPrint>},
    {"getSpecialFolder", getSpecialFolder},
    {"toString", objectText},
};

constexpr script::NativeClass kShell{
    .name = "Shell",
    .methods = kMethods,
    .classMethods = kMethods,
    .construct = constructStateless,
    .otherMembers = script::OtherMembers::Undefined,
    .dataMember = noMember,
};

}  // namespace

// The state is class data owned by the engine, holding the host pointer and the wrapper moved in.
void registerShell(script::Engine& engine, HostContext& host, WindowWrapper wrapWindow) {
  script::registerNativeClass(engine, kShell,
                              script::owned(std::make_unique<ShellState>(ShellState{&host, std::move(wrapWindow)})));
}

}  // namespace plumet::hostobjects
