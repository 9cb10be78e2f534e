/*
 * Reads and writes the settings and movie records by walking each record's fields once, in stream
 * order, with a visitor. FieldReader fills a fresh record from a StreamReader over the given
 * bytes, and FieldWriter appends each field to a byte vector. Because both directions share
 * walkSettings, walkFont and walkMovieRecord, changing a walk changes the format for reading and
 * writing alike. The field's C++ type picks its encoding: integers by width, std::string as a
 * bounded fixed text, optional strings as owned texts, and byte arrays copied whole.
 */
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
  // find gives npos when there is no zero, and substr then keeps the whole text.
  text = text.substr(0, text.find('\0'));
  std::u16string units = text::ansiToUtf16(text);
  size_t bytes = 0;
  for (size_t i = 0; i < units.size(); ++i) {
    const char16_t unit = units[i];
    const bool pair = text::isHighSurrogate(unit) && i + 1 < units.size() && text::isLowSurrogate(units[i + 1]);
    // width is the unit's UTF-8 byte count, and a surrogate pair counts 4 together. Example with
    // maxBytes 4: the units a, U+00E9 and U+20AC cost 1, 2 and 3, so the third would reach 6 and
    // the text is cut to two units.
    const size_t width = unit < 0x80 ? 1 : unit < 0x800 ? 2 : pair ? 4 : 3;
    if (bytes + width > maxBytes) {
      units.resize(i);
      break;
    }
    bytes += width;
    // Steps over the low half, which was already counted with the high one, so a cut never splits
    // a pair.
    if (pair) ++i;
  }
  return units;
}

void appendText(std::vector<uint8_t>& out, std::string_view text, size_t maxBytes) {
  const std::u16string units = storedUnits(text, maxBytes);
  // The count includes the terminating zero, so an empty text is written as 1 plus a zero unit,
  // while an absent owned text is a bare count of 0.
  appendU32(out, static_cast<uint32_t>(units.size() + 1));
  for (char16_t unit : units) appendU16(out, unit);
  appendU16(out, 0);
}

// The stream layouts, written once: the reader and the writer both walk them.
// Plain std::string fields are fixed texts; optional ones are owned texts.
template <typename Font, typename Visitor>
void walkFont(Font& font, Visitor& field) {
  // LOGFONTA order: five 32-bit values, eight bytes, then the face name, which is bounded at
  // kFaceNameBytes instead of the fixed-text bound.
  for (auto* value : {&font.height, &font.width, &font.escapement, &font.orientation, &font.weight}) field(*value);
  for (auto* value : {&font.italic, &font.underline, &font.strikeOut, &font.charSet, &font.outPrecision,
                      &font.clipPrecision, &font.quality, &font.pitchAndFamily}) {
    field(*value);
  }
  field.text(font.faceName, kFaceNameBytes);
}

template <typename Record, typename Visitor>
void walkSettings(Record& s, Visitor& field) {
  for (auto& text : s.productTexts) field(text);

  field(s.windowShape);
  field(s.borderStyle);
  field(s.borderIcons);
  field(s.scaleMode);
  field(s.maskName);
  field(s.caption);

  field(s.windowSize);
  field(s.customWidth);
  field(s.customHeight);
  field(s.position);
  field(s.customX);
  field(s.customY);
  field(s.keepRatio);

  field(s.leftButton);
  field(s.rightButton);
  field(s.keyPress);
  field(s.exitKeys);
  field(s.systemFlags);
  field(s.hotKeyCode);
  field(s.hotKeyModifiers);

  field(s.contextMenu);
  field(s.behaviourFlags);

  field(s.optionFlags);
  field(s.backgroundColour);
  field(s.helpFile);
  // Fields with no known meaning are still walked so that the fields after them stay in place.
  field(s.skipped33);

  for (auto& text : s.aboutTexts) field(text);
  for (auto& colour : s.aboutColours) field(colour);
  for (auto& font : s.aboutFonts) walkFont(font, field);
  for (auto& option : s.aboutOptions) field(option);
  field(s.aboutImage);
  field(s.skipped39);
  field(s.aboutExtraText);

  field(s.buildValue1);
  field(s.buildText);
  field(s.buildValue2);
  for (auto& part : s.buildTime) field(part);
  field(s.buildValue3);
  field(s.buildFixedText);
  for (auto& value : s.buildValues) field(value);
}

