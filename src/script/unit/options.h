// Option bits of the engine and of the compiler, and how the engine's bits
// turn on the compiler's.
#pragma once

#include <cstdint>

namespace plumet::script {

namespace engine_option {
// Kept in the engine's flag words; the runtime reads none of them.
inline constexpr uint32_t kFlagWord1 = 0x2;
inline constexpr uint32_t kFlagWord2 = 0x4;
inline constexpr uint32_t kFlagWord3 = 0x8;
// Compiler options (see compiler_option below for what each one does).
inline constexpr uint32_t kRewindBeforeListing = 0x10;
inline constexpr uint32_t kLineInfo = 0x20;
inline constexpr uint32_t kCarried1 = 0x40;
inline constexpr uint32_t kCarried2 = 0x80;
inline constexpr uint32_t kCarried3 = 0x100;
// "Warning: using undefined variable" when a global read finds nothing.
inline constexpr uint32_t kUndefinedVariableWarnings = 0x200;
inline constexpr uint32_t kCarried4 = 0x400;
inline constexpr uint32_t kCarried5 = 0x800;
inline constexpr uint32_t kSemicolonWarnings = 0x1000;
inline constexpr uint32_t kStrictStrings = 0x2000;
inline constexpr uint32_t kCarried6 = 0x4000;
inline constexpr uint32_t kPass1 = 0x8000;
inline constexpr uint32_t kPass2 = 0x10000;
inline constexpr uint32_t kPass3 = 0x20000;
inline constexpr uint32_t kPass4 = 0x40000;

// Undefined-variable warnings and three of the pass bits (the compile driver
// adds the fourth).
inline constexpr uint32_t kDefaults = kUndefinedVariableWarnings | kPass1 | kPass2 | kPass4;
}  // namespace engine_option

namespace compiler_option {
// Reread the source from its start before the listing is written.
inline constexpr uint32_t kRewindBeforeListing = 0x2;
// Write the line table (debug information).
inline constexpr uint32_t kLineInfo = 0x4;
// Carried into the compilation from the engine's bits; no step reads them.
inline constexpr uint32_t kCarried1 = 0x8;
inline constexpr uint32_t kCarried2 = 0x10000;
inline constexpr uint32_t kCarried3 = 0x20000;
inline constexpr uint32_t kCarried4 = 0x40000;
inline constexpr uint32_t kCarried5 = 0x80000;
inline constexpr uint32_t kCarried6 = 0x400000;
// The four instruction-list pass bits. The passes run whatever they say, and
// every driver sets all four.
inline constexpr uint32_t kPass1 = 0x20;
inline constexpr uint32_t kPass2 = 0x40;
inline constexpr uint32_t kPass3 = 0x80;
inline constexpr uint32_t kPass4 = 0x100;
inline constexpr uint32_t kPasses = kPass1 | kPass2 | kPass3 | kPass4;
// "missing ;" warnings where a semicolon may be left out.
inline constexpr uint32_t kSemicolonWarnings = 0x100000;
// Strict string literals: a raw line feed in one warns.
inline constexpr uint32_t kStrictStrings = 0x200000;
}  // namespace compiler_option

struct OptionMapping {
  uint32_t engine;
  uint32_t compiler;
};

inline constexpr OptionMapping kEngineToCompilerOptions[] = {
    {engine_option::kLineInfo, compiler_option::kLineInfo},
    {engine_option::kCarried1, compiler_option::kCarried1},
    {engine_option::kCarried2, compiler_option::kCarried2},
    {engine_option::kCarried3, compiler_option::kCarried3},
    {engine_option::kCarried4, compiler_option::kCarried4},
    {engine_option::kCarried5, compiler_option::kCarried5},
    {engine_option::kSemicolonWarnings, compiler_option::kSemicolonWarnings},
    {engine_option::kStrictStrings, compiler_option::kStrictStrings},
    {engine_option::kCarried6, compiler_option::kCarried6},
    {engine_option::kPass1, compiler_option::kPass1},
    {engine_option::kPass2, compiler_option::kPass2},
    {engine_option::kPass3, compiler_option::kPass3},
    {engine_option::kPass4, compiler_option::kPass4},
    {engine_option::kRewindBeforeListing, compiler_option::kRewindBeforeListing},
};

constexpr uint32_t compilerOptionsFor(uint32_t engineOptions) {
  uint32_t bits = 0;
  for (const auto& mapping : kEngineToCompilerOptions) {
    if (engineOptions & mapping.engine) bits |= mapping.compiler;
  }
  return bits;
}

}  // namespace plumet::script
