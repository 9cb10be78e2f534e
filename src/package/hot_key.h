// The settings record's hot key as the text authors and scripts write
// ("CTRL+ALT+Q") and read back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plumet::package {

// Modifier bits of the record's hot-key field.
inline constexpr uint16_t kHotKeyShift = 1;
inline constexpr uint16_t kHotKeyControl = 2;
inline constexpr uint16_t kHotKeyAlt = 4;
inline constexpr uint16_t kHotKeyExtended = 8;  // the key is one of the extended block (Home, Insert, ...)

struct HotKey {
  uint16_t code = 0;  // virtual-key code; 0: no hot key
  uint16_t modifiers = 0;
  bool operator==(const HotKey&) const = default;
};

// "CTRL", "SHIFT" and "ALT" (in this order, as present) and the key's name,
// joined by "+"; "None" without a key.
std::string hotKeyText(HotKey key);

// A key's name: a letter or digit, F1 to F24, or one of the named keys
// ("Home", "Ins", "Esc", "Space", ...), in any case; nullopt for others.
std::optional<HotKey> namedKey(std::string_view name);

// Text split at "+": modifier names add their bits, a named key is the key,
// and any other token gives the key of its first character. No key at all
// clears the hot key.
HotKey parseHotKey(std::string_view text);

}  // namespace plumet::package
