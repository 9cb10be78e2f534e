// Atoms: every name interned once, with dense ids in order of first use.
// Each atom has exactly one global slot (the global table grows with it).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "script/runtime/value.h"

namespace plumet::script {

// Hash shared with the property tables' name index.
constexpr uint32_t atomHash(std::string_view name) {
  uint32_t h = 0;
  for (const char c : name) h = (h >> 7) ^ (h >> 16) ^ static_cast<uint8_t>(c) ^ (h << 5);
  return h;
}

class AtomTable {
 public:
  Atom intern(std::string_view name);
  std::optional<Atom> find(std::string_view name) const;
  // "???" for an id that was never handed out.
  std::string_view text(Atom atom) const;
  size_t size() const { return texts_.size(); }

 private:
  static constexpr size_t kChains = 256;
  std::vector<std::string> texts_;
  std::vector<int32_t> next_;  // chain link per atom, -1 at a chain's end
  std::array<int32_t, kChains> heads_ = filledHeads();

  static constexpr std::array<int32_t, kChains> filledHeads() {
    std::array<int32_t, kChains> heads{};
    heads.fill(-1);
    return heads;
  }
};

}  // namespace plumet::script
