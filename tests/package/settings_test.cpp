/*
 * Checks readSettings, writeSettings, readMovieRecord and writeMovieRecord against streams built
 * byte by byte. Numbers are little-endian; a text is a u32 count including its terminating zero
 * followed by UTF-16 units, and a count of zero means an absent text. Reading stops at the first
 * field that fails, keeping everything read before it and leaving the rest zero. Fixed texts are
 * limited to 259 UTF-8 bytes and font face names to 31, and the writer keeps its output within
 * those limits.
 */
#include "package/settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plumet::package {
namespace {

// Builds streams byte by byte, independently of the writer under test.
class StreamBuilder {
 public:
  StreamBuilder& u8(uint8_t v) {
    bytes_.push_back(v);
    return *this;
  }
  // Low byte first; u32 likewise writes the low half first, so 0x01020304 becomes 04 03 02 01.
  StreamBuilder& u16(uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
  StreamBuilder& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
  // Count including the terminating zero, then the units and the zero.
  StreamBuilder& text(std::u16string_view units) {
    // For u"ab" this gives 03 00 00 00, 'a' 00, 'b' 00, 00 00.
    u32(static_cast<uint32_t>(units.size() + 1));
    for (char16_t unit : units) u16(unit);
    return u16(0);
  }
  // Count zero and no units, unlike text(u"") which writes count 1 and one zero unit.
  StreamBuilder& absent() { return u32(0); }
  StreamBuilder& raw(size_t n, uint8_t v) {
    bytes_.insert(bytes_.end(), n, v);
    return *this;
  }
  size_t size() const { return bytes_.size(); }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// A record with a distinct value in every field, built in stream order.
struct FullRecord {
  StreamBuilder stream;
  Settings expected;
  // Offsets of field boundaries, so tests can cut the stream or splice other bytes in at these
  // points.
  size_t customWidthOffset = 0;
  size_t captionOffset = 0;
  size_t aboutFontsOffset = 0;
};

FullRecord fullRecord() {
  FullRecord r;
  StreamBuilder& b = r.stream;
  Settings& s = r.expected;

  // Seven product texts: the fourth absent, the fifth empty, and the third with non-ASCII
  // characters to exercise the UTF-16 to UTF-8 conversion.
  b.text(u"Product").text(u"Description").text(u"Société").absent().text(u"").text(u"Fifth").text(u"1.2.3");
  s.productTexts = {"Product", "Description", "Société", std::nullopt, "", "Fifth", "1.2.3"};
  b.u32(kWsMask).u32(kBsSingle | kBsHideTaskButton).u32(kBiMinimize | kBiSystemMenu).u32(kSmNoBorder);
  s.windowShape = kWsMask;
  s.borderStyle = kBsSingle | kBsHideTaskButton;
  s.borderIcons = kBiMinimize | kBiSystemMenu;
  s.scaleMode = kSmNoBorder;
  b.text(u"round");
  s.maskName = "round";
  // Points at the caption's count.
  r.captionOffset = b.size();
  // The last character lies outside the 16-bit range, so it takes a surrogate pair here and four
  // UTF-8 bytes once read.
  b.text(u"Fenêtre \U0001F600");
  s.caption = "Fenêtre \U0001F600";

  b.u32(kSsCustomized);
  // Points at the custom width, just after windowSize.
  r.customWidthOffset = b.size();
  // Width and height, then position, x, y and keepRatio; customX of 0xFFFF must read back as
  // 0xFFFF, not as a negative value.
  b.u16(640).u16(480).u32(kAsCustom).u16(0xFFFF).u16(7).u32(1);
  s.windowSize = kSsCustomized;
  s.customWidth = 640;
  s.customHeight = 480;
  s.position = kAsCustom;
  s.customX = 0xFFFF;
  s.customY = 7;
  s.keepRatio = 1;

  b.u32(kLbDrag).u32(kRbContextMenu).u32(kKpDisableWindowKeys).u32(kEkEsc | kEkHotKey).u32(0x111);
  // The hot-key code and its modifiers are 16 bits each.
  b.u16(0x7B).u16(6);
  s.leftButton = kLbDrag;
  s.rightButton = kRbContextMenu;
  s.keyPress = kKpDisableWindowKeys;
  s.exitKeys = kEkEsc | kEkHotKey;
  s.systemFlags = 0x111;
  s.hotKeyCode = 0x7B;
  s.hotKeyModifiers = 6;

  b.u32(kCmConfigure | kCmAbout).u32(0x1113);
  s.contextMenu = kCmConfigure | kCmAbout;
  s.behaviourFlags = 0x1113;

  // skipped33 sits between the help file and the about texts and is written back unchanged.
  b.u32(0x1111).u32(0x00332211).text(u"help\\index.chm").u32(0xDEADBEEF);
  s.optionFlags = 0x1111;
  s.backgroundColour = 0x00332211;
  s.helpFile = "help\\index.chm";
  s.skipped33 = 0xDEADBEEF;

  b.text(u"Web").absent().text(u"Mail").text(u"mailto:a@b");
  s.aboutTexts = {"Web", std::nullopt, "Mail", "mailto:a@b"};
  b.u32(0x00FF0000).u32(0x0000FF00);
  s.aboutColours = {0x00FF0000, 0x0000FF00};
  // Points at the first about font.
  r.aboutFontsOffset = b.size();
  for (int f = 0; f < 2; ++f) {
    // Each font holds five 32-bit values (height, width, escapement, another value, then weight),
    // eight single bytes and a face name.
    b.u32(static_cast<uint32_t>(-12 - f)).u32(5).u32(900).u32(1800).u32(700);
    // Adding 10 * f keeps the two fonts' bytes apart; the eighth byte is pitchAndFamily, which is
    // 18 for the second font.
    for (uint8_t v = 1; v <= 8; ++v) b.u8(static_cast<uint8_t>(v + 10 * f));
    b.text(f == 0 ? u"Arial" : u"Courier New");
    FontRecord& font = s.aboutFonts[f];
    font = {-12 - f,
            5,
            900,
            1800,
            700,
            static_cast<uint8_t>(1 + 10 * f),
            static_cast<uint8_t>(2 + 10 * f),
            static_cast<uint8_t>(3 + 10 * f),
            static_cast<uint8_t>(4 + 10 * f),
            static_cast<uint8_t>(5 + 10 * f),
            static_cast<uint8_t>(6 + 10 * f),
            static_cast<uint8_t>(7 + 10 * f),
            static_cast<uint8_t>(8 + 10 * f),
            f == 0 ? "Arial" : "Courier New"};
  }
  b.u32(kAboutShowPicture | kAboutShowMovie).u32(42).text(u"about.bmp").u32(0xCAFEF00D).text(u"extra");
  s.aboutOptions = {kAboutShowPicture | kAboutShowMovie, 42};
  s.aboutImage = "about.bmp";
  s.skipped39 = 0xCAFEF00D;
  s.aboutExtraText = "extra";

  // u32, text, u32, eight u16 time parts, u32, fixed text, then the two u16 buildValues that end
  // the stream.
  b.u32(101).text(u"build").u32(102);
  for (uint16_t v : {2024, 5, 3, 15, 13, 45, 30, 999}) b.u16(v);
  b.u32(103).text(u"fixed").u16(104).u16(105);
  s.buildValue1 = 101;
  s.buildText = "build";
  s.buildValue2 = 102;
  s.buildTime = {2024, 5, 3, 15, 13, 45, 30, 999};
  s.buildValue3 = 103;
  s.buildFixedText = "fixed";
  s.buildValues = {104, 105};
  return r;
}

TEST(Settings, ReadsEveryFieldAtItsOffsetAndWritesTheSameBytes) {
  const FullRecord r = fullRecord();
  const Settings read = readSettings(r.stream.bytes());
  EXPECT_EQ(read.productTexts, r.expected.productTexts);
  EXPECT_EQ(read.caption, r.expected.caption);
  EXPECT_EQ(read.customX, 0xFFFF);
  EXPECT_EQ(read.aboutFonts[1].faceName, "Courier New");
  EXPECT_EQ(read.aboutFonts[1].pitchAndFamily, 18);
  EXPECT_EQ(read.buildValues, r.expected.buildValues);
  // After the spot checks, the whole record must match, and writing it must give back the
  // builder's exact bytes.
  EXPECT_EQ(read, r.expected);
  EXPECT_EQ(writeSettings(r.expected), r.stream.bytes());
}

TEST(Settings, RoundTripsExactly) {
  Settings s = fullRecord().expected;
  // Texts at their limits pass unchanged; product texts are not fixed texts, so 5000 bytes plus a
  // three-byte UTF-8 character survive.
  s.caption = std::string(kFixedTextBytes, 'c');
  s.aboutFonts[0].faceName = std::string(kFaceNameBytes, 'f');
  s.productTexts[2] = std::string(5000, 'x') + "\xE2\x82\xAC";
  s.buildText = "";
  EXPECT_EQ(readSettings(writeSettings(s)), s);
  EXPECT_EQ(readSettings(writeSettings(Settings{})), Settings{});
}

TEST(Settings, ZeroRecordIsThePlainDefaultWindow) {
  // An empty stream fails on its first field, so every field keeps its zero default, which
  // corresponds to the plain choices checked below.
  const Settings s = readSettings({});
  EXPECT_EQ(s, Settings{});
  EXPECT_EQ(s.windowShape, kWsRectangle);
  EXPECT_EQ(s.borderStyle, 0u);
  EXPECT_EQ(s.borderIcons, 0u);
  EXPECT_EQ(s.scaleMode, 0u);
  EXPECT_EQ(s.windowSize, kSsDefault);
  EXPECT_EQ(s.position, kAsTopLeft);
  EXPECT_EQ(s.leftButton, kLbSend);
  EXPECT_EQ(s.rightButton, kRbSend);
  EXPECT_EQ(s.exitKeys, 0u);
  EXPECT_EQ(s.behaviourFlags & kBehaviourShowInTray, 0u);
  for (const auto& text : s.productTexts) EXPECT_FALSE(text.has_value());
}

// The limit counts UTF-8 bytes, not UTF-16 units.
struct TextLimitCase {
  const char* name;
  std::u16string caption;
  bool accepted;
};

// 129 two-byte characters and one 'a' make 259 bytes and pass; 130 two-byte characters make 260
// bytes and fail, though both are well under 260 UTF-16 units.
TEST(Settings, FixedTextsHoldAtMost259BytesAfterConversion) {
  const TextLimitCase cases[] = {
      {"259 ASCII", std::u16string(259, u'a'), true},
      {"260 ASCII", std::u16string(260, u'a'), false},
      {"129 two-byte characters", std::u16string(129, u'\u00E9') + u"a", true},
      {"130 two-byte characters", std::u16string(130, u'\u00E9'), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StreamBuilder b;
    // Seven absent product texts, then shape, border style, border icons, scaleMode 3, mask,
    // caption and windowSize, so the caption lands where the reader expects it.
    for (int i = 0; i < 7; ++i) b.absent();
    b.u32(kWsTransparent).u32(1).u32(2).u32(3).text(u"mask").text(c.caption).u32(kSsMaximized);
    const Settings s = readSettings(b.bytes());
    EXPECT_EQ(s.maskName, "mask");
    EXPECT_EQ(s.scaleMode, 3u);
    if (c.accepted) {
      // Every accepted case converts to exactly 259 bytes.
      EXPECT_EQ(s.caption.size(), 259u);
      EXPECT_EQ(s.windowSize, kSsMaximized);
      EXPECT_EQ(readSettings(writeSettings(s)), s);
    } else {
      // A rejected text fails the read: it and every later field stay zero.
      EXPECT_EQ(s.caption, "");
      EXPECT_EQ(s.windowSize, 0u);
    }
  }
}

TEST(Settings, FaceNamesHoldAtMost31Bytes) {
  const FullRecord r = fullRecord();
  // A font with weight 5 and the given face name, followed by 77 as the second font's height, is
  // spliced in at the first font.
  for (size_t length : {31u, 32u}) {
    SCOPED_TRACE(length);
    std::vector<uint8_t> stream(r.stream.bytes().begin(),
                                r.stream.bytes().begin() + static_cast<ptrdiff_t>(r.aboutFontsOffset));
    StreamBuilder font;
    font.u32(1).u32(2).u32(3).u32(4).u32(5).raw(8, 9).text(std::u16string(length, u'F')).u32(77);
    stream.insert(stream.end(), font.bytes().begin(), font.bytes().end());
    const Settings read = readSettings(stream);
    EXPECT_EQ(read.aboutFonts[0].weight, 5);
    EXPECT_EQ(read.aboutFonts[0].faceName, length == 31 ? std::string(31, 'F') : "");
    // The 77 is only reached when the face name is accepted.
    EXPECT_EQ(read.aboutFonts[1].height, length == 31 ? 77 : 0);
  }
}

// The fields of full up to and including the caption (or the mask name);
// everything after stays zero.
Settings throughCaption(const Settings& full, bool withCaption) {
  Settings s;
  s.productTexts = full.productTexts;
  s.windowShape = full.windowShape;
  s.borderStyle = full.borderStyle;
  s.borderIcons = full.borderIcons;
  s.scaleMode = full.scaleMode;
  s.maskName = full.maskName;
  if (withCaption) s.caption = full.caption;
  return s;
}

TEST(Settings, ShortStreamKeepsWhatWasReadAndZeroesTheRest) {
  const FullRecord r = fullRecord();
  const Settings& full = r.expected;

  // Cut one byte into the 16-bit custom width: windowSize is read, but the width is not.
  Settings customWidthCut = throughCaption(full, true);
  customWidthCut.windowSize = full.windowSize;

  // Everything before the about fonts, then the first font's height and
  // width: the read fails inside its escapement.
  Settings fontCut = full;
  fontCut.aboutFonts = {};
  fontCut.aboutFonts[0].height = full.aboutFonts[0].height;
  fontCut.aboutFonts[0].width = full.aboutFonts[0].width;
  fontCut.aboutOptions = {};
  fontCut.aboutImage = fontCut.aboutExtraText = fontCut.buildFixedText = "";
  fontCut.skipped39 = fontCut.buildValue1 = fontCut.buildValue2 = fontCut.buildValue3 = 0;
  fontCut.buildText = std::nullopt;
  fontCut.buildTime = {};
  fontCut.buildValues = {};

  struct Cut {
    const char* name;
    size_t length;
    Settings expected;
  };
  // captionOffset + 2 falls inside the four-byte count and + 7 inside the units; both cuts lose
  // the whole caption.
  const Cut cuts[] = {
      {"inside custom width", r.customWidthOffset + 1, customWidthCut},
      {"inside caption count", r.captionOffset + 2, throughCaption(full, false)},
      {"inside caption units", r.captionOffset + 7, throughCaption(full, false)},
      {"inside the first font", r.aboutFontsOffset + 10, fontCut},
      {"last byte missing", r.stream.size() - 1,
       [&] {
         // With only half of the last u16 present, buildValues[1] reads as zero; a partly read
         // field is not kept.
         Settings s = full;
         s.buildValues[1] = 0;
         return s;
       }()},
  };
  for (const auto& cut : cuts) {
    SCOPED_TRACE(cut.name);
    const Settings s = readSettings(std::span(r.stream.bytes()).first(cut.length));
    EXPECT_EQ(s, cut.expected);
    // Writing what was read and reading it again changes nothing.
    EXPECT_EQ(readSettings(writeSettings(s)), s);
  }
}

TEST(Settings, AbsentOwnedTextDiffersFromEmpty) {
  StreamBuilder b;
  // Absent, empty, count 2 with units x and y but no zero, then a count-4 text of a, 0, b, 0; the
  // stream ends before the fifth text.
  b.absent().text(u"").u32(2).u16(u'x').u16(u'y').text(std::u16string_view(u"a\0b", 3));
  const Settings s = readSettings(b.bytes());
  EXPECT_FALSE(s.productTexts[0].has_value());
  EXPECT_EQ(s.productTexts[1], "");
  EXPECT_EQ(s.productTexts[2], "xy");  // the count alone bounds a text without its zero
  EXPECT_EQ(s.productTexts[3], "a");   // a text ends at its first zero unit
  EXPECT_FALSE(s.productTexts[4].has_value());

  Settings written;
  written.productTexts[0] = std::nullopt;
  written.productTexts[1] = "";
  const auto stream = writeSettings(written);
  // Absent is four zero bytes; empty is count 1 followed by one zero unit.
  const std::vector<uint8_t> expected{0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::vector<uint8_t>(stream.begin(), stream.begin() + 10), expected);
}

TEST(Settings, HugeCountsFailWithoutAllocating) {
  // Every count here exceeds the two units (four bytes) that follow, 3 included, so the second
  // text fails and stays absent along with all later ones.
  for (uint32_t count : {0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu, 3u}) {
    SCOPED_TRACE(count);
    StreamBuilder b;
    b.text(u"first").u32(count).u16(u'a').u16(0);
    const Settings s = readSettings(b.bytes());
    EXPECT_EQ(s.productTexts[0], "first");
    EXPECT_FALSE(s.productTexts[1].has_value());
    EXPECT_FALSE(s.productTexts[2].has_value());
  }
}

TEST(Settings, WriterKeepsOversizedFixedTextsReadable) {
  struct Case {
    const char* name;
    std::string text;
    std::string stored;
  };
  const std::string e = "\xC3\xA9";  // two bytes in UTF-8
  std::string manyE, fittingE;
  for (int i = 0; i < 200; ++i) manyE += e;
  // Two bytes each; 129 of them fill 258 bytes, and a 130th would pass the 259-byte limit.
  for (int i = 0; i < 129; ++i) fittingE += e;
  // The writer cuts at the limit without splitting a character and stops at an embedded zero. It
  // reads non-UTF-8 bytes as Latin-1, so 200 of them become the same 129 two-byte characters.
  const Case cases[] = {
      {"too long", std::string(300, 'a'), std::string(259, 'a')},
      {"cut between characters", manyE, fittingE},
      {"embedded zero", std::string("cap\0tion", 8), "cap"},
      // A byte that is not UTF-8 stands for a Latin-1 character and grows
      // to two bytes when read back.
      {"Latin-1 bytes", std::string(200, '\xE9'), fittingE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Settings s = fullRecord().expected;
    s.caption = c.text;
    const Settings read = readSettings(writeSettings(s));
    EXPECT_EQ(read.caption, c.stored);
    // The last field still reads correctly, so a shortened caption does not shift anything after
    // it.
    EXPECT_EQ(read.buildValues, s.buildValues);
  }
}

TEST(SettingsMovieRecord, ReadsFieldsAtTheirOffsetsAndRoundTrips) {
  StreamBuilder b;
  // A movie record is a u32 of options, the main movie text, and exactly 260 extra bytes.
  b.u32(0x01020304).text(u"movies/main.swf");
  for (int i = 0; i < 260; ++i) b.u8(static_cast<uint8_t>(i));
  const MovieRecord read = readMovieRecord(b.bytes());
  MovieRecord expected;
  expected.movieOptions = 0x01020304;
  expected.mainMovie = "movies/main.swf";
  for (int i = 0; i < 260; ++i) expected.movieExtra[i] = static_cast<uint8_t>(i);
  EXPECT_EQ(read, expected);
  EXPECT_EQ(writeMovieRecord(expected), b.bytes());
  EXPECT_EQ(readMovieRecord(writeMovieRecord(MovieRecord{})), MovieRecord{});
}

TEST(SettingsMovieRecord, ShortOrOversizedStreamLeavesZeros) {
  StreamBuilder shortExtra;
  // 259 extra bytes are one short, so movieExtra stays all zero while the name is kept.
  shortExtra.u32(5).text(u"main.swf").raw(259, 0xAA);
  const MovieRecord a = readMovieRecord(shortExtra.bytes());
  EXPECT_EQ(a.mainMovie, "main.swf");
  EXPECT_EQ(a.movieExtra, (std::array<uint8_t, 260>{}));

  StreamBuilder longName;
  // 260 units exceed the fixed-text limit, so the name fails and the extra bytes after it are not
  // read; the options stay.
  longName.u32(5).text(std::u16string(260, u'm')).raw(260, 0xAA);
  const MovieRecord b = readMovieRecord(longName.bytes());
  EXPECT_EQ(b.movieOptions, 5u);
  EXPECT_EQ(b.mainMovie, "");
  EXPECT_EQ(b.movieExtra, (std::array<uint8_t, 260>{}));
}

}  // namespace
}  // namespace plumet::package
