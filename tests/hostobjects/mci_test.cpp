/*
 * Tests the script MCI object and its static helpers on the headless desktop. Each test opens a
 * generated wave tone or video through property writes followed by a write to `command`, then
 * checks what the properties read back, which windows appear and when notifications fire. MciTest
 * gives every test a visible main window and a tone whose length reads as 1000. Because `evaluate`
 * keeps one engine per test, later calls use variables declared by earlier ones.
 */
#include "platform/mci.h"

#include <gtest/gtest.h>

#include "hostobjects/host_objects_fixture.h"
#include "support/media_files.h"

namespace plumet::hostobjects {
namespace {

namespace mci = platform::mci;

class MciTest : public HostObjectsTest {
 protected:
  // The main window exists before any script runs, so a video opened later has a parent to put its
  // playback window under.
  MciTest() {
    host.desktop.registerWindowClass({"Main", nullptr});
    host.main = host.desktop.createWindow(
        {.className = "Main", .title = "Main", .style = platform::ws::kOverlappedWindow | platform::ws::kVisible});
    // This tone is what `a.length` reports as 1000 in the default time format, and as 8000 once
    // `timeFormat` is 9.
    test::writeWav(dir / "tone.wav", 1000);
  }
  // A script line that opens the tone in `name`.
  std::string openTone(const std::string& name) {
    // `var` makes the variable global to the engine, so the object it opens stays reachable from
    // later `evaluate` calls.
    return "var " + name + " = new MCI(); " + name + ".fileName = '" + (dir / "tone.wav").string() + "'; " + name +
           ".command = 'open';";
  }

