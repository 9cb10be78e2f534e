// A readable listing of a compiled unit: each function's instructions with
// decoded operands, then the constant table and the line table.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "script/unit/unit_reader.h"

namespace plumet::script {

struct Disassembly {
  std::string listing;
  // Empty on success; otherwise what is wrong with the image and where.
  std::string error;
  bool ok() const { return error.empty(); }
};

Disassembly disassemble(std::span<const uint8_t> image);
Disassembly disassemble(const Unit& unit);

}  // namespace plumet::script
