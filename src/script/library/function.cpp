// The Function class: `new Function(p1, ..., pn, body)` compiles a function
// from source text; function values answer toString and valueOf.
#include <string>

#include "script/library/library.h"
#include "script/library/simple_class.h"
#include "script/runtime/engine.h"
#include "script/runtime/functions.h"
#include "script/runtime/host.h"
#include "script/runtime/property_table.h"
#include "script/runtime/script_runner.h"
#include "script/runtime/strings.h"

namespace plumet::script {
namespace {

void toStringMethod(Engine& engine, const SimpleClass&, const Value*, Value& result) {
  result = staticString(engine, u"[object Function]");
}

constexpr SimpleMethodEntry kMethods[] = {
    {kToStringAtom, toStringMethod},
    {kValueOfAtom, simpleValueOf},
};

bool functionMethod(Engine& engine, ClassRecord& cls, void* data, Atom atom, Value& result, Value*) {
  return callSimpleMethod(kMethods, engine, cls, data, atom, result);
}

// "function (p1, ..., pn) {body}": the string arguments before the last are
// the parameters (others are left out), a string last argument the body.
std::string functionSource(const Value* argv) {
  const int64_t count = argumentCount(argv);
  std::string source = "function (";
  bool first = true;
  for (int64_t i = 1; i < count; ++i) {
    if (!argv[i].is(Tag::String)) continue;
    if (!first) source += ", ";
    source += ansiFromString(*argv[i].string);
    first = false;
  }
  source += ") {";
  if (count >= 1 && argv[count].is(Tag::String)) source += ansiFromString(*argv[count].string);
  source += "}";
  return source;
}

void constructFunction(Engine& engine, ClassRecord&, Value* argv, Value& result) {
  const std::string source = functionSource(argv);
  // The unit's one anonymous function is loaded under the next free number.
  const uint32_t number = engine.anonymousFunctions;
  result = Value::null();
  if (!runSourceText(engine, source)) return;
  const Value& compiled = engine.global(engine.intern(std::string(kAnonymousPrefix) + std::to_string(number)));
  if (compiled.is(Tag::Function)) result = compiled;
}

}  // namespace

void registerFunctionClass(Engine& engine) {
  ClassRecord* cls = newClass(engine);
  makeSimpleClass(engine, *cls, "Function");
  cls->method = functionMethod;
  cls->construct = constructFunction;
  registerClass(engine, "Function", cls);
  engine.typeClasses[static_cast<int>(Tag::Function)] = cls;
}

}  // namespace plumet::script