  // This folder holds only the media files and is separate from the host's own `dir`.
  test::TempDir dir;
};

// Aliases are numbered per engine from 0 in opening order, and the first device opened gets ID 1.
// Mode reads 525 after a plain open and 526 while playing.
TEST_F(MciTest, OpeningWithoutAnAliasNumbersTheEnginesAliases) {
  EXPECT_EQ(evaluate(openTone("a") + openTone("b") + "a.alias + ' ' + b.alias + ' ' + a.error + ' ' + a.deviceID"),
            "_Ember_MCI_0 _Ember_MCI_1 false 1");
  EXPECT_EQ(evaluate("a.length + ' ' + a.mode + ' ' + a.canPlay + ' ' + a.canRecord + ' ' + a.canStep"),
            "1000 525 true true false");
  EXPECT_EQ(evaluate("a.from + ' ' + a.to + ' ' + a.tracks + ' ' + a.trackLength"), "-1 -1 1 0");
  // Picking track 1 makes `trackLength` span the whole 1000 of the single track.
  EXPECT_EQ(evaluate("a.track = 1; a.trackLength + ' ' + a.error"), "1000 false");
}

// The seek leaves the device at 600, the `to` value, and resets `from` to -1. Play then starts
// there, so 200 ms later the position reads 800, and it stops at the end, 1000.
TEST_F(MciTest, PlayAfterSeekStartsAtTheSeekPositionAndNotifiesOnTheClock) {
  EXPECT_EQ(evaluate(openTone("a") + "var codes = []; a.onNotify = function (code) { codes[codes.length] = code; "
                                     "seen = this; }; a.from = 100; a.to = 600; a.command = 'seek'; a.from"),
            "-1");
  // Reads with `notify` on would be notified too.
  EXPECT_EQ(evaluate("a.notify = true; a.to = -1; a.command = 'PLAY'; a.notify = false; a.mode"), "526");
  host.desktop.advanceClock(200);
  EXPECT_EQ(evaluate("a.position"), "800");
  EXPECT_TRUE(host.desktop.runUntil([&] { return evaluate("a.mode") == "525"; }));
  // Pumped so a queued notification reaches `onNotify` before `codes` and `seen` are read.
  host.desktop.pumpMessages();
  EXPECT_EQ(evaluate("codes.join(',') + ' ' + (seen == a) + ' ' + a.position"), "1 true 1000");
}

// Commands sent before an open, unknown command words and failed opens all set `error`, leave the
// numeric properties at 0 and keep `errorMsg` readable. `MCI()` without `new` still makes an
// object.
TEST_F(MciTest, OnlyKnownCommandsRunAndFailuresStayReadable) {
  EXPECT_EQ(evaluate("var m = MCI(); m.command = 'play'; m.error + ' ' + m.errorMsg"),
            "true Invalid MCI device ID. Use the ID returned when opening the MCI device.");
  EXPECT_EQ(evaluate("m.command = 'dance'; m.error + ' ' + m.length + ' ' + m.canEject"), "true 0 false");
  EXPECT_EQ(evaluate("m.fileName = '/no/such.wav'; m.command = 'open'; m.deviceID + ' ' + m.errorMsg"),
            "0 " + platform::mciErrorText(mci::kErrFileNotFound));
  EXPECT_EQ(evaluate(openTone("a") + "a.channel = 1; a.error + ' ' + a.channel"), "false 1");
  EXPECT_EQ(evaluate("a.timeFormat = 9; a.length + ' ' + a.timeFormat"), "8000 9");
  EXPECT_EQ(evaluate("a.command = 'eject'; a.error"), "true");
  // Closing resets `deviceID` to 0 without raising an error.
  EXPECT_EQ(evaluate("a.command = 'close'; a.deviceID + ' ' + a.error"), "0 false");
}

// A write of the wrong kind is ignored. Here 5.5 leaves `from` at -1, the string '7' leaves
// `height` at 0 and a number leaves `onNotify` undefined. `width` truncates 20.9 to 20, and
// `notify` accepts any truthy value.
TEST_F(MciTest, PropertiesTakeTheirKindsOfValue) {
  const std::pair<const char*, const char*> cases[] = {
      {"m.alias == null", "true"},
      {"m.alias = 12; m.alias", "12"},
      {"m.notify = 1; m.notify", "true"},
      {"m.notify = 'yes'; m.notify", "true"},
      {"m.wait = true; m.wait = 0; m.wait", "false"},
      {"m.from = 5.5; m.from", "-1"},
      {"m.frames = 3; m.frames", "3"},
      {"m.width = 20.9; m.width", "20"},
      {"m.height = '7'; m.height", "0"},
      {"m.onNotify = 4; m.onNotify", "undefined"},
      {"m.toString()", "[object MCI]"},
      {"m.playerWindow.className", "Plumet_Playback_Window"},
  };
  evaluate("var m = new MCI();");
  for (const auto& [script, expected] : cases) EXPECT_EQ(evaluate(script), expected) << script;
}

TEST_F(MciTest, VideoOpensInThePlaybackWindow) {
  const auto video = dir / "clip.avi";
  // The encoder can fail to write the clip, and the checks below would mean nothing without it.
  ASSERT_TRUE(test::writeVideo(video));
  EXPECT_EQ(evaluate("var v = new MCI(); v.left = 10; v.top = 20; v.fileName = '" + video.string() +
                     "'; v.command = 'open'; v.canStep + ' ' + v.error"),
            "true false");
  const auto windows = host.desktop.childWindows(host.main);
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_TRUE(host.desktop.isVisible(windows[0]));
  EXPECT_EQ(host.desktop.windowText(windows[0]), "Playback");
  EXPECT_EQ(host.desktop.windowRect(windows[0]).size(), (platform::Size{64, 48}));
  // With `width` cleared, 'where' reads the playback rectangle back as 64x48.
  EXPECT_EQ(evaluate("v.width = 0; v.command = 'where'; v.width + 'x' + v.height"), "64x48");
  // Stepping 2 frames and then reading in frame format gives 2, and 'back' returns to 0.
  EXPECT_EQ(evaluate("v.frames = 2; v.command = 'step'; v.timeFormat = 3; v.position"), "2");
  EXPECT_EQ(evaluate("v.command = 'back'; v.position"), "0");
  EXPECT_EQ(evaluate("v.command = 'close'; v.error"), "false");
  EXPECT_FALSE(host.desktop.isVisible(windows[0]));
}

// `sendCmdString` answers the device ID after an open, an empty string for commands with no reply,
// the error text for unknown commands and undefined for a non-string argument. It works the same
// when called on an instance.
TEST_F(MciTest, CommandStringsAnswerTextOrTheErrorText) {
  const std::string open = "MCI.sendCmdString('open \"" + (dir / "tone.wav").string() + "\" alias t')";
  EXPECT_EQ(evaluate(open), "1");
  const std::pair<const char*, std::string> cases[] = {
      {"MCI.sendCmdString('status t length')", "1000"},
      {"new MCI().sendCmdString('status t mode')", "stopped"},
      {"MCI.sendCmdString('frobnicate t')", platform::mciErrorText(mci::kErrUnrecognizedCommand)},
      {"MCI.sendCmdString('close t')", ""},
      {"MCI.sendCmdString(5)", "undefined"},
      {"MCI.getDevices().join(',')", "waveaudio,sequencer,mpegvideo,avivideo,digitalvideo"},
  };
  for (const auto& [script, expected] : cases) EXPECT_EQ(evaluate(script), expected) << script;
}

// One byte per field, lowest first: makeTMSF(1, 2, 3, 4) = 1 + 2·256 + 3·65536 + 4·16777216 =
// 67305985. All 255s give 4294967295, so the result is unsigned. A wrong argument count, a
// fraction or a string answers undefined.
TEST_F(MciTest, PackedTimesKeepOneByteEach) {
  const std::pair<const char*, const char*> cases[] = {
      {"MCI.makeTMSF(1, 2, 3, 4)", "67305985"},
      {"MCI.tmsfSecond(67305985)", "3"},
      {"MCI.tmsfFrame(67305985) + MCI.tmsfTrack(67305985)", "5"},
      {"MCI.makeHMS(1, 2, 3)", "197121"},
      {"MCI.hmsMinute(MCI.makeHMS(1, 2, 3))", "2"},
      {"MCI.msfFrame(MCI.makeMSF(4, 5, 6))", "6"},
      {"MCI.makeHMS(1, 2)", "undefined"},
      {"MCI.makeMSF(1, 2.5, 3)", "undefined"},
      {"MCI.hmsHour('1')", "undefined"},
      {"new MCI().makeTMSF(255, 255, 255, 255)", "4294967295"},
  };
  for (const auto& [script, expected] : cases) EXPECT_EQ(evaluate(script), expected) << script;
}

}  // namespace
}  // namespace plumet::hostobjects
