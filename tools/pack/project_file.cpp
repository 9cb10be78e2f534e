/*
 * Parses a project text of "key = value" lines into a ProjectFile, checking each value against the
 * field it sets. parseProjectFile walks the lines, skips blanks, comments and "[group]" headers,
 * looks each key up case-insensitively in kKeys and calls its rule, which converts the value with
 * one of the helper parsers and stores it in the settings, the movie or another ProjectFile
 * member. Helpers throw ValueError with only the problem; the parser rewraps it as a PackError
 * prefixed with the label, line number and key. keyLines records where each key was set, so a
 * repeated key is refused and where() can point later errors at that line.
 */
#include "pack/project_file.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

#include "base/text.h"
#include "pack/pack_error.h"
#include "package/hot_key.h"

namespace plumet::pack {

namespace {

using namespace plumet::package;

// A value that cannot be used; the parser adds the file, line and key.
class ValueError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Only spaces, tabs and carriage returns are removed; an all-blank input gives an empty view.
std::string_view trim(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// Folds only A to Z, so key and word comparisons ignore ASCII case and compare other bytes
// exactly.
char lowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  }
  return true;
}

// Always yields at least one trimmed part: "a||b" gives "a", "", "b" and "" gives one empty part,
// which callers use to refuse empty terms.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    const size_t end = text.find(separator, start);
    // When end is npos, a substr length of npos takes the rest of the text.
    parts.push_back(trim(text.substr(start, end == std::string_view::npos ? end : end - start)));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

std::string quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

// Twenty bytes hold the at most sixteen hex digits of any uint64_t.
std::string hex(uint64_t value) {
  char buffer[20];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, 16).ptr;
  return "0x" + std::string(buffer, end);
}

uint64_t unsignedNumber(std::string_view term) {
  int base = 10;
  std::string_view digits = term;
  // "0x1F" is read in base 16 as 31; a bare "0x" stays base 10, parses "0", stops at 'x' and is
  // refused as not an integer. Signs are refused by from_chars.
  if (digits.size() > 2 && digits[0] == '0' && lowerAscii(digits[1]) == 'x') {
    base = 16;
    digits.remove_prefix(2);
  }
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  // Out of range is tested first so an overlong number gets its own message rather than "not an
  // integer".
  if (error == std::errc::result_out_of_range) throw ValueError(quoted(term) + " is too large");
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
    throw ValueError(quoted(term) + " is not an integer");
  }
  return value;
}

uint64_t integerTerm(std::string_view term) {
  // The name after "$" is matched case-insensitively against kSettingsConstants.
  if (!term.starts_with('$')) return unsignedNumber(term);
  for (const SettingsConstant& constant : kSettingsConstants) {
    if (equalsAscii(constant.name, term.substr(1))) return constant.value;
  }
  throw ValueError("unknown constant " + std::string(term));
}

// Decimal, 0x hex or $CONSTANT terms joined with "|".
uint64_t integerValue(std::string_view value, uint64_t max) {
  if (value.empty()) throw ValueError("an integer is required");
  uint64_t result = 0;
  for (std::string_view term : split(value, '|')) {
    if (term.empty()) throw ValueError(quoted(value) + " has an empty term");
    result |= integerTerm(term);
  }
  if (result > max) throw ValueError(quoted(value) + " is larger than " + std::to_string(max));
  return result;
}

uint32_t u32Value(std::string_view value) {
  return static_cast<uint32_t>(integerValue(value, std::numeric_limits<uint32_t>::max()));
}

uint16_t u16Value(std::string_view value) {
  return static_cast<uint16_t>(integerValue(value, std::numeric_limits<uint16_t>::max()));
}

// One of a list of values, as an enumeration field takes.
uint32_t oneOfValue(std::string_view value, std::initializer_list<uint32_t> allowed) {
  // Compares the numeric result, so a value written in hex or as a constant passes if it equals an
  // allowed one.
  const uint32_t result = u32Value(value);
  for (uint32_t candidate : allowed) {
    if (candidate == result) return result;
  }
  throw ValueError(quoted(value) + " is not one of the values this key takes");
}

uint32_t upToValue(std::string_view value, uint32_t max) {
  return static_cast<uint32_t>(integerValue(value, max));
}

