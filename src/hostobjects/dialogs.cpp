// Dialogs: the message box and the common file and folder dialogs, owned by
// the main window. Stateless: the methods work on the class value and on
// instances alike; a cancelled dialog answers false.
#include <filesystem>
#include <memory>

#include "hostobjects/host_context.h"
#include "hostobjects/host_object.h"
#include "script/runtime/arrays.h"
#include "script/runtime/conversions.h"
#include "script/runtime/strings.h"

namespace plumet::hostobjects {

namespace {

namespace fs = std::filesystem;
using script::NativeCall;
using script::Value;

// The size of the name buffer the dialog was handed: a longer name offered
// at first is cut, at a character's start.
constexpr size_t kFileNameLimit = 260;
constexpr std::string_view kDefaultCaption = "Plumet";

HostContext& hostOf(NativeCall& call) {
  return *call.classData<HostContext*>();
}

std::string textArgument(NativeCall& call, int64_t i, std::string_view absent) {
  const Value* value = call.args.at(i);
  return value ? script::toAnsi(call.engine, *value) : std::string(absent);
}

void msgBox(NativeCall& call) {
  const std::string text = textArgument(call, 1, "");
  const std::string caption = textArgument(call, 2, kDefaultCaption);
  const auto type = call.args.integer(3).value_or(0);
  call.result = Value::fromInteger(hostOf(call).platform().messageBox(text, caption, static_cast<unsigned>(type)));
}

std::string cutFileName(std::string name) {
  if (name.size() <= kFileNameLimit) return name;
  size_t end = kFileNameLimit;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  name.resize(end);
  return name;
}

platform::FileDialog fileDialogOf(NativeCall& call, platform::FileDialogKind kind) {
  platform::FileDialog dialog;
  dialog.kind = kind;
  dialog.owner = hostOf(call).mainWindow();
  dialog.filters = platform::parseFileFilters(stringArgument(call, 1).value_or(""));
  dialog.defaultExtension = stringArgument(call, 2).value_or("");
  if (dialog.defaultExtension.starts_with('.')) dialog.defaultExtension.erase(0, 1);
  dialog.fileName = cutFileName(stringArgument(call, 3).value_or(""));
  return dialog;
}

void cancelled(NativeCall& call) {
  call.result = Value::boolean(false);
  call.engine.messageBuffer() = "The dialog was cancelled.";
}

Value text(NativeCall& call, const std::string& value) {
  return script::stringFromAnsi(call.engine, value);
}

// Several files come as their folder (ending with "/") and then each name,
// as the dialog's buffer lists them; a single one as its whole path.
Value chosenFiles(NativeCall& call, const std::vector<std::string>& paths) {
  Value parts = script::newArray(call.engine);
  if (paths.size() == 1) {
    script::setElement(call.engine, *parts.array, 0, text(call, paths.front()));
    return parts;
  }
  const std::string folder = fs::path(paths.front()).parent_path().string();
  script::setElement(call.engine, *parts.array, 0, text(call, folder.ends_with('/') ? folder : folder + "/"));
  int64_t index = 1;
  for (const std::string& path : paths) {
    script::setElement(call.engine, *parts.array, index++, text(call, fs::path(path).filename().string()));
  }
  return parts;
}

void fileOpen(NativeCall& call) {
  platform::FileDialog dialog = fileDialogOf(call, platform::FileDialogKind::kOpen);
  const Value* multiSelect = call.args.at(4);
  dialog.multiSelect = multiSelect && multiSelect->tag == script::Tag::Boolean && script::toBoolean(*multiSelect);
  const auto paths = hostOf(call).platform().chooseFiles(dialog);
  if (!paths || paths->empty()) return cancelled(call);
  call.result = dialog.multiSelect ? chosenFiles(call, *paths) : text(call, paths->front());
}

// As the dialog does with a default extension: a name typed without one
// gets it.
std::string withDefaultExtension(std::string path, const std::string& extension) {
  if (!extension.empty() && !fs::path(path).has_extension()) path += "." + extension;
  return path;
}

void fileSave(NativeCall& call) {
  platform::FileDialog dialog = fileDialogOf(call, platform::FileDialogKind::kSave);
  dialog.flags = static_cast<uint32_t>(call.args.integer(4).value_or(0));
  const auto paths = hostOf(call).platform().chooseFiles(dialog);
  if (!paths || paths->empty()) return cancelled(call);
  call.result = text(call, withDefaultExtension(paths->front(), dialog.defaultExtension));
}

void browse(NativeCall& call) {
  platform::FolderDialog dialog{hostOf(call).mainWindow(), stringArgument(call, 1).value_or(""),
                                stringArgument(call, 2).value_or("")};
  const auto folder = hostOf(call).platform().chooseFolder(dialog);
  if (!folder || folder->empty()) return cancelled(call);
  call.result = text(call, folder->ends_with('/') ? *folder : *folder + "/");
}

constexpr script::MethodEntry kMethods[] = {
    {"msgBox", msgBox}, {"fileOpen", fileOpen}, {"fileSave", fileSave}, {"browse", browse}, {"toString", objectText},
};

constexpr script::NativeClass kDialogs{
    .name = "Dialogs",
    .methods = kMethods,
    .classMethods = kMethods,
    .construct = constructStateless,
    .otherMembers = script::OtherMembers::Undefined,
    .dataMember = noMember,
};

}  // namespace

void registerDialogs(script::Engine& engine, HostContext& host) {
  script::registerNativeClass(engine, kDialogs, script::owned(std::make_unique<HostContext*>(&host)));
}

}  // namespace plumet::hostobjects
