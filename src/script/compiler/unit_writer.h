// The byte image of a compiled unit: header, code, constants, function table
// and the optional line table.
#pragma once

#include <cstdint>
#include <string>

#include "script/compiler/bytes.h"
#include "script/compiler/instruction_list.h"

namespace plumet::script {

inline constexpr char kUnitMagic[] = "EM1b";
inline constexpr size_t kUnitHeaderSize = 56;
inline constexpr uint32_t kSectionEndMark = 0xFFFFFFFF;

enum class SectionKind : uint8_t { Code = 0, Constants = 1, Functions = 2, Lines = 3 };

// Records of the line table.
inline constexpr uint8_t kLineSourceName = 1;
inline constexpr uint8_t kLineEntry = 2;

struct UnitOptions {
  bool lineInfo = false;
  std::string sourceName;
};

// Lays the list out and writes the unit. Every jump must target a placed
// label (std::logic_error otherwise: a code generator fault).
ByteBuffer writeUnit(InstructionList& list, const UnitOptions& options = {});

}  // namespace plumet::script
