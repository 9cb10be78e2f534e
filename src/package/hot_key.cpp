/*
 * Converts hot keys between codes and text such as "CTRL+SHIFT+F5". parseHotKey splits on "+" and
 * folds modifier names into a bit mask. It hands every other token to namedKey, which tries a
 * single letter or digit, then F1 to F24, then the name table. hotKeyText goes the other way,
 * writing the modifiers in table order and then the key through keyName. Names are matched without
 * regard to case.
 */
#include "package/hot_key.h"

#include <cctype>
#include <charconv>

#include "base/text.h"

namespace plumet::package {

namespace {

struct KeyName {
  std::string_view name;
  uint16_t code;
  bool extended;
};

// Read back under the first name of their code; the others are accepted too.
constexpr KeyName kKeyNames[] = {
    {"Esc", 0x1B, false},      {"Escape", 0x1B, false}, {"Enter", 0x0D, false},     {"Return", 0x0D, false},
    {"Space", 0x20, false},    {"Tab", 0x09, false},    {"Backspace", 0x08, false}, {"Pause", 0x13, false},
    {"Insert", 0x2D, true},    {"Ins", 0x2D, true},     {"Delete", 0x2E, true},     {"Del", 0x2E, true},
    {"Home", 0x24, true},      {"End", 0x23, true},     {"Page Up", 0x21, true},    {"PgUp", 0x21, true},
    {"Page Down", 0x22, true}, {"PgDn", 0x22, true},    {"Left", 0x25, true},       {"Up", 0x26, true},
    {"Right", 0x27, true},     {"Down", 0x28, true},    {"Num *", 0x6A, false},     {"Num +", 0x6B, false},
    {"Num -", 0x6D, false},    {"Num /", 0x6F, true},   {"Num Lock", 0x90, true},   {"Scroll Lock", 0x91, false},
};

constexpr struct {
  std::string_view name;
  uint16_t bit;
} kModifiers[] = {{"CTRL", kHotKeyControl}, {"SHIFT", kHotKeyShift}, {"ALT", kHotKeyAlt}};

bool isLetterOrDigit(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

std::optional<uint16_t> functionKey(std::string_view name) {
  // Leading zeros are refused, so "F05" is no key, and digits must fill the rest of the name.
  if (name.size() < 2 || (name[0] != 'F' && name[0] != 'f') || name[1] == '0') return std::nullopt;
  unsigned number = 0;
  const auto [end, error] = std::from_chars(name.data() + 1, name.data() + name.size(), number);
  if (error != std::errc() || end != name.data() + name.size() || number < 1 || number > 24) return std::nullopt;
  // F1 maps to 0x70 and F24 to 0x87; for example "F12" gives 0x70 + 11 = 0x7B.
  return static_cast<uint16_t>(0x70 + number - 1);
}

std::string keyName(HotKey key) {
  // Function keys are checked before the table, and the table's first entry for a code wins, so
  // 0x1B prints as "Esc".
  if (key.code >= 0x70 && key.code <= 0x87) return "F" + std::to_string(key.code - 0x70 + 1);
  for (const KeyName& named : kKeyNames) {
    if (named.code == key.code) return std::string(named.name);
  }
  if (key.code < 0x80 && isLetterOrDigit(static_cast<char>(key.code)))
    return std::string(1, static_cast<char>(key.code));
  // Any other code prints as lowercase hex after "0x".
  char hex[8];
  const auto end = std::to_chars(hex, hex + sizeof hex, key.code, 16).ptr;
  return "0x" + std::string(hex, end);
}

}  // namespace

std::string hotKeyText(HotKey key) {
  // A zero code means no hot key, whatever modifier bits are set.
  if (key.code == 0) return "None";
  std::string text;
  for (const auto& modifier : kModifiers) {
    // Modifiers are always written in the order CTRL, SHIFT, ALT; the extended bit is not shown.
    if (key.modifiers & modifier.bit) text += std::string(modifier.name) + "+";
  }
  return text + keyName(key);
}

std::optional<HotKey> namedKey(std::string_view name) {
  if (name.size() == 1 && isLetterOrDigit(name[0])) {
    return HotKey{static_cast<uint16_t>(std::toupper(static_cast<unsigned char>(name[0]))), 0};
  }
  if (const auto code = functionKey(name)) return HotKey{*code, 0};
  for (const KeyName& named : kKeyNames) {
    if (text::equalsIgnoringCase(named.name, name)) {
      return HotKey{named.code, named.extended ? kHotKeyExtended : uint16_t{0}};
    }
  }
  return std::nullopt;
}

HotKey parseHotKey(std::string_view text) {
  if (text::equalsIgnoringCase(text, "None")) return {};
  HotKey key;
  uint16_t modifiers = 0;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = std::min(text.find('+', start), text.size());
    const std::string_view token = text.substr(start, end - start);
    start = end + 1;
    bool modifier = false;
    for (const auto& named : kModifiers) {
      if (text::equalsIgnoringCase(named.name, token)) {
        modifiers |= named.bit;
        modifier = true;
      }
    }
    // Empty tokens from a doubled or trailing "+" are skipped.
    if (modifier || token.empty()) continue;
    if (const auto named = namedKey(token)) {
      key = *named;
    } else {
      // An unknown token keeps only its first character, uppercased, so "quit" becomes 'Q'. A
      // later key token replaces an earlier one.
      key = {static_cast<uint16_t>(std::toupper(static_cast<unsigned char>(token[0]))), 0};
    }
  }
  // Modifiers alone, such as "CTRL+SHIFT", leave code 0 and give the empty hot key.
  if (key.code == 0) return {};
  key.modifiers |= modifiers;
  return key;
}

}  // namespace plumet::package
