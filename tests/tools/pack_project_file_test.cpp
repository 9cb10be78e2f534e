/*
 * Checks how parseProjectFile turns the key = value text of a project file into a ProjectFile, and
 * how it reports faults. Value cases prepend the required registryKey line, parse, and compare
 * seven fields against a default ProjectFile altered by the case's lambda, so a parser that also
 * sets a field the case never named fails. Error cases parse the whole text and expect a PackError
 * whose message names the file, usually the line, then the key and the fault.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "pack/pack_error.h"
#include "pack/project_file.h"

namespace plumet::pack {
namespace {

using package::Settings;

// Every case starts from the required key, so only its own line matters.
ProjectFile parse(const std::string& lines) {
  return parseProjectFile("registryKey = K\n" + lines, "project.ini");
}

// One parse case: a gtest name, the lines that follow registryKey, and the change that turns a
// default ProjectFile into the expected result.
struct ValueCase {
  const char* name;
  std::string lines;
  std::function<void(ProjectFile&)> expect;  // applied to a zero project
};

class PackProjectFileValues : public ::testing::TestWithParam<ValueCase> {};

// Comparing every compared field, not only the one the case names, catches a key that also writes
// into some other field.
TEST_P(PackProjectFileValues, SetsExactlyTheFieldsNamed) {
  // Default-constructed, so any field the lambda leaves alone must still hold its default after
  // parsing.
  ProjectFile expected;
  expected.registryKey = "K";
  // The case's change is applied on top of the default plus the prepended key.
  GetParam().expect(expected);
  const ProjectFile actual = parse(GetParam().lines);
  EXPECT_EQ(actual.settings, expected.settings);
  EXPECT_EQ(actual.movie, expected.movie);
  EXPECT_EQ(actual.registryKey, expected.registryKey);
  EXPECT_EQ(actual.profileName, expected.profileName);
  EXPECT_EQ(actual.flashPlayerPackage, expected.flashPlayerPackage);
  EXPECT_EQ(actual.aboutBitmap, expected.aboutBitmap);
  EXPECT_EQ(actual.dataKeys, expected.dataKeys);
}

// 259 bytes is the longest text accepted; the error cases show 260 bytes being rejected.
const std::string k259(259, 'c');

// Cases without a numbered body show that constants join with "|", that 0x10 is read as
// hexadecimal, that constant names match in any case, and that None for hotKey or an empty list of
// lines leaves the default project.
INSTANTIATE_TEST_SUITE_P(
    Pack, PackProjectFileValues,
    ::testing::Values(
        ValueCase{"Nothing", "", [](ProjectFile&) {}},
        ValueCase{"DataPasswordKeepsTheDefaultKey", "dataPassword = \"  spaced \\\"pw\\\"\"",
                  [](ProjectFile& p) { p.dataKeys = package::DataKeys{.password = "  spaced \"pw\""}; }},
        ValueCase{"DataCipherKeyInEitherCase", "dataCipherKey = 00FFaa" + std::string(42, '1'),
                  [](ProjectFile& p) {
                    // Each pair of hex digits gives one byte, upper or lower case alike: "00",
                    // "FF" and "aa" give 0, 0xFF and 0xAA, and the 42 ones give 0x11 bytes; the
                    // password stays at the DataKeys default.
                    p.dataKeys = package::DataKeys{};
                    p.dataKeys->cipherKey.fill(0x11);
                    p.dataKeys->cipherKey[1] = 0xFF;
                    p.dataKeys->cipherKey[2] = 0xAA;
                    p.dataKeys->cipherKey[0] = 0;
                  }},
        ValueCase{"ConstantsJoined", "borderIcons = $BIMINIMIZE | $BISYSTEMMENU",
                  [](ProjectFile& p) { p.settings.borderIcons = 16 | 256; }},
        ValueCase{"HexAndLowerCaseConstant", "borderStyle = 0x10 | $bsnone",
                  [](ProjectFile& p) { p.settings.borderStyle = 17; }},
        ValueCase{"ShapeConstant", "windowShape = $WSTRANSPARENT", [](ProjectFile& p) { p.settings.windowShape = 1; }},
        ValueCase{"ShapeMaskName", "windowShape = round",
                  [](ProjectFile& p) {
                    // A value that is neither a number nor a constant selects shape 2 and keeps
                    // the value as the mask's name.
                    p.settings.windowShape = 2;
                    p.settings.maskName = "round";
                  }},
        ValueCase{"HotKeyLetter", "hotKey = ctrl+Alt+q",
                  [](ProjectFile& p) {
                    // The letter is stored upper-case; since SHIFT alone gives 1 and ALT alone
                    // gives 4 in the next cases, CTRL contributes 2 here, and modifier names match
                    // in any case.
                    p.settings.hotKeyCode = 'Q';
                    p.settings.hotKeyModifiers = 2 | 4;
                  }},
        ValueCase{"HotKeyFunctionKey", "hotKey = SHIFT + F12",
                  [](ProjectFile& p) {
                    // Spaces around "+" are allowed, and F12 becomes key code 0x7B.
                    p.settings.hotKeyCode = 0x7B;
                    p.settings.hotKeyModifiers = 1;
                  }},
        ValueCase{"HotKeyCode", "hotKey = ALT+0x2D",
                  [](ProjectFile& p) {
                    // A 0xNN term gives the key code directly.
                    p.settings.hotKeyCode = 0x2D;
                    p.settings.hotKeyModifiers = 4;
                  }},
        ValueCase{"HotKeyNone", "hotKey = None", [](ProjectFile&) {}},
        ValueCase{"ContextMenu", "bAllowExtendContextMenu = no\nextendContextMenu = $CMABOUT|$CMHELP",
                  [](ProjectFile& p) { p.settings.contextMenu = 2 | 256 | 4096; }},
        ValueCase{"FlagBits", "bShowInSystemTray = yes\nbDisableCursor = 1\nbAutoPlay = false\nbMuteSpeakers = TRUE",
                  [](ProjectFile& p) {
                    // Each true value (yes, 1, TRUE) sets one bit in its key's field; false leaves
                    // the default, so four keys produce three bits.
                    p.settings.behaviourFlags = 4096;
                    p.settings.systemFlags = 16;
                    p.settings.optionFlags = 256;
                  }},
        ValueCase{"HelpFileTurnsItsOptionOn", "helpFile = help\\guide.chm",
                  [](ProjectFile& p) {
                    // Giving a help file also sets a bit in optionFlags, with no separate key;
                    // backslashes in plain text are kept as they are.
                    p.settings.helpFile = "help\\guide.chm";
                    p.settings.optionFlags = 4096;
                  }},
        ValueCase{"ColourRedInLowByte", "backgroundColour = #102030\naboutColour2 = 0x00FF00",
                  [](ProjectFile& p) {
                    // #RRGGBB is stored with red in the low byte, so #102030 becomes 0x302010,
                    // while a 0x value is taken as written.
                    p.settings.backgroundColour = 0x302010;
                    p.settings.aboutColours[1] = 0x00FF00;
                  }},
        ValueCase{"QuotedTextEscapes", R"(caption = "a \"b\" \\ c\nd")",
                  [](ProjectFile& p) { p.settings.caption = "a \"b\" \\ c\nd"; }},
        ValueCase{"PlainTextKeepsInnerSpacesAndHash", "caption =   Hello  # world  ",
                  [](ProjectFile& p) { p.settings.caption = "Hello  # world"; }},
        ValueCase{"Utf8Text", "caption = Caf\xC3\xA9 \xE2\x82\xAC",
                  [](ProjectFile& p) { p.settings.caption = "Caf\xC3\xA9 \xE2\x82\xAC"; }},
        ValueCase{"LongestText", "caption = " + k259, [](ProjectFile& p) { p.settings.caption = k259; }},
        ValueCase{"EmptyOwnedTextIsPresent", "productName =\nversionText = 1.0",
                  [](ProjectFile& p) {
                    // A key with nothing after "=" is stored as an empty text, not skipped;
                    // versionText lands in slot 6 of the same array.
                    p.settings.productTexts[0] = "";
                    p.settings.productTexts[6] = "1.0";
                  }},
        ValueCase{"FontWithTrailingNumbersLeftOff", "aboutFont1 = Arial, -12, 0, 0, 0, 700",
                  [](ProjectFile& p) {
                    // The face name comes first, then the numbers in field order; the three zeros
                    // fill the fields between height and weight, and numbers left off keep their
                    // defaults.
                    p.settings.aboutFonts[0].faceName = "Arial";
                    p.settings.aboutFonts[0].height = -12;
                    p.settings.aboutFonts[0].weight = 700;
                  }},
        ValueCase{
            "FontEveryNumber", "aboutFont2 = Mono,1,2,3,4,5,6,7,8,9,10,11,12,13",
            [](ProjectFile& p) { p.settings.aboutFonts[1] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, "Mono"}; }},
        ValueCase{"BuildTimeWithDayOfWeek", "buildTime = 2024-02-29 13:05:09",
                  [](ProjectFile& p) { p.settings.buildTime = {2024, 2, 4, 29, 13, 5, 9, 0}; }},
        ValueCase{"BuildValues", "buildValues = 3, 0xFFFF",
                  [](ProjectFile& p) {
                    // Comma-separated numbers fill buildValues in order, and 0xFFFF is read as
                    // hexadecimal.
                    p.settings.buildValues = {3, 0xFFFF};
                  }},
        ValueCase{"SixteenBitField", "customWidth = 65535", [](ProjectFile& p) { p.settings.customWidth = 65535; }},
        ValueCase{"CustomPosition", "pos = 9", [](ProjectFile& p) { p.settings.position = 9; }},
        ValueCase{"Identity", "profileName = Games/Hello", [](ProjectFile& p) { p.profileName = "Games/Hello"; }},
        ValueCase{"MovieAndPlayer", "mainMovie = movies/intro.swf\nmovieOptions = 7\nflashPlayerPackage = fp.cab",
                  [](ProjectFile& p) {
                    // These keys land in the movie part and at the top level of ProjectFile rather
                    // than in settings.
                    p.movie.mainMovie = "movies/intro.swf";
                    p.movie.movieOptions = 7;
                    p.flashPlayerPackage = "fp.cab";
                  }},
        ValueCase{"KeysIgnoreCase", "CAPTION = x", [](ProjectFile& p) { p.settings.caption = "x"; }},
        ValueCase{"GroupsCommentsAndLineEnds",
                  "[appearance]\r\n# caption = no\r\n; caption = no\r\n\r\ncaption = yes\r\n",
                  [](ProjectFile& p) { p.settings.caption = "yes"; }}),
    [](const auto& info) { return std::string(info.param.name); });

// One rejected file: the gtest name, the complete text with no registryKey prepended, and the
// exact message expected.
struct ErrorCase {
  const char* name;
  std::string text;  // the whole file
  std::string message;
};

class PackProjectFileErrors : public ::testing::TestWithParam<ErrorCase> {};

// Among these cases only the missing registryKey message lacks a line number, a bad group header
// is reported before the missing key, and blank lines count toward line numbers.
TEST_P(PackProjectFileErrors, NameTheLineAndTheFault) {
  try {
    parseProjectFile(GetParam().text, "proj/project.ini");
    // Reached only when parsing returns instead of throwing, which counts as a failure.
    FAIL() << "accepted";
  } catch (const PackError& error) {
    // The whole message is compared, so its prefix, line, key and wording must all match.
    EXPECT_EQ(error.what(), GetParam().message);
  }
}

// "Caption" repeats "caption" because keys ignore case; $BSRESIZABLE belongs to another key and
// its bits fall outside borderIcons' 0x1111; buildTime rejects a day the month lacks; registryKey
// and profileName parts may not be empty, "." or "..".
INSTANTIATE_TEST_SUITE_P(
    Pack, PackProjectFileErrors,
    ::testing::Values(
        ErrorCase{"RegistryKeyRequired", "caption = x\n", "proj/project.ini: registryKey is required"},
        ErrorCase{"DataPasswordTooLong", "registryKey = K\ndataPassword = " + std::string(260, 'p'),
                  "proj/project.ini:2: dataPassword: text is 260 bytes long; at most 259 fit"},
        ErrorCase{"DataCipherKeyShort", "registryKey = K\ndataCipherKey = 0011",
                  "proj/project.ini:2: dataCipherKey: 48 hexadecimal digits are required"},
        ErrorCase{"DataCipherKeyNotHex", "registryKey = K\ndataCipherKey = " + std::string(46, '0') + "0g",
                  "proj/project.ini:2: dataCipherKey: \"" + std::string(46, '0') + "0g\" is not hexadecimal"},
        ErrorCase{"UnknownKey", "registryKey = K\nfoo = 1", "proj/project.ini:2: unknown key \"foo\""},
        ErrorCase{"NoEquals", "registryKey = K\n\ncaption", "proj/project.ini:3: expected \"key = value\""},
        ErrorCase{"GivenTwice", "registryKey = K\ncaption = a\nCaption = b",
                  "proj/project.ini:3: caption is already set on line 2"},
        ErrorCase{"OpenGroup", "[size\nregistryKey = K", "proj/project.ini:1: a group header must end with \"]\""},
        ErrorCase{"NotAnInteger", "registryKey = K\nborderStyle = 12a",
                  "proj/project.ini:2: borderStyle: \"12a\" is not an integer"},
        ErrorCase{"EmptyTerm", "registryKey = K\nborderStyle = 1 |",
                  "proj/project.ini:2: borderStyle: \"1 |\" has an empty term"},
        ErrorCase{"UnknownConstant", "registryKey = K\nscaleMode = $SMZOOM",
                  "proj/project.ini:2: scaleMode: unknown constant $SMZOOM"},
        ErrorCase{"BitsOfAnotherField", "registryKey = K\nborderIcons = $BSRESIZABLE | 2",
                  "proj/project.ini:2: borderIcons: \"$BSRESIZABLE | 2\" sets bits outside 0x1111"},
        ErrorCase{"NotAScaleMode", "registryKey = K\nscaleMode = 3",
                  "proj/project.ini:2: scaleMode: \"3\" is not one of the values this key takes"},
        ErrorCase{"EnumerationTooLarge", "registryKey = K\nwindowSize = 5",
                  "proj/project.ini:2: windowSize: \"5\" is larger than 4"},
        ErrorCase{"SixteenBitsOverflow", "registryKey = K\ncustomX = 65536",
                  "proj/project.ini:2: customX: \"65536\" is larger than 65535"},
        ErrorCase{"HugeNumber", "registryKey = K\nbuildValue1 = 99999999999999999999",
                  "proj/project.ini:2: buildValue1: \"99999999999999999999\" is too large"},
        ErrorCase{"NotABoolean", "registryKey = K\nbAutoPlay = maybe",
                  "proj/project.ini:2: bAutoPlay: \"maybe\" is not a boolean (true, false, yes, no, 1, 0)"},
        ErrorCase{"TextTooLong", "registryKey = K\ncaption = " + std::string(260, 'c'),
                  "proj/project.ini:2: caption: text is 260 bytes long; at most 259 fit"},
        ErrorCase{"TextNotUtf8", "registryKey = K\ncaption = Caf\xE9",
                  "proj/project.ini:2: caption: text is not valid UTF-8"},
        ErrorCase{"EntryNotUtf8", "registryKey = K\nmainMovie = \"h\xFF.swf\"",
                  "proj/project.ini:2: mainMovie: text is not valid UTF-8"},
        ErrorCase{"UnclosedQuote", "registryKey = K\ncaption = \"abc",
                  "proj/project.ini:2: caption: the quoted text has no closing quote"},
        ErrorCase{"TextAfterQuote", "registryKey = K\ncaption = \"abc\" d",
                  "proj/project.ini:2: caption: text follows the closing quote"},
        ErrorCase{"UnknownEscape", "registryKey = K\ncaption = \"a\\tb\"",
                  "proj/project.ini:2: caption: unknown escape \\t (use \\\", \\\\ or \\n)"},
        ErrorCase{"HotKeyWithoutKey", "registryKey = K\nhotKey = CTRL+ALT",
                  "proj/project.ini:2: hotKey: \"CTRL+ALT\" names no key besides its modifiers"},
        ErrorCase{"HotKeyTwoKeys", "registryKey = K\nhotKey = CTRL+Q+W",
                  "proj/project.ini:2: hotKey: \"CTRL+Q+W\" names more than one key"},
        ErrorCase{"HotKeyUnknownName", "registryKey = K\nhotKey = CTRL+Hyper",
                  "proj/project.ini:2: hotKey: unknown key \"Hyper\" (use a letter, a digit, F1 to F24, a key name "
                  "such as Home or 0xNN)"},
        ErrorCase{"NoSuchDay", "registryKey = K\nbuildTime = 2023-02-29 00:00:00",
                  "proj/project.ini:2: buildTime: \"2023-02-29 00:00:00\" is not a valid time"},
        ErrorCase{"ShapeTwoWithoutName", "registryKey = K\nwindowShape = 2",
                  "proj/project.ini:2: windowShape: a masked window is given by the mask's name"},
        ErrorCase{"FaceNameTooLong", "registryKey = K\naboutFont1 = " + std::string(32, 'f'),
                  "proj/project.ini:2: aboutFont1: text is 32 bytes long; at most 31 fit"},
        ErrorCase{"BadColour", "registryKey = K\nbackgroundColour = #12345",
                  "proj/project.ini:2: backgroundColour: \"#12345\" is not a colour (#RRGGBB)"},
        ErrorCase{"SlashInRegistryKey", "registryKey = Acme/Hello",
                  "proj/project.ini:1: registryKey: use \"\\\" to separate key levels, not \"/\""},
        ErrorCase{"EscapingRegistryKey", "registryKey = Acme\\..\\Other",
                  "proj/project.ini:1: registryKey: \"Acme\\..\\Other\" has an empty, \".\" or \"..\" part"},
        ErrorCase{"EmptyProfileName", "registryKey = K\nprofileName = ",
                  "proj/project.ini:2: profileName: \"\" has an empty, \".\" or \"..\" part"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace plumet::pack
