// Script functions: a Function value points at a function record, which
// holds the prepared code and the function's own property table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "script/runtime/heap.h"
#include "script/runtime/value.h"
#include "script/unit/unit_format.h"

namespace plumet::script {

class Engine;

// Anonymous functions are globals named this prefix and a number.
inline constexpr std::string_view kAnonymousPrefix = kAnonymousFunctionPrefix;

// What linking one function produces; owned by its code record.
struct CodeBody {
  std::string name;
  std::vector<uint32_t> words;                       // opcode words and operand words, END last
  std::string sourceName;                            // "unknown" without a line table
  std::vector<std::pair<uint32_t, uint32_t>> lines;  // (word index, line), by word index
  uint32_t maxStack = 0;                             // deepest operand use, from verification
};

struct CodeRecord {
  Heap::Finalizer finalizer;  // deletes the body
  CodeBody* body;
};

struct FunctionRecord {
  CodeRecord* code;
  PropertyTable* properties;  // absent until the first `new` or member store
};

CodeRecord* newCodeRecord(Engine& engine, CodeBody body);
Value newFunction(Engine& engine, CodeRecord* code);

}  // namespace plumet::script
