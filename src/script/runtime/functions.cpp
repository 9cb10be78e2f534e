/*
 * Builds code and function records on the engine heap: a code record owns its body on the C++
 * heap, which a finalizer deletes when a sweep reclaims the record, and each function record
 * points at a code record.
 */
#include "script/runtime/functions.h"

#include "script/runtime/engine.h"
#include "script/runtime/engine_internals.h"

namespace plumet::script {

namespace {

void finalizeCode(void* block, void*) {
  auto* code = static_cast<CodeRecord*>(block);
  delete code->body;
  code->body = nullptr;
}

}  // namespace

CodeRecord* newCodeRecord(Engine& engine, CodeBody body) {
  // The heap zeroes the block and writes finalizeCode into its first word, which is the record's
  // finalizer field.
  auto* code = static_cast<CodeRecord*>(internals(engine).heap.allocateWithFinalizer(sizeof(CodeRecord), finalizeCode));
  code->body = new CodeBody(std::move(body));
  return code;
}

Value newFunction(Engine& engine, CodeRecord* code) {
  auto* function = static_cast<FunctionRecord*>(internals(engine).heap.allocate(sizeof(FunctionRecord)));
  *function = {code, nullptr};
  return Value::fromFunction(function);
}

}  // namespace plumet::script
