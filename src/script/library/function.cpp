// The Function class: `new Function(p1, ..., pn, body)` compiles a function
// from source text; function values answer toString and valueOf.
#include <string>

#include "script/library/library.h"
#include "script/library/script_runner.h"
#include "script/runtime/engine.h"
#include "script/runtime/functions.h"
#include "script/runtime/native_class.h"
#include "script/runtime/strings.h"

namespace plumet::script {
namespace {

void toStringMethod(NativeCall& call) {
  call.result = staticString(call.engine, u"[object Function]");
}

// "function (p1, ..., pn) {body}": the string arguments before the last are
// the parameters (others are left out), a string last argument the body.
std::string functionSource(const Arguments& args) {
  const int64_t count = args.count();
  std::string source = "function (";
  bool first = true;
  for (int64_t i = 1; i < count; ++i) {
    if (!args.at(i)->is(Tag::String)) continue;
    if (!first) source += ", ";
    source += ansiFromString(*args.at(i)->string);
    first = false;
  }
  source += ") {";
  if (count >= 1 && args.at(count)->is(Tag::String)) source += ansiFromString(*args.at(count)->string);
  source += "}";
  return source;
}

void constructFunction(NativeCall& call) {
  Engine& engine = call.engine;
  const std::string source = functionSource(call.args);
  // The unit's one anonymous function is loaded under the next free number.
  const uint32_t number = engine.anonymousFunctionCount();
  call.result = Value::null();
  if (!runSourceText(engine, source)) return;
  const Value& compiled = engine.global(engine.intern(std::string(kAnonymousPrefix) + std::to_string(number)));
  if (compiled.is(Tag::Function)) call.result = compiled;
}

constexpr Tag kValueTags[] = {Tag::Function};
constexpr MethodEntry kMethods[] = {{"toString", toStringMethod}, {"valueOf", valueOfReceiver}};

constexpr NativeClass kFunctionClass{
    .name = "Function",
    .valueTags = kValueTags,
    .methods = kMethods,
    .classMethods = kMethods,
    .construct = constructFunction,
    .otherMembers = OtherMembers::Undefined,
};

}  // namespace

void registerFunctionClass(Engine& engine) {
  registerNativeClass(engine, kFunctionClass);
}

}  // namespace plumet::script