// A bit set whose bits all belong to the field.
uint32_t bitsValue(std::string_view value, uint32_t mask) {
  // With mask 0x11, "0x10" passes while "0x2" is refused with a message naming 0x11.
  const uint32_t result = u32Value(value);
  if ((result & ~mask) != 0) throw ValueError(quoted(value) + " sets bits outside " + hex(mask));
  return result;
}

int32_t i32Value(std::string_view value) {
  // The negative limit is 2^31 so "-2147483648" fits; negating in int64_t before narrowing keeps
  // that case from overflowing. Constants and "|" are not accepted here, and "-" alone fails as
  // not an integer.
  const bool negative = value.starts_with('-');
  const uint64_t magnitude = unsignedNumber(negative ? value.substr(1) : value);
  const uint64_t limit = negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1;
  if (magnitude > limit) throw ValueError(quoted(value) + " does not fit in 32 bits");
  return static_cast<int32_t>(negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude));
}

bool boolValue(std::string_view value) {
  // Words are compared ignoring ASCII case, so "YES" and "False" are accepted.
  for (std::string_view yes : {"true", "yes", "1"}) {
    if (equalsAscii(value, yes)) return true;
  }
  for (std::string_view no : {"false", "no", "0"}) {
    if (equalsAscii(value, no)) return false;
  }
  throw ValueError(quoted(value) + " is not a boolean (true, false, yes, no, 1, 0)");
}

template <typename Field>
void setBit(Field& field, uint32_t bit, bool on) {
  // The cast narrows the result of the int arithmetic back to the field's own type.
  field = static_cast<Field>(on ? field | bit : field & ~bit);
}

std::string unquote(std::string_view value) {
  std::string text;
  // Starts at 1 because the caller has checked that value[0] is the opening quote; the loop stops
  // at the first unescaped quote, leaving i on it.
  size_t i = 1;
  for (; i < value.size() && value[i] != '"'; ++i) {
    if (value[i] != '\\') {
      text += value[i];
      continue;
    }
    // A trailing backslash breaks out with i equal to the size, which is then reported as a
    // missing closing quote.
    if (++i == value.size()) break;
    switch (value[i]) {
      case '"':
        text += '"';
        break;
      case '\\':
        text += '\\';
        break;
      case 'n':
        text += '\n';
        break;
      default:
        throw ValueError("unknown escape \\" + std::string(1, value[i]) + " (use \\\", \\\\ or \\n)");
    }
  }
  if (i >= value.size()) throw ValueError("the quoted text has no closing quote");
  // Anything after the closing quote, as in "\"a\" b", is refused.
  if (i + 1 != value.size()) throw ValueError("text follows the closing quote");
  return text;
}

// The rest of the line, or a double-quoted text with escapes.
std::string textValue(std::string_view value, size_t maxBytes = kFixedTextBytes) {
  // An unquoted value is kept as written, quotes and backslashes included; the checks below apply
  // to both forms.
  std::string text = value.starts_with('"') ? unquote(value) : std::string(value);
  if (text.find('\0') != std::string::npos) throw ValueError("text holds a zero byte");
  // Texts are stored as UTF-16; other bytes would reach the runtime as other
  // characters than the ones written here.
  if (plumet::text::utf16ToAnsi(plumet::text::ansiToUtf16(text)) != text) throw ValueError("text is not valid UTF-8");
  // The limit counts bytes after unescaping, so a multi-byte UTF-8 character uses several of them.
  if (text.size() > maxBytes) {
    throw ValueError("text is " + std::to_string(text.size()) + " bytes long; at most " + std::to_string(maxBytes) +
                     " fit");
  }
  return text;
}

// "#RRGGBB", or an integer already in the stored form (red in byte 0).
uint32_t colourValue(std::string_view value) {
  // "#102030" parses to 0x102030 and is stored as 0x302010, red 0x10 in byte 0; an integer without
  // "#" is stored unchanged.
  if (!value.starts_with('#')) return u32Value(value);
  uint32_t rgb = 0;
  const std::string_view digits = value.substr(1);
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), rgb, 16);
  if (digits.size() != 6 || error != std::errc() || end != digits.data() + digits.size()) {
    throw ValueError(quoted(value) + " is not a colour (#RRGGBB)");
  }
  return (rgb >> 16) | (rgb & 0xFF00) | (rgb & 0xFF) << 16;
}

