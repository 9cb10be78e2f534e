/*
 * Checks that parseHotKey reads modifier names in any letter case and any order, and that
 * hotKeyText prints them back as CTRL, SHIFT, ALT before the key, with "None" when there is no
 * key.
 */
#include "package/hot_key.h"

#include <gtest/gtest.h>

namespace plumet::package {
namespace {

TEST(HotKey, TextReadsBackWithTheModifiersInTheirOrder) {
  const struct {
    const char* written;
    HotKey key;
    const char* read;
  } cases[] = {
      {"ctrl+alt+Q", {'Q', kHotKeyControl | kHotKeyAlt}, "CTRL+ALT+Q"},
      {"SHIFT+ctrl+home", {0x24, kHotKeyShift | kHotKeyControl | kHotKeyExtended}, "CTRL+SHIFT+Home"},
      {"alt+F5", {0x74, kHotKeyAlt}, "ALT+F5"},
      {"Ctrl+Page Up", {0x21, kHotKeyControl | kHotKeyExtended}, "CTRL+Page Up"},
      {"ins", {0x2D, kHotKeyExtended}, "Insert"},
      // Any other token is the key of its first character.
      {"ctrl+xyz", {'X', kHotKeyControl}, "CTRL+X"},
      {"None", {}, "None"},
      {"ctrl+", {}, "None"},
      {"", {}, "None"},
  };
  // Each case is both parsed and printed, so the printed text is the canonical form of the written
  // one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    EXPECT_EQ(parseHotKey(c.written), c.key);
    EXPECT_EQ(hotKeyText(c.key), c.read);
  }
  EXPECT_EQ(hotKeyText({0xBA, 0}), "0xba");
}

}  // namespace
}  // namespace plumet::package
