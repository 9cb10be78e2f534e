// The layout of a compiled unit: magic, header, section kinds, the records
// of the line table and the kinds of constants.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace plumet::script {

inline constexpr char kUnitMagic[] = "EM1b";
inline constexpr size_t kUnitHeaderSize = 56;
inline constexpr uint32_t kSectionEndMark = 0xFFFFFFFF;

enum class SectionKind : uint8_t { Code = 0, Constants = 1, Functions = 2, Lines = 3 };

// The deepest operand stack a function may use, local slots included; the
// loader refuses a function that could go deeper.
inline constexpr int64_t kMaxOperandDepth = 65535;

// Compiled names of anonymous and nested functions: the prefix, then a
// number the loader renumbers so that the names of several units stay apart.
inline constexpr std::string_view kAnonymousFunctionPrefix = "@F_";

// Records of the line table.
inline constexpr uint8_t kLineSourceName = 1;
inline constexpr uint8_t kLineEntry = 2;

// The kind byte of a constant; it is also the value type code of the engine.
enum class ConstantKind : uint8_t {
  Null = 1,
  Boolean = 2,
  Integer = 3,
  String = 4,
  Double = 5,
  Identifier = 10,
  RegExp = 11,
  NaN = 13,
};

}  // namespace plumet::script
