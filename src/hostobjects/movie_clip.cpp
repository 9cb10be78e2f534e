// MovieClip: a clip inside the movie, named by its path, whose members are
// the bound movie variables below it.
#include <memory>
#include <string>

#include "hostobjects/host_object.h"
#include "hostobjects/movie_bindings.h"
#include "script/runtime/collector.h"
#include "script/runtime/engine.h"

namespace plumet::hostobjects {

namespace {

using script::NativeCall;
using script::Value;

// One clip's state: the bindings, which are shared with FlashPlayer and with other clips, and the
// clip's own dotted path.
struct MovieClipData {
  std::shared_ptr<MovieBindings> bindings;
  std::string path;
};

// Every member access on a clip resolves against its path, so that reading "score" on the "hud"
// clip looks up "hud.score".
bool clipMember(NativeCall& call, script::Atom member, bool write) {
  auto& clip = call.instance<MovieClipData>();
  return accessBound(call, clip.bindings, clip.path, member, write);
}

// A clip may outlive FlashPlayer, and so hold the bindings alone.
void markClip(script::Engine& engine, void* data) {
  static_cast<MovieClipData*>(data)->bindings->mark(engine);
}

constexpr script::MethodEntry kMethods[] = {{"toString", objectText}};

constexpr script::NativeClass kMovieClip{
    .name = "MovieClip",
    .methods = kMethods,
    .otherMembers = script::OtherMembers::Undefined,
    .dataMember = clipMember,
    .markData = markClip,
};

// The top-level path "" gives the bare name; "hud" with "score" gives "hud.score".
std::string joined(std::string_view path, std::string_view name) {
  return path.empty() ? std::string(name) : std::string(path) + "." + std::string(name);
}

}  // namespace

// The early return also stops the prefixes from being counted twice. For "a.b.c" the dots at 1 and
// 3 count "a" and "a.b".
void MovieBindings::bind(std::string_view path) {
  if (values.find(path) != nullptr) return;
  values.insert(path) = Value::undefined();
  for (size_t dot = path.find('.'); dot != std::string_view::npos; dot = path.find('.', dot + 1)) {
    ++prefixes.insert(path.substr(0, dot));
  }
}

// Counts drop only when the path was bound. A prefix shared by "a.x" and "a.y" stays until both
// are unbound.
void MovieBindings::unbind(std::string_view path) {
  if (!values.erase(path)) return;
  for (size_t dot = path.find('.'); dot != std::string_view::npos; dot = path.find('.', dot + 1)) {
    const std::string_view prefix = path.substr(0, dot);
    if (int* count = prefixes.find(prefix); count != nullptr && --*count <= 0) prefixes.erase(prefix);
  }
}

void MovieBindings::clear() {
  values.clear();
  prefixes.clear();
}

// Only values and clipClass hold script values; prefixes hold counts.
void MovieBindings::mark(script::Engine& engine) const {
  script::markValue(engine, clipClass);
  values.forEach([&](const std::string&, const Value& value) { script::markValue(engine, value); });
}

bool accessBound(NativeCall& call, const std::shared_ptr<MovieBindings>& bindings, std::string_view path,
                 script::Atom member, bool write) {
  const std::string name = joined(path, call.engine.atomText(member));
  // An exact bound path wins over a prefix of the same name.
  if (Value* cached = bindings->values.find(name)) {
    if (write) {
      *cached = *call.args.at(1);
    } else {
      call.result = *cached;
    }
    return true;
  }
  // A prefix cannot be assigned. Each read of a prefix makes a new clip.
  if (write || bindings->prefixes.find(name) == nullptr) return false;
  if (!bindings->clipClass.is(script::Tag::HostObject)) return false;
  // The new clip holds its own reference to the bindings, which keeps them alive.
  script::makeInstance(call.engine, *bindings->clipClass.host->cls,
                       script::owned(std::make_unique<MovieClipData>(MovieClipData{bindings, name})), call.result);
  return true;
}

// The class value is read back from the global that registration defines under the class name.
Value registerMovieClip(script::Engine& engine) {
  script::registerNativeClass(engine, kMovieClip);
  return engine.global(engine.intern(kMovieClip.name));
}

}  // namespace plumet::hostobjects