// Exactly 24 bytes as 48 hexadecimal digits.
package::DataCipherKey cipherKeyValue(std::string_view value) {
  package::DataCipherKey key;
  // Each byte comes from its own two-digit pair, the first pair giving byte 0, so "0a" at the
  // start sets key[0] to 10.
  if (value.size() != 2 * key.size()) throw ValueError("48 hexadecimal digits are required");
  for (size_t i = 0; i < key.size(); ++i) {
    const std::string_view digits = value.substr(2 * i, 2);
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + 2, key[i], 16);
    if (error != std::errc() || end != digits.data() + 2) throw ValueError(quoted(value) + " is not hexadecimal");
  }
  return key;
}

// A named key, or a virtual-key code written 0xNN.
HotKey hotKeyOf(std::string_view key) {
  // Named keys are tried first; the 0xNN form gives no modifiers and accepts only codes 1 to 0xFF,
  // so "0x00" and "0x100" are refused.
  if (const auto named = namedKey(key)) return *named;
  if (key.size() > 2 && key[0] == '0' && lowerAscii(key[1]) == 'x') {
    const uint64_t code = unsignedNumber(key);
    if (code >= 1 && code <= 0xFF) return {static_cast<uint16_t>(code), 0};
  }
  throw ValueError("unknown key " + quoted(key) +
                   " (use a letter, a digit, F1 to F24, a key name such as Home or 0xNN)");
}

// "CTRL+ALT+Q": modifiers in any order, then one key; "None" clears.
void setHotKey(Settings& settings, std::string_view value) {
  // Both fields are cleared first, so "None" leaves them zero and every accepted value sets them
  // from scratch.
  settings.hotKeyCode = 0;
  settings.hotKeyModifiers = 0;
  if (equalsAscii(value, "none")) return;
  constexpr std::pair<std::string_view, uint16_t> kModifiers[] = {{"SHIFT", 1}, {"CTRL", 2}, {"ALT", 4}};
  for (std::string_view part : split(value, '+')) {
    if (part.empty()) throw ValueError(quoted(value) + " has an empty part");
    bool isModifier = false;
    // A modifier may repeat ("CTRL+CTRL+Q" sets the bit once), and a named key's own modifiers are
    // ORed in with those written.
    for (const auto& [name, bit] : kModifiers) {
      if (equalsAscii(part, name)) {
        settings.hotKeyModifiers |= bit;
        isModifier = true;
      }
    }
    if (isModifier) continue;
    // Once a key has set hotKeyCode, any further key part is refused.
    if (settings.hotKeyCode != 0) throw ValueError(quoted(value) + " names more than one key");
    const HotKey key = hotKeyOf(part);
    settings.hotKeyCode = key.code;
    settings.hotKeyModifiers |= key.modifiers;
  }
  // "CTRL+ALT" is refused because it sets only modifiers.
  if (settings.hotKeyCode == 0) throw ValueError(quoted(value) + " names no key besides its modifiers");
}

// Face name, then the LOGFONT numbers in order; numbers left out are zero.
FontRecord fontValue(std::string_view value) {
  // The limit 14 is the face name, five int32 fields and eight byte fields; parts[0] always exists
  // because split never returns an empty list.
  const std::vector<std::string_view> parts = split(value, ',');
  if (parts.size() > 14) throw ValueError("a font takes a face name and at most 13 numbers");
  FontRecord font;
  font.faceName = textValue(parts[0], kFaceNameBytes);
  int32_t* const wide[] = {&font.height, &font.width, &font.escapement, &font.orientation, &font.weight};
  uint8_t* const narrow[] = {&font.italic,       &font.underline,     &font.strikeOut, &font.charSet,
                             &font.outPrecision, &font.clipPrecision, &font.quality,   &font.pitchAndFamily};
  for (size_t i = 1; i < parts.size(); ++i) {
    // Parts 1 to 5 fill the int32 fields and 6 to 13 the bytes, so "Arial, 12, 0, 0, 0, 700, 1"
    // sets height 12, weight 700 and italic 1.
    if (i <= std::size(wide)) {
      *wide[i - 1] = i32Value(parts[i]);
    } else {
      *narrow[i - 1 - std::size(wide)] = static_cast<uint8_t>(integerValue(parts[i], 0xFF));
    }
  }
  return font;
}

