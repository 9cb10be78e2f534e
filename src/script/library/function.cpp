// The Function class: `new Function(p1, ..., pn, body)` compiles a function
// from source text; function values answer toString and valueOf.
#include <string>

#include "script/library/library.h"
#include "script/runtime/engine.h"
#include "script/runtime/host.h"
#include "script/runtime/property_table.h"
#include "script/runtime/script_runner.h"
#include "script/runtime/strings.h"

namespace plumet::script {
namespace {

struct FunctionClass {
  Atom name;  // the global holding the class, which valueOf on the class gives
};

using Method = void (*)(Engine&, const FunctionClass&, const Value* receiver, Value& result);

void toStringMethod(Engine& engine, const FunctionClass&, const Value*, Value& result) {
  result = staticString(engine, u"[object Function]");
}

void valueOfMethod(Engine& engine, const FunctionClass& cls, const Value* receiver, Value& result) {
  result = receiver ? *receiver : engine.global(cls.name);
}

struct MethodEntry {
  Atom atom;
  Method run;
};

constexpr MethodEntry kMethods[] = {
    {kToStringAtom, toStringMethod},
    {kValueOfAtom, valueOfMethod},
};

bool functionMethod(Engine& engine, ClassRecord& cls, void* data, Atom atom, Value& result, Value*) {
  for (const MethodEntry& method : kMethods) {
    if (method.atom != atom) continue;
    method.run(engine, *static_cast<const FunctionClass*>(cls.classData), static_cast<const Value*>(data), result);
    return true;
  }
  return false;
}

bool functionProperty(Engine&, ClassRecord&, void*, Atom, bool write, Value& value) {
  if (write) return false;
  value = Value::undefined();
  return true;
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
  const Value& compiled = engine.global(engine.intern("@F_" + std::to_string(number)));
  if (compiled.is(Tag::Function)) result = compiled;
}

}  // namespace

void registerFunctionClass(Engine& engine) {
  ClassRecord* cls = newClass(engine);
  cls->method = functionMethod;
  cls->property = functionProperty;
  cls->construct = constructFunction;
  cls->classData = new FunctionClass{engine.intern("Function")};
  cls->classDataFinalizer = [](void* data) { delete static_cast<FunctionClass*>(data); };
  registerClass(engine, "Function", cls);
  engine.typeClasses[static_cast<int>(Tag::Function)] = cls;
}

}  // namespace plumet::script
