// The project settings record and the movie record, with their stream
// reader and writer. Every field keeps the width it has in the stream; a
// zero-filled record is the default (rectangle window, no border, ...).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace plumet::package {

// Fixed texts held at most 259 bytes (260-byte buffers); face names 31.
inline constexpr size_t kFixedTextBytes = 259;
inline constexpr size_t kFaceNameBytes = 31;

// Symbolic constants scripts and project files use.
enum : uint32_t {
  kWsRectangle = 0,
  kWsTransparent = 1,
  kWsMask = 2,
  kBsNone = 1,
  kBsSingle = 16,
  kBsResizable = 256,
  kBsSmallCaption = 4096,
  kBsHideTaskButton = 65536,
  kBiMaximize = 1,
  kBiMinimize = 16,
  kBiSystemMenu = 256,
  kBiHelp = 4096,
  kSmShowAll = 1,
  kSmNormal = 16,
  kSmNoBorder = 2,
  kSmStretchFit = 256,
  kSsDefault = 0,
  kSsFullScreen = 1,
  kSsMaximized = 2,
  kSsCustomized = 3,
  kSsPercent = 4,
  kAsTopLeft = 0,
  kAsTopCenter = 1,
  kAsTopRight = 2,
  kAsCenterLeft = 3,
  kAsScreenCenter = 4,
  kAsCenterRight = 5,
  kAsBottomLeft = 6,
  kAsBottomCenter = 7,
  kAsBottomRight = 8,
  kAsCustom = 9,
  kLbSend = 0,
  kLbDrag = 1,
  kLbIgnore = 2,
  kRbSend = 0,
  kRbContextMenu = 1,
  kRbIgnore = 2,
  kKpSend = 1,
  kKpIgnore = 16,
  kKpDisableWindowKeys = 256,
  kEkEsc = 1,
  kEkHotKey = 16,
  kCmConfigure = 1,
  kCmFlashPlay = 16,
  kCmAbout = 256,
  kCmHelp = 4096,
};

// Bits of the flag fields that have no symbolic constant.
enum : uint32_t {
  kSystemDisableTaskSwitch = 1,
  kSystemHideCursor = 16,
  kSystemNoScreenSaver = 256,
  kContextMenuNoExtend = 2,
  kBehaviourAutoPlay = 1,
  kBehaviourAppIconInTray = 2,
  kBehaviourStartMinimized = 16,
  kBehaviourAlwaysOnTop = 256,
  kBehaviourShowInTray = 4096,
  kOptionCustomBackground = 1,
  kOptionSplashAbout = 16,
  kOptionMuteSpeakers = 256,
  kOptionHelpFile = 4096,
  kAboutShowPicture = 256,
  kAboutShowMovie = 16,
};

// The Windows LOGFONTA layout.
struct FontRecord {
  int32_t height = 0, width = 0, escapement = 0, orientation = 0, weight = 0;
  uint8_t italic = 0, underline = 0, strikeOut = 0, charSet = 0;
  uint8_t outPrecision = 0, clipPrecision = 0, quality = 0, pitchAndFamily = 0;
  std::string faceName;  // at most kFaceNameBytes

  bool operator==(const FontRecord&) const = default;
};

// Windows SYSTEMTIME: year, month, day of week, day, hour, minute, second, ms.
using SystemTime = std::array<uint16_t, 8>;

// The symbolic values scripts know as globals ("$" + name), which project
// files may use in any integer value too.
struct SettingsConstant {
  std::string_view name;
  uint32_t value;
};

