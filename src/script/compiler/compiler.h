// The compiler's entry point: Ember Script source to the byte image of a
// compiled unit, with the diagnostics text of the compilation.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "script/unit/bytes.h"
#include "script/unit/options.h"

namespace plumet::script {

struct CompileOptions {
  uint32_t bits = compilerOptionsFor(engine_option::kDefaults);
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
