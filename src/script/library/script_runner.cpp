/*
 * Runs scripts in an engine from source text, source files, compiled unit files or in-memory
 * images, and registers the script functions "eval" and "evals". Source is compiled with options
 * taken from the engine's flags, and the resulting image is read into a unit and run. A
 * compilation's diagnostics end up in the engine's message buffer. runScriptFile picks a route
 * from the file extension and otherwise from the file's leading bytes.
 */
#include "script/library/script_runner.h"

#include <cstdio>
#include <fstream>

#include "base/text.h"
#include "script/compiler/compiler.h"
#include "script/runtime/conversions.h"
#include "script/runtime/engine.h"
#include "script/runtime/native_class.h"
#include "script/runtime/strings.h"
#include "script/unit/unit_reader.h"

namespace plumet::script {

namespace {

CompileOptions compileOptionsOf(const Engine& engine) {
  CompileOptions options;
  // Whatever the engine's flags map to, the compiler passes bit is always added.
  options.bits = compilerOptionsFor(engine.engineOptions().flags) | compiler_option::kPasses;
  return options;
}

bool runCompiled(Engine& engine, const CompileResult& compiled) {
  // Diagnostics are stored before the image is checked, so a failed compilation still leaves its
  // messages for the caller.
  engine.messageBuffer() = compiled.diagnostics;
  if (!compiled.image) return false;
  const auto unit = readUnit(*compiled.image);
  if (!unit) return false;
  const bool ran = runUnit(engine, *unit);
  // After a success the buffer holds the compilation's warnings, not the
  // text of an error the script caught.
  if (ran) engine.messageBuffer() = compiled.diagnostics;
  return ran;
}

bool hasExtension(const std::filesystem::path& path, std::string_view extension) {
  return text::equalsIgnoringCase(path.extension().string(), extension);
}

// Neither ".emc" nor ".ems": a unit's magic (after an optional "#" line) decides.
bool looksCompiled(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  if (file.peek() == '#') {
    std::string line;
    if (!std::getline(file, line)) return false;
  }
  char magic[4] = {};
  file.read(magic, 4);
  // A file shorter than four bytes after the optional line is not taken as compiled and goes to
  // runSourceFile.
  return file.gcount() == 4 && std::string_view(magic, 4) == "EM1b";
}

void evalFunction(NativeCall& call) {
  const Value* text = call.args.at(1);
  // With no argument the result is left as it was; a non-string argument comes back unchanged.
  if (text == nullptr) return;
  if (text->tag != Tag::String) {
    call.result = *text;
    return;
  }
  // The result register is read only after a successful run; on failure the result stays
  // untouched.
  if (runSourceText(call.engine, ansiFromString(*text->string))) call.result = call.engine.resultRegister();
}

void evalsFunction(NativeCall& call) {
  const Value* path = call.args.at(1);
  if (path == nullptr || path->tag != Tag::String) return;
  if (runSourceFile(call.engine, ansiFromString(*path->string))) call.result = call.engine.resultRegister();
}

constexpr NativeClass kEvalFunctions[] = {{.name = "eval", .call = evalFunction},
                                          {.name = "evals", .call = evalsFunction}};

}  // namespace

bool runSourceText(Engine& engine, std::string_view text) {
  return runCompiled(engine, compile(text, "", compileOptionsOf(engine)));
}

bool runSourceFile(Engine& engine, const std::filesystem::path& path) {
  std::ifstream probe(path, std::ios::binary);
  if (!probe) {
    // The message is appended, not assigned, so earlier text in the buffer is kept and compilation
    // never starts.
    engine.messageBuffer() += "can't open the script file: " + path.string() + "\n";
    return false;
  }
  probe.close();
  return runCompiled(engine, compileFile(path, compileOptionsOf(engine)));
}

bool runCompiledFile(Engine& engine, const std::filesystem::path& path) {
  const auto unit = readUnitFile(path);
  return unit && runUnit(engine, *unit);
}

bool runCompiledImage(Engine& engine, std::span<const uint8_t> image) {
  const auto unit = readUnit(image);
  return unit && runUnit(engine, *unit);
}

bool runScriptFile(Engine& engine, const std::filesystem::path& path) {
  if (hasExtension(path, ".emc")) return runCompiledFile(engine, path);
  if (hasExtension(path, ".ems")) return runSourceFile(engine, path);
  // A file that cannot be opened fails looksCompiled and falls to runSourceFile, which reports it.
  return looksCompiled(path) ? runCompiledFile(engine, path) : runSourceFile(engine, path);
}

void registerEvalFunctions(Engine& engine) {
  for (const NativeClass& function : kEvalFunctions) registerNativeClass(engine, function);
}

}  // namespace plumet::script
