/*
 * Drives the media devices of a HeadlessPlatform through command strings, on a clock the tests
 * advance by hand, covering playback, notices, time formats, video, device naming and recording.
 * The fixture registers a window class whose procedure collects the wParam of each kMmNotify
 * message, creates a window of that class to receive notices, and writes a 1000 ms wave file. send
 * hands that window to sendString as the callback and returns the answer or "error N". Tests pump
 * messages, through runUntilNotices or pumpMessages, before they read the notices.
 */
#include "platform/media.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/headless/headless_platform.h"
#include "support/media_files.h"
#include "support/scoped.h"

namespace plumet::platform {
namespace {

class MediaTest : public ::testing::Test {
 protected:
  MediaTest() : MediaTest(HeadlessOptions{.quiet = true}) {}
  explicit MediaTest(HeadlessOptions options) : desktop(std::move(options)) {
    // The lambda captures this so that notices land in the fixture; every message still reaches
    // the default procedure.
    desktop.registerWindowClass({"Notified", [this](WindowHandle w, uint32_t m, uintptr_t wParam, intptr_t lParam) {
                                   if (m == mci::kMmNotify) notices.push_back(static_cast<uint32_t>(wParam));
                                   return desktop.defaultWindowProcedure(w, m, wParam, lParam);
                                 }});
    callback = desktop.createWindow({.className = "Notified", .title = "", .style = ws::kPopup});
    test::writeWav(dir / "tone.wav", 1000);
  }

  // The command's answer, or "error N".
  std::string send(const std::string& command) {
    std::string answer;
    const uint32_t error = desktop.media().sendString(command, answer, 4096, callback);
    // A non-zero return is the error code, and the answer text is then dropped.
    return error ? "error " + std::to_string(error) : answer;
  }
  // A successful open answers with the device id, "1" for the first device opened here.
  std::string openTone() { return send("open \"" + (dir / "tone.wav").string() + "\" alias a"); }
  bool runUntilNotices(size_t count) {
    return desktop.runUntil([&] { return notices.size() >= count; });
  }

