// Compiled units through the engine's loader and verifier: a malformed unit
// must be refused with a message, never crash or read out of bounds. Bytes
// that read as a unit are loaded as they are; the rest are laid over a unit
// compiled from a sample script, so that mutations reach the instruction,
// constant and function checks behind the header.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "script/compiler/compiler.h"
#include "script/library/library.h"
#include "script/runtime/engine.h"
#include "script/unit/unit_reader.h"

namespace {

using namespace plumet::script;

constexpr std::string_view kSample = R"(
function add(a, b) { return a + b; }
function pick(o, k) {
  with (o) { try { return o[k] != null ? o[k] : x; } catch (e if e == 1) { return e; } finally { k = 0; } }
}
var list = [1, 2.5, "three", null, {a: 1, b: [2]}];
for (var i in list) { switch (typeof list[i]) { case "integer": list[i]++; break; default: continue; } }
g = function (n) { while (n > 0) n = n >> 1; return -n; };
pick({x: add(1, 2)}, "x") + g(7) + /ab+c/i;
)";

const ByteBuffer& sampleImage() {
  static const ByteBuffer image = [] {
    CompileOptions options;
    options.bits |= compiler_option::kLineInfo;
    auto result = compile(kSample, "sample.ems", options);
    if (!result.image) std::abort();
    return *result.image;
  }();
  return image;
}

void load(std::span<const uint8_t> bytes) {
  const auto unit = readUnit(bytes);
  if (!unit) return;
  auto engine = createEngine();
  if (engine == nullptr) std::abort();
  (void)verifyUnit(*engine, *unit);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> input(data, size);
  if (readUnit(input)) {
    load(input);
    return 0;
  }
  // The header stays intact so the sections still read; everything after it
  // takes the input's bytes.
  constexpr size_t kHeaderBytes = 56;
  ByteBuffer image = sampleImage();
  for (size_t i = 0; i < size && kHeaderBytes + i < image.size(); ++i) image[kHeaderBytes + i] ^= data[i];
  load(image);
  return 0;
}
