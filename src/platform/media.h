// The media devices behind MCI: files opened by alias, played, paused,
// positioned and recorded through GStreamer, answering MCI's commands with
// MCI's numbers. A device's position follows the platform clock, so the
// completion notice of a play comes when the clock reaches its end, in
// virtual time as in real time; the pipeline renders what the device plays.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/loop.h"
#include "platform/mci.h"
#include "platform/windows.h"

namespace plumet::platform {

// The GStreamer elements that render and record: launch descriptions
// ("autoaudiosink", "fakesink"). No audio source: recording fails.
struct MediaOptions {
  std::string audioSink = "autoaudiosink";
  std::string videoSink = "autovideosink";
  std::string audioSource = "autoaudiosrc";
};

struct MediaDevice;

class MediaService {
 public:
  MediaService(WindowSystem& windows, MessageLoop& loop, MediaOptions options);
  ~MediaService();
  MediaService(const MediaService&) = delete;
  MediaService& operator=(const MediaService&) = delete;

  // mciSendCommand: 0 or an error number (mci::kErr*).
  uint32_t sendCommand(uint32_t deviceId, uint32_t message, uint32_t flags, MciParameters& parameters);
  // mciSendString: the answer text goes to `answer`, at most `answerLimit`
  // bytes; notifications go to `callback`.
  uint32_t sendString(std::string_view command, std::string& answer, size_t answerLimit, WindowHandle callback = 0);
  // The device an alias names (case aside); 0 when none is open.
  uint32_t deviceId(std::string_view alias) const;

 private:
  uint32_t open(uint32_t flags, MciParameters& parameters);
  uint32_t close(uint32_t deviceId);
  uint32_t sysInfo(uint32_t flags, MciParameters& parameters) const;
  uint32_t deviceCommand(MediaDevice& device, uint32_t message, uint32_t flags, MciParameters& parameters);
  uint32_t status(MediaDevice& device, uint32_t flags, MciParameters& parameters) const;
  uint32_t capability(const MediaDevice& device, uint32_t flags, MciParameters& parameters) const;
  uint32_t set(MediaDevice& device, uint32_t flags, MciParameters& parameters);
  uint32_t startPlay(MediaDevice& device, uint32_t flags, MciParameters& parameters, bool record);
  // Stops a play or recording where it is now; the device is then in `mode`.
  void halt(MediaDevice& device, uint32_t mode);
  void finish(MediaDevice& device);
  void placeVideo(MediaDevice& device);
  intptr_t driverProcedure(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
  WindowHandle driverWindow();
  void armTimer(MediaDevice& device);

  WindowSystem& windows_;
  MessageLoop& loop_;
  MediaOptions options_;
  WindowHandle driverWindow_ = 0;
  uint32_t nextDeviceId_ = 1;
  std::map<uint32_t, std::unique_ptr<MediaDevice>> devices_;
};

}  // namespace plumet::platform
