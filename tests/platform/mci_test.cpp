/*
 * Tests parseMciCommand and mciErrorText. parseMciCommand turns an MCI command string into either
 * an MciCommandString, with its device, message, flag bits, parameter block and expected kind of
 * answer, or a uint32_t error code. mciErrorText gives the text for a code. Valid strings are
 * checked first for their message, flags and answer kind, then for the operands they store, and
 * invalid strings for the error each one yields.
 */
#include "platform/mci.h"

#include <gtest/gtest.h>

namespace plumet::platform {
namespace {

// One valid command and what parsing must give for it; answer defaults to kNone for commands that
// return nothing.
struct Valid {
  const char* text;
  const char* device;
  uint32_t message;
  uint32_t flags;
  MciAnswer answer = MciAnswer::kNone;
};

TEST(MciCommandTest, ValidStringsGiveTheirMessageAndFlags) {
  // Keywords match in any case and blanks or tabs separate words. Quotes keep spaces in a name and
  // are stripped, and "type!element" sets both the type and element flags.
  const Valid cases[] = {
      {"open x.wav alias a", "x.wav", mci::kOpen, mci::kOpenAlias | mci::kOpenElement, MciAnswer::kDeviceId},
      {"open waveaudio", "waveaudio", mci::kOpen, mci::kOpenType, MciAnswer::kDeviceId},
      {"open new type waveaudio alias r", "new", mci::kOpen, mci::kOpenType | mci::kOpenAlias, MciAnswer::kDeviceId},
      {"open waveaudio!x.wav shareable", "waveaudio!x.wav", mci::kOpen,
       mci::kOpenType | mci::kOpenElement | mci::kOpenShareable, MciAnswer::kDeviceId},
      {"PLAY a FROM 0 notify", "a", mci::kPlay, mci::kFrom | mci::kNotify},
      {"play a from 1:2:3 to 500 wait", "a", mci::kPlay, mci::kFrom | mci::kTo | mci::kWait},
      {"  stop\ta  ", "a", mci::kStop, 0},
      {"close all", "all", mci::kClose, 0},
      {"seek a to start", "a", mci::kSeek, mci::kSeekToStart},
      {"seek a to 250", "a", mci::kSeek, mci::kTo},
      {"step a by 3 reverse", "a", mci::kStep, mci::kDgvStepFrames | mci::kDgvStepReverse},
      {"status a length", "a", mci::kStatus, mci::kStatusItem, MciAnswer::kInteger},
      {"status a length track 1", "a", mci::kStatus, mci::kStatusItem | mci::kTrack, MciAnswer::kInteger},
      {"status a position start", "a", mci::kStatus, mci::kStatusItem | mci::kStatusStart, MciAnswer::kInteger},
      {"status a number of tracks", "a", mci::kStatus, mci::kStatusItem, MciAnswer::kInteger},
      {"status a mode", "a", mci::kStatus, mci::kStatusItem, MciAnswer::kMode},
      {"status a time format", "a", mci::kStatus, mci::kStatusItem, MciAnswer::kTimeFormat},
      {"set a time format ms", "a", mci::kSet, mci::kSetTimeFormat},
      {"set a audio left off", "a", mci::kSet, mci::kSetAudio | mci::kSetOff},
      {"set a door open", "a", mci::kSet, mci::kSetDoorOpen},
      {"capability a device type", "a", mci::kGetDevCaps, mci::kGetDevCapsItem, MciAnswer::kDeviceType},
      {"capability a can record", "a", mci::kGetDevCaps, mci::kGetDevCapsItem, MciAnswer::kBoolean},
      {"where a source", "a", mci::kWhere, mci::kDgvWhereSource, MciAnswer::kRect},
      {"put a destination at 1 2 30 40", "a", mci::kPut, mci::kDgvPutDestination | mci::kDgvRect},
      {"window a handle 12", "a", mci::kWindow, mci::kDgvWindowHwnd},
      {"update a hdc 7 at 0 0 10 10", "a", mci::kUpdate, mci::kDgvUpdateHdc | mci::kDgvRect},
      {"save a \"my file.wav\"", "a", mci::kSave, mci::kSaveFile},
      {"sysinfo all quantity", "all", mci::kSysInfo, mci::kSysInfoQuantity, MciAnswer::kInteger},
      {"sysinfo all name 2", "all", mci::kSysInfo, mci::kSysInfoName, MciAnswer::kText},
      {"info a file", "a", mci::kInfo, mci::kInfoFile, MciAnswer::kText},
      {"open \"c:/a b/x.wav\" alias \"my a\"", "c:/a b/x.wav", mci::kOpen, mci::kOpenAlias | mci::kOpenElement,
       MciAnswer::kDeviceId},
  };
  for (const Valid& c : cases) {
    const auto parsed = parseMciCommand(c.text);
    // The streamed message is evaluated only when the assertion fails, so std::get<uint32_t> runs
    // only when the variant holds an error code.
    ASSERT_TRUE(std::holds_alternative<MciCommandString>(parsed)) << c.text << ": " << std::get<uint32_t>(parsed);
    const MciCommandString& command = std::get<MciCommandString>(parsed);
    EXPECT_EQ(command.device, c.device) << c.text;
    EXPECT_EQ(command.message, c.message) << c.text;
    EXPECT_EQ(command.flags, c.flags) << c.text;
    EXPECT_EQ(command.answer, c.answer) << c.text;
  }
}

TEST(MciCommandTest, OperandsReachTheParameterBlock) {
  const auto play = std::get<MciCommandString>(parseMciCommand("play a from 1:2:3 to 500"));
  // Colon parts pack one per byte, lowest first: 1:2:3 gives 1 | 2<<8 | 3<<16 = 0x030201.
  EXPECT_EQ(play.parameters.from, 0x030201u);
  EXPECT_EQ(play.parameters.to, 500u);
  const auto open = std::get<MciCommandString>(parseMciCommand("open waveaudio!x.wav alias \"my a\""));
  // The '!' splits the device name into a type and an element.
  EXPECT_EQ(open.parameters.deviceType, "waveaudio");
  EXPECT_EQ(open.parameters.element, "x.wav");
  EXPECT_EQ(open.parameters.alias, "my a");
  const auto put = std::get<MciCommandString>(parseMciCommand("put a destination at 1 2 30 40"));
  // The four numbers are left, top, width and height, stored as a Rect whose right is 1 + 30 = 31
  // and whose bottom is 2 + 40 = 42.
  EXPECT_EQ(put.parameters.rect, (Rect{1, 2, 31, 42}));
  const auto status = std::get<MciCommandString>(parseMciCommand("status a position start"));
  // "position start" sets the item to kStatusPosition and adds the kStatusStart flag seen in the
  // first test.
  EXPECT_EQ(status.parameters.item, mci::kStatusPosition);
  const auto set = std::get<MciCommandString>(parseMciCommand("set a time format samples"));
  EXPECT_EQ(set.parameters.timeFormat, mci::kFormatSamples);
}

TEST(MciCommandTest, InvalidStringsGiveTheErrorThatExplains) {
  // Integers fail when signed, at 4294967296 (one past the largest uint32_t), when a colon part
  // exceeds 255, with five parts, or with an empty part. A repeated keyword or a second status
  // item counts as a duplicate, an empty quoted device name counts as missing, and a rect with
  // three numbers lacks its fourth.
  const std::pair<const char*, uint32_t> cases[] = {
      {"", mci::kErrMissingCommandString},
      {"   ", mci::kErrMissingCommandString},
      {"dance a", mci::kErrUnrecognizedCommand},
      {"play", mci::kErrMissingDeviceName},
      {"stop \"\"", mci::kErrMissingDeviceName},
      {"play a sideways", mci::kErrUnrecognizedKeyword},
      {"play a from", mci::kErrNoInteger},
      {"play a from x", mci::kErrBadInteger},
      {"play a from -1", mci::kErrBadInteger},
      {"play a from 4294967296", mci::kErrBadInteger},
      {"play a from 1:256", mci::kErrBadInteger},
      {"play a from 1:2:3:4:5", mci::kErrBadInteger},
      {"play a from 1::2", mci::kErrBadInteger},
      {"play a from 1 from 2", mci::kErrDuplicateFlags},
      {"open \"x.wav alias a", mci::kErrNoClosingQuote},
      {"open \"x.wav\"alias a", mci::kErrExtraCharacters},
      {"open x.wav alias", mci::kErrMissingStringArgument},
      {"open new type waveaudio", mci::kErrNewRequiresAlias},
      {"status a", mci::kErrMissingParameter},
      {"status a length mode", mci::kErrDuplicateFlags},
      {"capability a", mci::kErrMissingParameter},
      {"set a time format fortnights", mci::kErrBadTimeFormat},
      {"save a", mci::kErrFilenameRequired},
      {"play all", mci::kErrCannotUseAll},
      {"put a destination at 1 2 3", mci::kErrNoInteger},
      {"stop aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", mci::kErrDeviceLength},
  };
  for (const auto& [text, error] : cases) {
    const auto parsed = parseMciCommand(text);
    ASSERT_TRUE(std::holds_alternative<uint32_t>(parsed)) << text;
    EXPECT_EQ(std::get<uint32_t>(parsed), error) << text;
    // Every error a parse yields here must also have a text.
    EXPECT_FALSE(mciErrorText(error).empty()) << text;
  }
}

TEST(MciCommandTest, ErrorTextsAreMciTexts) {
  EXPECT_EQ(mciErrorText(mci::kErrUnrecognizedCommand), "The driver cannot recognize the specified command.");
  // Code 0 has a success text, while a code with no entry gives an empty string.
  EXPECT_EQ(mciErrorText(0), "The specified command was carried out.");
  EXPECT_EQ(mciErrorText(12345), "");
}

}  // namespace
}  // namespace plumet::platform