// "YYYY-MM-DD HH:MM:SS" as a SYSTEMTIME (with its day of the week).
SystemTime timeValue(std::string_view value) {
  // Each field must be exactly length digits; from_chars into unsigned refuses signs and spaces.
  const auto number = [&](size_t offset, size_t length) {
    const std::string_view digits = value.substr(offset, length);
    unsigned result = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), result);
    if (digits.size() != length || error != std::errc() || end != digits.data() + length) {
      throw ValueError(quoted(value) + " is not a time (YYYY-MM-DD HH:MM:SS)");
    }
    return result;
  };
  // The layout is checked before any number is read, so every substr below lies inside the 19
  // characters.
  if (value.size() != 19 || value[4] != '-' || value[7] != '-' || value[10] != ' ' || value[13] != ':' ||
      value[16] != ':') {
    throw ValueError(quoted(value) + " is not a time (YYYY-MM-DD HH:MM:SS)");
  }
  const unsigned year = number(0, 4), month = number(5, 2), day = number(8, 2);
  const unsigned hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
  const std::chrono::year_month_day date{std::chrono::year(static_cast<int>(year)), std::chrono::month(month),
                                         std::chrono::day(day)};
  // date.ok() refuses days a month lacks, such as 2023-02-30; years before 1601 are refused too.
  if (!date.ok() || year < 1601 || hour > 23 || minute > 59 || second > 59) {
    throw ValueError(quoted(value) + " is not a valid time");
  }
  // c_encoding numbers Sunday 0 through Saturday 6; the last field, milliseconds, is always 0.
  const unsigned weekday = std::chrono::weekday(std::chrono::sys_days(date)).c_encoding();
  return {static_cast<uint16_t>(year),    static_cast<uint16_t>(month),
          static_cast<uint16_t>(weekday), static_cast<uint16_t>(day),
          static_cast<uint16_t>(hour),    static_cast<uint16_t>(minute),
          static_cast<uint16_t>(second),  0};
}

// A name that becomes one folder of the per-user profile store: the runtime
// refuses empty, "." and ".." parts, so a project must not carry them.
std::string storeNameValue(std::string_view value, std::string_view separators) {
  // Escapes are resolved before the parts are checked. With separator "\\", "A\\B" passes, while
  // "", "A\\" and "A\\\\B" each have an empty part.
  std::string text = textValue(value);
  for (size_t start = 0;;) {
    const size_t end = text.find_first_of(separators, start);
    // When end is npos, end - start is huge and substr takes the rest of the text.
    const std::string_view part = std::string_view(text).substr(start, end - start);
    if (part.empty() || part == "." || part == "..") {
      throw ValueError(quoted(text) + " has an empty, \".\" or \"..\" part");
    }
    if (end == std::string::npos) return text;
    start = end + 1;
  }
}

// The window shape: an integer, or the name of a mask (shape 2).
void setWindowShape(Settings& settings, std::string_view value) {
  // A value is numeric only if it starts with "$" or a digit; anything else, quoted text included,
  // is a mask name, and an empty value fails as an empty mask name.
  const bool isNumber = !value.empty() && (value[0] == '$' || (value[0] >= '0' && value[0] <= '9'));
  if (!isNumber) {
    settings.maskName = textValue(value);
    if (settings.maskName.empty()) throw ValueError("the mask name is empty");
    settings.windowShape = kWsMask;
    return;
  }
  // Numbers up to kWsMask pass the range check, then kWsMask itself is refused, so the mask shape
  // comes only with a name.
  settings.windowShape = upToValue(value, kWsMask);
  if (settings.windowShape == kWsMask) throw ValueError("a masked window is given by the mask's name");
}

using Apply = void (*)(ProjectFile&, std::string_view);

// keyLines records this spelling, not the project's, so where() must be called with the key as
// written in kKeys.
struct KeyRule {
  std::string_view key;
  Apply apply;
};