template <typename Record, typename Visitor>
void walkMovieRecord(Record& record, Visitor& field) {
  // movies and iconFile are not walked, so a read leaves them empty and a write drops them.
  field(record.movieOptions);
  field(record.mainMovie);
  field(record.movieExtra);
}

class FieldReader {
 public:
  explicit FieldReader(StreamReader& in) : in_(in) {}
  void operator()(uint32_t& value) { value = in_.u32(); }
  void operator()(int32_t& value) { value = in_.i32(); }
  void operator()(uint16_t& value) { value = in_.u16(); }
  void operator()(uint8_t& value) { value = in_.u8(); }
  // Plain strings get the fixed-text bound, while walkFont calls text directly to pass its own
  // bound.
  void operator()(std::string& text) { this->text(text, kFixedTextBytes); }
  void operator()(std::optional<std::string>& text) { text = in_.ownedString(kUnboundedText); }
  void text(std::string& text, size_t maxBytes) { text = in_.archiveString(maxBytes); }
  // A byte block is read whole or not at all.
  template <size_t N>
  void operator()(std::array<uint8_t, N>& bytes) {
    in_.copy(bytes.data(), N);
  }

 private:
  StreamReader& in_;
};

class FieldWriter {
 public:
  explicit FieldWriter(std::vector<uint8_t>& out) : out_(out) {}
  void operator()(uint32_t value) { appendU32(out_, value); }
  // Stored as its two's-complement bit pattern, which the reader's i32 reads back.
  void operator()(int32_t value) { appendU32(out_, static_cast<uint32_t>(value)); }
  void operator()(uint16_t value) { appendU16(out_, value); }
  void operator()(uint8_t value) { out_.push_back(value); }
  void operator()(const std::string& text) { this->text(text, kFixedTextBytes); }
  void operator()(const std::optional<std::string>& text) {
    if (text) {
      appendText(out_, *text, kUnboundedText);
    } else {
      appendU32(out_, 0);
    }
  }
  void text(const std::string& text, size_t maxBytes) { appendText(out_, text, maxBytes); }
  template <size_t N>
  void operator()(const std::array<uint8_t, N>& bytes) {
    out_.insert(out_.end(), bytes.begin(), bytes.end());
  }

 private:
  std::vector<uint8_t>& out_;
};

template <typename Record>
Record readRecord(std::span<const uint8_t> stream, void (*walk)(Record&, FieldReader&)) {
  // Record is deduced from walk. The record starts from its default initializers, all zero or
  // empty, before walk fills it in stream order.
  MemoryStream memory(stream);
  StreamReader in(memory);
  FieldReader reader(in);
  Record record;
  walk(record, reader);
  return record;
}

template <typename Record>
std::vector<uint8_t> writeRecord(const Record& record, void (*walk)(const Record&, FieldWriter&)) {
  std::vector<uint8_t> out;
  FieldWriter writer(out);
  walk(record, writer);
  return out;
}

}  // namespace

Settings readSettings(std::span<const uint8_t> stream) {
  // The reader walk takes a mutable Settings and the writer walk a const one, matching the
  // visitors' operator overloads.
  return readRecord(stream, walkSettings<Settings, FieldReader>);
}

std::vector<uint8_t> writeSettings(const Settings& s) {
  return writeRecord(s, walkSettings<const Settings, FieldWriter>);
}

MovieRecord readMovieRecord(std::span<const uint8_t> stream) {
  return readRecord(stream, walkMovieRecord<MovieRecord, FieldReader>);
}

std::vector<uint8_t> writeMovieRecord(const MovieRecord& record) {
  return writeRecord(record, walkMovieRecord<const MovieRecord, FieldWriter>);
}

}  // namespace plumet::package
