// The compiler's entry point: Ember Script source to the byte image of a
// compiled unit, with the diagnostics text of the compilation.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "script/unit/bytes.h"

namespace plumet::script {

// Compiler option bits.
namespace compiler_option {
inline constexpr uint32_t kListing = 0x1;
inline constexpr uint32_t kRewindBeforeListing = 0x2;
inline constexpr uint32_t kLineInfo = 0x4;
inline constexpr uint32_t kPasses = 0x20 | 0x40 | 0x80 | 0x100;  // always added by the driver
inline constexpr uint32_t kSemicolonWarnings = 0x100000;
inline constexpr uint32_t kStrictStrings = 0x200000;
}  // namespace compiler_option

struct OptionMapping {
  uint32_t engine;
  uint32_t compiler;
};

// Engine option bits and the compiler bits they turn on.
inline constexpr OptionMapping kEngineToCompilerOptions[] = {
    {0x20, 0x4},      {0x40, 0x8},        {0x80, 0x10000},    {0x100, 0x20000},   {0x400, 0x40000},
    {0x800, 0x80000}, {0x1000, 0x100000}, {0x2000, 0x200000}, {0x4000, 0x400000}, {0x8000, 0x20},
    {0x10000, 0x40},  {0x20000, 0x80},    {0x40000, 0x100},   {0x10, 0x2},
};

inline constexpr uint32_t kDefaultEngineOptions = 0x58200;

constexpr uint32_t compilerOptionsFor(uint32_t engineOptions) {
  uint32_t bits = 0;
  for (const auto& mapping : kEngineToCompilerOptions) {
    if (engineOptions & mapping.engine) bits |= mapping.compiler;
  }
  return bits;
}

struct CompileOptions {
  uint32_t bits = compilerOptionsFor(kDefaultEngineOptions);
  // When set, the listing file is written there (its header line only).
  std::optional<std::filesystem::path> listingPath;
};

struct CompileResult {
  std::optional<ByteBuffer> image;  // nothing after an error
  std::string diagnostics;          // warnings, then the error line if any
};

CompileResult compile(std::string_view source, std::string_view sourceName, const CompileOptions& options = {});
// The file's path names the source in the line table.
CompileResult compileFile(const std::filesystem::path& path, const CompileOptions& options = {});

}  // namespace plumet::script
