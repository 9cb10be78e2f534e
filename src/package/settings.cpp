#include "package/settings.h"

#include <limits>

#include "base/text.h"
#include "package/stream.h"

namespace plumet::package {

namespace {

// Owned texts have no buffer of their own size; the bytes that remain in
// the stream already bound them.
constexpr size_t kUnboundedText = std::numeric_limits<size_t>::max();

// The UTF-16 units a text is stored as: up to its first zero (the original
// kept C strings), and cut on a character boundary so that its 8-bit form
// fits maxBytes. An in-memory text that outgrew its buffer would otherwise
// make the whole rest of the stream unreadable.
std::u16string storedUnits(std::string_view text, size_t maxBytes) {
  text = text.substr(0, text.find('\0'));
  std::u16string units = text::ansiToUtf16(text);
  size_t bytes = 0;
  for (size_t i = 0; i < units.size(); ++i) {
    const char16_t unit = units[i];
    const bool pair = text::isHighSurrogate(unit) && i + 1 < units.size() && text::isLowSurrogate(units[i + 1]);
    const size_t width = unit < 0x80 ? 1 : unit < 0x800 ? 2 : pair ? 4 : 3;
    if (bytes + width > maxBytes) {
      units.resize(i);
      break;
    }
    bytes += width;
    if (pair) ++i;
  }
  return units;
}

void appendText(std::vector<uint8_t>& out, std::string_view text, size_t maxBytes) {
  const std::u16string units = storedUnits(text, maxBytes);
  appendU32(out, static_cast<uint32_t>(units.size() + 1));
  for (char16_t unit : units) appendU16(out, unit);
  appendU16(out, 0);
}

void appendFixedText(std::vector<uint8_t>& out, std::string_view text) {
  appendText(out, text, kFixedTextBytes);
}

void appendOwnedText(std::vector<uint8_t>& out, const std::optional<std::string>& text) {
  if (text) {
    appendText(out, *text, kUnboundedText);
  } else {
    appendU32(out, 0);
  }
}

std::string readFixedText(StreamReader& in) {
  return in.archiveString(kFixedTextBytes);
}
std::optional<std::string> readOwnedText(StreamReader& in) {
  return in.ownedString(kUnboundedText);
}

FontRecord readFont(StreamReader& in) {
  FontRecord font;
  font.height = in.i32();
  font.width = in.i32();
  font.escapement = in.i32();
  font.orientation = in.i32();
  font.weight = in.i32();
  font.italic = in.u8();
  font.underline = in.u8();
  font.strikeOut = in.u8();
  font.charSet = in.u8();
  font.outPrecision = in.u8();
  font.clipPrecision = in.u8();
  font.quality = in.u8();
  font.pitchAndFamily = in.u8();
  font.faceName = in.archiveString(kFaceNameBytes);
  return font;
}

void appendFont(std::vector<uint8_t>& out, const FontRecord& font) {
  for (int32_t value : {font.height, font.width, font.escapement, font.orientation, font.weight}) {
    appendU32(out, static_cast<uint32_t>(value));
  }
  for (uint8_t value : {font.italic, font.underline, font.strikeOut, font.charSet, font.outPrecision,
                        font.clipPrecision, font.quality, font.pitchAndFamily}) {
    out.push_back(value);
  }
  appendText(out, font.faceName, kFaceNameBytes);
}

}  // namespace

Settings readSettings(std::span<const uint8_t> stream) {
  MemoryStream memory(stream);
  StreamReader in(memory);
  Settings s;
  for (auto& text : s.productTexts) text = readOwnedText(in);

  s.windowShape = in.u32();
  s.borderStyle = in.u32();
  s.borderIcons = in.u32();
  s.scaleMode = in.u32();
  s.maskName = readFixedText(in);
  s.caption = readFixedText(in);

  s.windowSize = in.u32();
  s.customWidth = in.u16();
  s.customHeight = in.u16();
  s.position = in.u32();
  s.customX = in.u16();
  s.customY = in.u16();
  s.keepRatio = in.u32();

  s.leftButton = in.u32();
  s.rightButton = in.u32();
  s.keyPress = in.u32();
  s.exitKeys = in.u32();
  s.systemFlags = in.u32();
  s.hotKeyCode = in.u16();
  s.hotKeyModifiers = in.u16();

  s.contextMenu = in.u32();
  s.behaviourFlags = in.u32();

  s.optionFlags = in.u32();
  s.backgroundColour = in.u32();
  s.helpFile = readFixedText(in);
  s.skipped33 = in.u32();

  for (auto& text : s.aboutTexts) text = readOwnedText(in);
  for (auto& colour : s.aboutColours) colour = in.u32();
  for (auto& font : s.aboutFonts) font = readFont(in);
  for (auto& option : s.aboutOptions) option = in.u32();
  s.aboutImage = readFixedText(in);
  s.skipped39 = in.u32();
  s.aboutExtraText = readFixedText(in);

  s.buildValue1 = in.u32();
  s.buildText = readOwnedText(in);
  s.buildValue2 = in.u32();
  for (auto& part : s.buildTime) part = in.u16();
  s.buildValue3 = in.u32();
  s.buildFixedText = readFixedText(in);
  for (auto& value : s.buildValues) value = in.u16();
  return s;
}

std::vector<uint8_t> writeSettings(const Settings& s) {
  std::vector<uint8_t> out;
  for (const auto& text : s.productTexts) appendOwnedText(out, text);

  appendU32(out, s.windowShape);
  appendU32(out, s.borderStyle);
  appendU32(out, s.borderIcons);
  appendU32(out, s.scaleMode);
  appendFixedText(out, s.maskName);
  appendFixedText(out, s.caption);

  appendU32(out, s.windowSize);
  appendU16(out, s.customWidth);
  appendU16(out, s.customHeight);
  appendU32(out, s.position);
  appendU16(out, s.customX);
  appendU16(out, s.customY);
  appendU32(out, s.keepRatio);

  appendU32(out, s.leftButton);
  appendU32(out, s.rightButton);
  appendU32(out, s.keyPress);
  appendU32(out, s.exitKeys);
  appendU32(out, s.systemFlags);
  appendU16(out, s.hotKeyCode);
  appendU16(out, s.hotKeyModifiers);

  appendU32(out, s.contextMenu);
  appendU32(out, s.behaviourFlags);

  appendU32(out, s.optionFlags);
  appendU32(out, s.backgroundColour);
  appendFixedText(out, s.helpFile);
  appendU32(out, s.skipped33);

  for (const auto& text : s.aboutTexts) appendOwnedText(out, text);
  for (uint32_t colour : s.aboutColours) appendU32(out, colour);
  for (const auto& font : s.aboutFonts) appendFont(out, font);
  for (uint32_t option : s.aboutOptions) appendU32(out, option);
  appendFixedText(out, s.aboutImage);
  appendU32(out, s.skipped39);
  appendFixedText(out, s.aboutExtraText);

  appendU32(out, s.buildValue1);
  appendOwnedText(out, s.buildText);
  appendU32(out, s.buildValue2);
  for (uint16_t part : s.buildTime) appendU16(out, part);
  appendU32(out, s.buildValue3);
  appendFixedText(out, s.buildFixedText);
  for (uint16_t value : s.buildValues) appendU16(out, value);
  return out;
}

MovieRecord readMovieRecord(std::span<const uint8_t> stream) {
  MemoryStream memory(stream);
  StreamReader in(memory);
  MovieRecord record;
  record.movieOptions = in.u32();
  record.mainMovie = readFixedText(in);
  in.copy(record.movieExtra.data(), record.movieExtra.size());
  return record;
}

std::vector<uint8_t> writeMovieRecord(const MovieRecord& record) {
  std::vector<uint8_t> out;
  appendU32(out, record.movieOptions);
  appendFixedText(out, record.mainMovie);
  out.insert(out.end(), record.movieExtra.begin(), record.movieExtra.end());
  return out;
}

}  // namespace plumet::package