  test::TempDir dir;
  HeadlessPlatform desktop;
  WindowHandle callback = 0;
  std::vector<uint32_t> notices;
};

TEST_F(MediaTest, PlayEndsWhenTheClockReachesItsEnd) {
  EXPECT_EQ(openTone(), "1");
  EXPECT_EQ(send("status a length"), "1000");
  EXPECT_EQ(send("capability a device type"), "waveaudio");
  EXPECT_EQ(send("capability a has video"), "false");
  const uint32_t started = desktop.tickCount();
  EXPECT_EQ(send("play a from 200 to 900 notify"), "");
  EXPECT_EQ(send("status a mode"), "playing");
  desktop.advanceClock(300);
  // Playback began at 200, so 300 ms on the clock puts the position at 500.
  EXPECT_EQ(send("status a position"), "500");
  ASSERT_TRUE(runUntilNotices(1));
  EXPECT_EQ(notices, std::vector<uint32_t>{mci::kNotifySuccessful});
  // runUntil moves the clock on to the end point, 900 - 200 = 700 ms after the start.
  EXPECT_EQ(desktop.tickCount() - started, 700u);
  EXPECT_EQ(send("status a mode"), "stopped");
  EXPECT_EQ(send("status a position"), "900");
  EXPECT_EQ(send("close a"), "");
  EXPECT_EQ(send("status a mode"), "error " + std::to_string(mci::kErrInvalidDeviceName));
}

TEST_F(MediaTest, ANewCommandTakesOverThePendingNotice) {
  ASSERT_EQ(openTone(), "1");
  send("play a notify");
  send("play a from 0 notify");  // superseded
  desktop.advanceClock(100);
  send("pause a");  // the notice waits for the resume
  EXPECT_EQ(send("status a mode"), "paused");
  desktop.advanceClock(5000);
  // Only playing time counts: 100 ms before the pause and none of the 5000 ms while paused.
  EXPECT_EQ(send("status a position"), "100");
  send("resume a");
  desktop.advanceClock(100);
  send("stop a");  // aborted
  // Another 100 ms after the resume gives 200 when stop ends the pending notice.
  EXPECT_EQ(send("status a position"), "200");
  send("seek a to start notify");
  send("play a wait notify");
  desktop.pumpMessages();
  // The notices arrive in command order: the superseded first play, the second play ended by stop,
  // the seek, then the play with wait.
  EXPECT_EQ(notices, (std::vector<uint32_t>{mci::kNotifySuperseded, mci::kNotifyAborted, mci::kNotifySuccessful,
                                            mci::kNotifySuccessful}));
  EXPECT_EQ(send("status a position"), "1000");
}

TEST_F(MediaTest, TimeFormatsFollowTheMedia) {
  ASSERT_EQ(openTone(), "1");
  // The 1000 ms tone is 8000 samples or 16000 bytes, so seeking to byte 8000 lands at 500 ms. The
  // errors cover frames on audio, a start past the length, a start after the end, a second track,
  // and commands this audio device does not accept.
  const std::pair<const char*, const char*> cases[] = {
      {"set a time format samples", ""},
      {"status a length", "8000"},
      {"status a time format", "samples"},
      {"set a time format bytes", ""},
      {"status a length", "16000"},
      {"seek a to 8000", ""},
      {"set a time format ms", ""},
      {"status a position", "500"},
      {"set a time format frames", "error 293"},
      {"play a from 1001", "error 282"},
      {"play a from 600 to 500", "error 282"},
      {"step a by 1", "error 274"},
      {"where a source", "error 274"},
      {"set a door open", "error 274"},
      {"status a length track 2", "error 282"},
      {"status a length track 1", "1000"},
  };
  for (const auto& [command, answer] : cases) EXPECT_EQ(send(command), answer) << command;
}

TEST_F(MediaTest, VideoHasASourceSizeAndSteps) {
  const auto video = dir / "clip.avi";
  ASSERT_TRUE(test::writeVideo(video));
  ASSERT_EQ(send("open \"" + video.string() + "\" alias v"), "1");
  // The 64 x 48 source is 10 frames long. A destination is given as left, top, width and height
  // and is read back in that form. Step moves 3 frames forward, then one back when no count is
  // given.
  const std::pair<const char*, const char*> cases[] = {
      {"capability v has video", "true"},
      {"capability v device type", "digitalvideo"},
      {"where v source", "0 0 64 48"},
      {"put v destination at 5 6 32 24", ""},
      {"where v destination", "5 6 32 24"},
      {"set v time format frames", ""},
      {"status v length", "10"},
      {"step v by 3", ""},
      {"status v position", "3"},
      {"step v reverse", ""},
      {"status v position", "2"},
      {"window v handle 7", ""},
      {"update v hdc 1", ""},
  };
  for (const auto& [command, answer] : cases) EXPECT_EQ(send(command), answer) << command;
}

TEST_F(MediaTest, OpeningNamesTheDeviceOnce) {
  // Aliases clash regardless of case, so "W" is refused once "w" is open. "quantity open" counts
  // the open devices and drops to 0 after close all.
  const std::pair<std::string, std::string> cases[] = {
      {"open \"" + (dir / "missing.wav").string() + "\" alias m", "error 275"},
      {"open \"" + (dir / "tone.xyz").string() + "\"", "error 281"},
      {"open cdplayer", "error 263"},
      {"open waveaudio alias w", "1"},
      {"open waveaudio alias W", "error 289"},
      {"play nobody", "error 263"},
      {"sysinfo all quantity", "5"},
      {"sysinfo all name 1", "waveaudio"},
      {"sysinfo all name 9", "error 282"},
      {"sysinfo all quantity open", "1"},
      {"record w", "error 328"},  // the headless desktop has nothing to record from
      {"save w x.wav", "error 286"},
      {"close all", ""},
      {"sysinfo all quantity open", "0"},
  };
  for (const auto& [command, answer] : cases) EXPECT_EQ(send(command), answer) << command;
  // A file that begins with RIFF but holds no wave data gets its own open error.
  std::ofstream(dir / "bad.wav") << "RIFF but not a wave";
  EXPECT_EQ(send("open \"" + (dir / "bad.wav").string() + "\" alias b"), "error 296");
}

class RecordingTest : public MediaTest {
 protected:
  // The sinks discard output, and the audio source emits one buffer of 11025 samples at 44100 Hz,
  // a quarter second.
  RecordingTest()
      : MediaTest(HeadlessOptions{
            .quiet = true,
            .media = {.audioSink = "fakesink",
                      .videoSink = "fakesink",
                      .audioSource = "audiotestsrc num-buffers=1 samplesperbuffer=11025 ! audio/x-raw,rate=44100"}}) {}
};

TEST_F(RecordingTest, RecordingWritesAWaveFile) {
  ASSERT_EQ(send("open new type waveaudio alias r"), "1");
  EXPECT_EQ(send("record r notify"), "");
  EXPECT_EQ(send("status r mode"), "recording");
  desktop.advanceClock(1000);
  EXPECT_EQ(send("stop r"), "");
  desktop.pumpMessages();
  EXPECT_EQ(notices, std::vector<uint32_t>{mci::kNotifySuccessful});
  // The source's one buffer of a quarter second.
  EXPECT_EQ(send("status r length"), "250");
  const auto saved = dir / "recorded.wav";
  EXPECT_EQ(send("save r \"" + saved.string() + "\""), "");
  std::ifstream in(saved, std::ios::binary);
  std::string header(12, '\0');
  in.read(header.data(), 12);
  // A wave file begins with RIFF, then a four-byte size, then WAVE.
  EXPECT_EQ(header.substr(0, 4), "RIFF");
  EXPECT_EQ(header.substr(8, 4), "WAVE");
  EXPECT_GT(std::filesystem::file_size(saved), 44u + 2700u * 2);
  EXPECT_EQ(send("record r"), "error 274");  // the device now holds the recording
}

}  // namespace
}  // namespace plumet::platform
