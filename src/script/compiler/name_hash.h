// The name hash shared by the keyword table, the constant pool, scope
// tables, the atom table and the script cache. Callers reduce it modulo
// their own table size.
#pragma once

#include <cstdint>
#include <string_view>

namespace plumet::script {

constexpr uint32_t nameHash(std::string_view text) {
  uint32_t h = 0;
  for (const char c : text) h = (h << 5) ^ (h >> 7) ^ (h >> 16) ^ static_cast<uint8_t>(c);
  return h;
}

}  // namespace plumet::script