inline constexpr SettingsConstant kSettingsConstants[] = {
    {"WSRECTANGLE", kWsRectangle},
    {"WSTRANSPARENT", kWsTransparent},
    {"BSNONE", kBsNone},
    {"BSSINGLE", kBsSingle},
    {"BSRESIZABLE", kBsResizable},
    {"BSSMALLCAPTION", kBsSmallCaption},
    {"BSHIDETASKBUTTON", kBsHideTaskButton},
    {"BIMAXIMIZE", kBiMaximize},
    {"BIMINIMIZE", kBiMinimize},
    {"BISYSTEMMENU", kBiSystemMenu},
    {"BIHELP", kBiHelp},
    {"SMSHOWALL", kSmShowAll},
    {"SMNORMAL", kSmNormal},
    {"SMNOBORDER", kSmNoBorder},
    {"SMSTRETCHFIT", kSmStretchFit},
    {"SSDEFAULT", kSsDefault},
    {"SSFULLSCREEN", kSsFullScreen},
    {"SSMAXIMIZED", kSsMaximized},
    {"SSCUSTOMIZED", kSsCustomized},
    {"SSPERCENT", kSsPercent},
    {"ASTOPLEFT", kAsTopLeft},
    {"ASTOPCENTER", kAsTopCenter},
    {"ASTOPRIGHT", kAsTopRight},
    {"ASCENTERLEFT", kAsCenterLeft},
    {"ASSCREENCENTER", kAsScreenCenter},
    {"ASCENTERRIGHT", kAsCenterRight},
    {"ASBOTTOMLEFT", kAsBottomLeft},
    {"ASBOTTOMCENTER", kAsBottomCenter},
    {"ASBOTTOMRIGHT", kAsBottomRight},
    {"LBSEND", kLbSend},
    {"LBDRAG", kLbDrag},
    {"LBIGNORE", kLbIgnore},
    {"RBSEND", kRbSend},
    {"RBCONTEXTMENU", kRbContextMenu},
    {"RBIGNORE", kRbIgnore},
    {"KPSEND", kKpSend},
    {"KPIGNORE", kKpIgnore},
    {"KPDISABLEWINDOWKEYS", kKpDisableWindowKeys},
    {"EKESC", kEkEsc},
    {"EKHOTKEY", kEkHotKey},
    {"CMCONFIGURE", kCmConfigure},
    {"CMFLASHPLAY", kCmFlashPlay},
    {"CMABOUT", kCmAbout},
    {"CMHELP", kCmHelp},
};

struct Settings {
  // product: name, description, company, legal notice, two further texts,
  // version text. Owned texts: absent (nullopt) differs from empty.
  std::array<std::optional<std::string>, 7> productTexts;

  uint32_t windowShape = 0;
  uint32_t borderStyle = 0;
  uint32_t borderIcons = 0;
  uint32_t scaleMode = 0;
  std::string maskName;  // fixed text
  std::string caption;   // fixed text

  uint32_t windowSize = 0;
  uint16_t customWidth = 0, customHeight = 0;
  uint32_t position = 0;
  uint16_t customX = 0, customY = 0;
  uint32_t keepRatio = 0;

  uint32_t leftButton = 0;
  uint32_t rightButton = 0;
  uint32_t keyPress = 0;
  uint32_t exitKeys = 0;
  uint32_t systemFlags = 0;
  uint16_t hotKeyCode = 0, hotKeyModifiers = 0;

  uint32_t contextMenu = 0;
  uint32_t behaviourFlags = 0;

  uint32_t optionFlags = 0;
  uint32_t backgroundColour = 0;
  std::string helpFile;  // fixed text
  uint32_t skipped33 = 0;

  // about box: link caption, link target, contact caption, contact target
  std::array<std::optional<std::string>, 4> aboutTexts;
  std::array<uint32_t, 2> aboutColours{};
  std::array<FontRecord, 2> aboutFonts;
  std::array<uint32_t, 2> aboutOptions{};
  std::string aboutImage;  // fixed text
  uint32_t skipped39 = 0;
  std::string aboutExtraText;  // fixed text

  // build record: carried, never interpreted
  uint32_t buildValue1 = 0;
  std::optional<std::string> buildText;
  uint32_t buildValue2 = 0;
  SystemTime buildTime{};
  uint32_t buildValue3 = 0;
  std::string buildFixedText;
  std::array<uint16_t, 2> buildValues{};

  bool operator==(const Settings&) const = default;
};

// The kind of movie-list entries that name movies.
inline constexpr uint32_t kMovieListMovie = 1;

struct MovieListEntry {
  std::string name;
  uint32_t kind = 0;

  bool operator==(const MovieListEntry&) const = default;
};

struct MovieRecord {
  uint32_t movieOptions = 0;
  std::string mainMovie;  // fixed text, relative to the top folder
  std::array<uint8_t, 260> movieExtra{};
  // Not in the "ML" stream; the configuration pages may fill them.
  std::vector<MovieListEntry> movies;
  std::string iconFile;

  bool operator==(const MovieRecord&) const = default;
};

// Reads fields in stream order into a zero-filled record; a short or bad
// stream (a text too long for its buffer included) leaves the remaining
// fields zero.
Settings readSettings(std::span<const uint8_t> stream);
std::vector<uint8_t> writeSettings(const Settings& settings);

MovieRecord readMovieRecord(std::span<const uint8_t> stream);
std::vector<uint8_t> writeMovieRecord(const MovieRecord& record);

}  // namespace plumet::package