// clang-format off
constexpr KeyRule kKeys[] = {
  {"windowShape", [](ProjectFile& p, std::string_view v) { setWindowShape(p.settings, v); }},
  {"borderStyle", [](ProjectFile& p, std::string_view v) { p.settings.borderStyle = bitsValue(v, 0x11111); }},
  {"borderIcons", [](ProjectFile& p, std::string_view v) { p.settings.borderIcons = bitsValue(v, 0x1111); }},
  {"scaleMode", [](ProjectFile& p, std::string_view v) {
    // 0 is accepted alongside the named scale modes.
    p.settings.scaleMode = oneOfValue(v, {0, kSmShowAll, kSmNormal, kSmNoBorder, kSmStretchFit}); }},
  {"caption", [](ProjectFile& p, std::string_view v) { p.settings.caption = textValue(v); }},

  {"windowSize", [](ProjectFile& p, std::string_view v) { p.settings.windowSize = upToValue(v, kSsPercent); }},
  {"customWidth", [](ProjectFile& p, std::string_view v) { p.settings.customWidth = u16Value(v); }},
  {"customHeight", [](ProjectFile& p, std::string_view v) { p.settings.customHeight = u16Value(v); }},
  {"pos", [](ProjectFile& p, std::string_view v) { p.settings.position = upToValue(v, kAsCustom); }},
  {"customX", [](ProjectFile& p, std::string_view v) { p.settings.customX = u16Value(v); }},
  {"customY", [](ProjectFile& p, std::string_view v) { p.settings.customY = u16Value(v); }},
  {"bKeepRatio", [](ProjectFile& p, std::string_view v) { p.settings.keepRatio = boolValue(v); }},

  {"lBtnClk", [](ProjectFile& p, std::string_view v) { p.settings.leftButton = upToValue(v, kLbIgnore); }},
  {"rBtnClk", [](ProjectFile& p, std::string_view v) { p.settings.rightButton = upToValue(v, kRbIgnore); }},
  {"keyPress", [](ProjectFile& p, std::string_view v) { p.settings.keyPress = bitsValue(v, 0x111); }},
  {"exitKeys", [](ProjectFile& p, std::string_view v) { p.settings.exitKeys = bitsValue(v, 0x11); }},
  {"hotKey", [](ProjectFile& p, std::string_view v) { setHotKey(p.settings, v); }},
  {"bDisableAltTab", [](ProjectFile& p, std::string_view v) {
    setBit(p.settings.systemFlags, kSystemDisableTaskSwitch, boolValue(v)); }},
  {"bDisableCursor", [](ProjectFile& p, std::string_view v) {
    setBit(p.settings.systemFlags, kSystemHideCursor, boolValue(v)); }},
  {"bDisableScr", [](ProjectFile& p, std::string_view v) {
    setBit(p.settings.systemFlags, kSystemNoScreenSaver, boolValue(v)); }},

  {"bAllowExtendContextMenu", [](ProjectFile& p, std::string_view v) {
    // The flag is inverted: true clears kContextMenuNoExtend and false sets it.
    setBit(p.settings.contextMenu, kContextMenuNoExtend, !boolValue(v)); }},
  {"extendContextMenu", [](ProjectFile& p, std::string_view v) {
    // Only the bits under 0x1111 are replaced; other bits of contextMenu keep their values.
    p.settings.contextMenu = (p.settings.contextMenu & ~0x1111u) | bitsValue(v, 0x1111); }},
  {"bAutoPlay", [](ProjectFile& p, std::string_view v) {
    setBit(p.settings.behaviourFlags, kBehaviourAutoPlay, boolValue(v)); }},
  {"bUseAppIconInTray", [](ProjectFile& p, std::string_view v) {
    setBit(p.settings.behaviourFlags, kBehaviourAppIconInTray, boolValue(v)); }},
  {"bStartMinimized", [](ProjectFile& p, std::string_view v) {
    setBit(p.settings.behaviourFlags, kBehaviourStartMinimized, boolValue(v)); }},
  {"bAlwaysOnTop", [](ProjectFile& p, std::string_view v) {
    setBit(p.settings.behaviourFlags, kBehaviourAlwaysOnTop, boolValue(v)); }},
  {"bShowInSystemTray", [](ProjectFile& p, std::string_view v) {
    setBit(p.settings.behaviourFlags, kBehaviourShowInTray, boolValue(v)); }},

  {"bCustomBackground", [](ProjectFile& p, std::string_view v) {
    setBit(p.settings.optionFlags, kOptionCustomBackground, boolValue(v)); }},
  {"backgroundColour", [](ProjectFile& p, std::string_view v) { p.settings.backgroundColour = colourValue(v); }},
  {"bSplashAbout", [](ProjectFile& p, std::string_view v) {
    setBit(p.settings.optionFlags, kOptionSplashAbout, boolValue(v)); }},
  {"bMuteSpeakers", [](ProjectFile& p, std::string_view v) {
    setBit(p.settings.optionFlags, kOptionMuteSpeakers, boolValue(v)); }},
  {"helpFile", [](ProjectFile& p, std::string_view v) {
    p.settings.helpFile = textValue(v);
    // An empty help file clears kOptionHelpFile, a non-empty one sets it.
    setBit(p.settings.optionFlags, kOptionHelpFile, !p.settings.helpFile.empty()); }},

  {"productName", [](ProjectFile& p, std::string_view v) { p.settings.productTexts[0] = textValue(v); }},
  {"description", [](ProjectFile& p, std::string_view v) { p.settings.productTexts[1] = textValue(v); }},
  {"companyName", [](ProjectFile& p, std::string_view v) { p.settings.productTexts[2] = textValue(v); }},
  {"legalNotice", [](ProjectFile& p, std::string_view v) { p.settings.productTexts[3] = textValue(v); }},
  {"productText5", [](ProjectFile& p, std::string_view v) { p.settings.productTexts[4] = textValue(v); }},
  {"productText6", [](ProjectFile& p, std::string_view v) { p.settings.productTexts[5] = textValue(v); }},
  {"versionText", [](ProjectFile& p, std::string_view v) { p.settings.productTexts[6] = textValue(v); }},

  {"aboutLinkCaption", [](ProjectFile& p, std::string_view v) { p.settings.aboutTexts[0] = textValue(v); }},
  {"aboutLinkTarget", [](ProjectFile& p, std::string_view v) { p.settings.aboutTexts[1] = textValue(v); }},
  {"aboutContactCaption", [](ProjectFile& p, std::string_view v) { p.settings.aboutTexts[2] = textValue(v); }},
  {"aboutContactTarget", [](ProjectFile& p, std::string_view v) { p.settings.aboutTexts[3] = textValue(v); }},
  {"aboutColour1", [](ProjectFile& p, std::string_view v) { p.settings.aboutColours[0] = colourValue(v); }},
  {"aboutColour2", [](ProjectFile& p, std::string_view v) { p.settings.aboutColours[1] = colourValue(v); }},
  {"aboutFont1", [](ProjectFile& p, std::string_view v) { p.settings.aboutFonts[0] = fontValue(v); }},
  {"aboutFont2", [](ProjectFile& p, std::string_view v) { p.settings.aboutFonts[1] = fontValue(v); }},
  {"aboutOptions", [](ProjectFile& p, std::string_view v) { p.settings.aboutOptions[0] = u32Value(v); }},
  {"aboutOptions2", [](ProjectFile& p, std::string_view v) { p.settings.aboutOptions[1] = u32Value(v); }},
  {"aboutImage", [](ProjectFile& p, std::string_view v) { p.settings.aboutImage = textValue(v); }},
  {"aboutExtraText", [](ProjectFile& p, std::string_view v) { p.settings.aboutExtraText = textValue(v); }},
  {"aboutBitmap", [](ProjectFile& p, std::string_view v) { p.aboutBitmap = textValue(v); }},

  {"buildValue1", [](ProjectFile& p, std::string_view v) { p.settings.buildValue1 = u32Value(v); }},
  {"buildText", [](ProjectFile& p, std::string_view v) { p.settings.buildText = textValue(v); }},
  {"buildValue2", [](ProjectFile& p, std::string_view v) { p.settings.buildValue2 = u32Value(v); }},
  {"buildTime", [](ProjectFile& p, std::string_view v) { p.settings.buildTime = timeValue(v); }},
  {"buildValue3", [](ProjectFile& p, std::string_view v) { p.settings.buildValue3 = u32Value(v); }},
  {"buildFixedText", [](ProjectFile& p, std::string_view v) { p.settings.buildFixedText = textValue(v); }},
  {"buildValues", [](ProjectFile& p, std::string_view v) {
    // Parts are trimmed by split, so "3, 7" stores 3 and 7; one or three parts are refused.
    const std::vector<std::string_view> parts = split(v, ',');
    if (parts.size() != 2) throw ValueError("two integers separated by \",\" are required");
    p.settings.buildValues = {u16Value(parts[0]), u16Value(parts[1])}; }},

  // A "/" would move the rest of the key into the profile name.
  {"registryKey", [](ProjectFile& p, std::string_view v) {
    // Levels are checked for empty, "." and ".." parts at backslashes only, so a "/" must be
    // refused separately.
    p.registryKey = storeNameValue(v, "\\");
    if (p.registryKey.find('/') != std::string::npos) throw ValueError("use \"\\\" to separate key levels, not \"/\"");
  }},
  {"profileName", [](ProjectFile& p, std::string_view v) { p.profileName = storeNameValue(v, "\\/"); }},

  {"dataPassword", [](ProjectFile& p, std::string_view v) {
    // Whichever data key comes first creates the DataKeys; the other member keeps its default.
    p.dataKeys = p.dataKeys.value_or(package::DataKeys{});
    p.dataKeys->password = textValue(v, package::kMaxDataPasswordBytes); }},
  {"dataCipherKey", [](ProjectFile& p, std::string_view v) {
    p.dataKeys = p.dataKeys.value_or(package::DataKeys{});
    p.dataKeys->cipherKey = cipherKeyValue(v); }},

  {"mainMovie", [](ProjectFile& p, std::string_view v) { p.movie.mainMovie = textValue(v); }},
  {"movieOptions", [](ProjectFile& p, std::string_view v) { p.movie.movieOptions = u32Value(v); }},
  {"flashPlayerPackage", [](ProjectFile& p, std::string_view v) { p.flashPlayerPackage = textValue(v); }},
};
// clang-format on

