// Arbitrary bytes through the unit reader and the disassembler: neither may
// read out of bounds, crash or allocate beyond the input's reach.
#include <cstddef>
#include <cstdint>
#include <span>

#include "script/compiler/disassembler.h"
#include "script/unit/unit_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  if (const auto unit = plumet::script::readUnit(bytes)) {
    for (const auto& section : unit->sections) (void)unit->bytes(section);
    (void)plumet::script::disassemble(*unit);
  }
  return 0;
}