const KeyRule* findKey(std::string_view key) {
  // A linear, ASCII case-insensitive search returning the first match.
  for (const KeyRule& rule : kKeys) {
    if (equalsAscii(rule.key, key)) return &rule;
  }
  return nullptr;
}

}  // namespace

std::string ProjectFile::where(std::string_view key) const {
  const auto line = keyLines.find(key);
  // A key never set yields only the label prefix, with no line or key.
  if (line == keyLines.end()) return label + ": ";
  return label + ":" + std::to_string(line->second) + ": " + std::string(key) + ": ";
}

ProjectFile parseProjectFile(std::string_view text, std::string label) {
  ProjectFile project;
  project.label = std::move(label);
  // A leading byte order mark is dropped so it does not become part of the first key.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  int lineNumber = 0;
  // The <= lets a last line with no newline be read; text ending in "\n" gives one more empty
  // line, which is skipped. lineNumber counts from zero and messages add one.
  for (size_t start = 0; start <= text.size(); ++lineNumber) {
    const size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = trim(text.substr(start, end - start));
    start = end + 1;
    const std::string at = project.label + ":" + std::to_string(lineNumber + 1) + ": ";
    // Comments are recognised only at the start of a trimmed line; a "#" after a value belongs to
    // the value.
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    // Group headers are checked but otherwise ignored, so the same key under two groups is still a
    // repeat.
    if (line[0] == '[') {
      if (!line.ends_with(']')) throw PackError(at + "a group header must end with \"]\"");
      continue;
    }
    // Only the first "=" separates, so a value may contain "=".
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) throw PackError(at + "expected \"key = value\"");
    const std::string_view key = trim(line.substr(0, equals));
    const KeyRule* rule = findKey(key);
    if (!rule) throw PackError(at + "unknown key \"" + std::string(key) + "\"");
    const auto [previous, isNew] = project.keyLines.emplace(rule->key, lineNumber + 1);
    if (!isNew) {
      throw PackError(at + std::string(rule->key) + " is already set on line " + std::to_string(previous->second));
    }
    // Only ValueError gains the location; any other exception from a rule passes through
    // unchanged.
    try {
      rule->apply(project, trim(line.substr(equals + 1)));
    } catch (const ValueError& error) {
      throw PackError(at + std::string(rule->key) + ": " + error.what());
    }
  }
  // Checked after every line is read, so the message carries only the label.
  if (project.registryKey.empty()) throw PackError(project.label + ": registryKey is required");
  return project;
}

}  // namespace plumet::pack
