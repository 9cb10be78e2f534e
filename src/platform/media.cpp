/*
 * Runs MCI devices on GStreamer: each open device is a MediaDevice, kept by ID in devices_, that
 * holds a paused playbin for its file and, while a wave device records, a separate recorder
 * pipeline. A command string goes through sendString, parseMciCommand, sendCommand and
 * deviceCommand, and each command moves the device's mode and position. Position is not read from
 * the pipeline: it is computed from the message loop's tick count, as the position at the last
 * mode change plus the ticks since, capped at endMs. A timer on a hidden driver window ends plays
 * and recordings, and finish posts kMmNotify to the window that waits. Video sinks get their
 * window from a bus handler on GStreamer's streaming thread, through the device's atomic surface
 * and overlay fields.
 */
#include "platform/media.h"

#include <gst/gst.h>
#include <gst/video/videooverlay.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <limits>
#include <span>
#include <system_error>
#include <utility>
#include <vector>

#include "base/text.h"

namespace plumet::platform {

namespace {

// Window class of the hidden driver window; driverWindow registers it again each time it creates
// that window.
constexpr char kDriverClass[] = "Plumet_MCI_Driver";
// How long a pipeline may take to load a file or to finish a recording.
constexpr GstClockTime kSettleTimeout = 10 * GST_SECOND;
// Sentinel end meaning "runs until stopped", used by a recording given no `to`; armTimer sets no
// timer for it, toUnits and toMs saturate to it, and readStreams caps a file's length one below it
// so a length never equals it.
constexpr uint32_t kNoEnd = std::numeric_limits<uint32_t>::max();
// Recordings are written as 11.025 kHz 16-bit mono, MCI's default wave format.
constexpr char kRecordFormat[] = "audioconvert ! audioresample ! audio/x-raw,format=S16LE,rate=11025,channels=1";

// The kind decides what a device supports: recording and byte or sample formats only for wave,
// frames, step, window, where and put only for video.
enum class Kind { kWave, kSequencer, kVideo };

struct DeviceType {
  std::string_view name;
  Kind kind;
  uint32_t mciType;
};

// The names open accepts as a device type, and the list sysinfo counts and names when it is not
// asked about open devices; mciType is what the device-type capability answers.
constexpr DeviceType kDeviceTypes[] = {
    {"waveaudio", Kind::kWave, mci::kDevTypeWaveformAudio},    {"sequencer", Kind::kSequencer, mci::kDevTypeSequencer},
    {"mpegvideo", Kind::kVideo, mci::kDevTypeDigitalVideo},    {"avivideo", Kind::kVideo, mci::kDevTypeDigitalVideo},
    {"digitalvideo", Kind::kVideo, mci::kDevTypeDigitalVideo},
};

struct Extension {
  std::string_view extension;
  std::string_view type;
};

// Chooses a device type when open gets a file but no type. Matching ignores case, so "Song.MP3"
// gives ".MP3", then "mpegvideo", then Kind::kVideo.
constexpr Extension kExtensions[] = {
    {".wav", "waveaudio"},  {".mid", "sequencer"}, {".midi", "sequencer"}, {".rmi", "sequencer"},
    {".avi", "avivideo"},   {".mpg", "mpegvideo"}, {".mpeg", "mpegvideo"}, {".mp3", "mpegvideo"},
    {".mp4", "mpegvideo"},  {".m4a", "mpegvideo"}, {".ogg", "mpegvideo"},  {".ogv", "mpegvideo"},
    {".webm", "mpegvideo"}, {".mkv", "mpegvideo"}, {".mov", "mpegvideo"},  {".flac", "mpegvideo"},
    {".wma", "mpegvideo"},  {".wmv", "mpegvideo"}, {".asf", "mpegvideo"},
};

// Linear search that ignores case; null for an unknown name, which open answers with
// kErrInvalidDeviceName.
const DeviceType* findType(std::string_view name) {
  for (const DeviceType& type : kDeviceTypes) {
    if (text::equalsIgnoringCase(type.name, name)) return &type;
  }
  return nullptr;
}

// extension() keeps the dot and takes only the last suffix: "a.tar.ogv" gives ".ogv", and a name
// with no dot gives an empty string that matches no entry, so null.
const DeviceType* typeOfFile(const std::string& element) {
  const std::string extension = std::filesystem::path(element).extension().string();
  for (const Extension& known : kExtensions) {
    if (text::equalsIgnoringCase(known.extension, extension)) return findType(known.type);
  }
  return nullptr;
}

bool gstreamerReady() {
  // A function-local static: gst_init_check runs once, on the first call, and every later call
  // reuses its result, including a failure.
  static const bool ready = gst_init_check(nullptr, nullptr, nullptr);
  return ready;
}

struct PipelineRelease {
  // Dropping to the NULL state before the unref makes the pipeline stop and let go of its devices
  // and files; playbins and recorders are both released this way.
  void operator()(GstElement* pipeline) const {
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
  }
};
using Pipeline = std::unique_ptr<GstElement, PipelineRelease>;

// A launch description from the options as one element; null when it names
// nothing GStreamer has.
GstElement* makeBin(const std::string& description) {
  GError* error = nullptr;
  // TRUE adds ghost pads for unlinked pads, so the bin can be given to playbin as a sink; the
  // parse error text is thrown away.
  GstElement* bin = gst_parse_bin_from_description(description.c_str(), TRUE, &error);
  g_clear_error(&error);
  return bin;
}

// Waits for the state a change asked for; false when it failed.
bool settled(GstElement* pipeline, GstStateChangeReturn change) {
  // Only an asynchronous change must be waited on, for at most kSettleTimeout; a wait that times
  // out still reports ASYNC and so counts as failure.
  if (change == GST_STATE_CHANGE_ASYNC) change = gst_element_get_state(pipeline, nullptr, nullptr, kSettleTimeout);
  // NO_PREROLL counts as success because live sources reach PAUSED without prerolling.
  return change == GST_STATE_CHANGE_SUCCESS || change == GST_STATE_CHANGE_NO_PREROLL;
}

// The first stream's caps of one kind ("audio" or "video"); null when none.
GstCaps* streamCaps(GstElement* playbin, const char* kind) {
  GstPad* pad = nullptr;
  // playbin's action signals take a stream index, 0 being the first; "video" builds
  // "get-video-pad". The returned pad is a reference to release.
  g_signal_emit_by_name(playbin, (std::string("get-") + kind + "-pad").c_str(), 0, &pad);
  if (!pad) return nullptr;
  // Null when the stream has no negotiated caps yet; the caller owns the caps returned.
  GstCaps* caps = gst_pad_get_current_caps(pad);
  gst_object_unref(pad);
  return caps;
}

// Sample width from a raw audio format name: "U8" and "S8" have '8' second and give 1, "S24LE"
// gives 3, "F32LE" 4, "F64LE" 8, "S16LE" and a missing name 2. "24" is tested before "32", so
// "S24_32LE" gives 3.
int bytesPerSample(const char* format) {
  if (!format) return 2;
  const std::string_view name(format);
  if (name.size() >= 2 && name.substr(1, 1) == "8") return 1;
  if (name.find("24") != std::string_view::npos) return 3;
  if (name.find("32") != std::string_view::npos) return 4;
  if (name.find("64") != std::string_view::npos) return 8;
  return 2;
}

struct Named {
  uint32_t value;
  std::string_view name;
};

// Words that answerText writes for modes, time formats and device types.
constexpr Named kModeNames[] = {
    {mci::kModeNotReady, "not ready"}, {mci::kModeStop, "stopped"}, {mci::kModePlay, "playing"},
    {mci::kModeRecord, "recording"},   {mci::kModeSeek, "seeking"}, {mci::kModePause, "paused"},
    {mci::kModeOpen, "open"},
};
constexpr Named kFormatNames[] = {
    {mci::kFormatMilliseconds, "milliseconds"},
    {mci::kFormatFrames, "frames"},
    {mci::kFormatBytes, "bytes"},
    {mci::kFormatSamples, "samples"},
};
constexpr Named kDeviceTypeNames[] = {
    {mci::kDevTypeDigitalVideo, "digitalvideo"},
    {mci::kDevTypeWaveformAudio, "waveaudio"},
    {mci::kDevTypeSequencer, "sequencer"},
};

// Unknown values fall back to decimal: mode 526 gives "playing", 999 gives "999".
std::string nameOf(std::span<const Named> names, uint32_t value) {
  for (const Named& named : names) {
    if (named.value == value) return std::string(named.name);
  }
  return std::to_string(value);
}

// A command string's result as mciSendString writes it.
std::string answerText(const MciCommandString& command) {
  // Chooses the text by the answer kind the parser set; the numbers it reads were filled in by the
  // command that ran.
  const MciParameters& p = command.parameters;
  switch (command.answer) {
    case MciAnswer::kNone:
      return {};
    case MciAnswer::kInteger:
      return std::to_string(p.returned);
    case MciAnswer::kDeviceId:
      return std::to_string(p.deviceId);
    case MciAnswer::kBoolean:
      return p.returned ? "true" : "false";
    case MciAnswer::kMode:
      return nameOf(kModeNames, p.returned);
    case MciAnswer::kTimeFormat:
      return nameOf(kFormatNames, p.returned);
    case MciAnswer::kDeviceType:
      return nameOf(kDeviceTypeNames, p.returned);
    case MciAnswer::kText:
      return p.text;
    case MciAnswer::kRect:
      // A rectangle is written as left, top, width and height: left 10, top 20, 320 wide, 240 high
      // gives "10 20 320 240".
      return std::to_string(p.rect.left) + " " + std::to_string(p.rect.top) + " " + std::to_string(p.rect.width()) +
             " " + std::to_string(p.rect.height());
  }
  return {};
}

// Start 0xFFFFFF00 and now 0x100 give 0x200, which is 512 ms, because the subtraction is modulo
// 2^32.
uint32_t elapsedSince(uint32_t start, uint32_t now) {
  // Unsigned: the millisecond clock wraps after 49 days.
  return now - start;
}

}  // namespace

// One open device: its type, file, pipelines, the clock that models its position, the window
// awaiting its notification, and where its video goes.
struct MediaDevice {
  uint32_t id = 0;
  std::string alias;
  const DeviceType* type = nullptr;
  std::string element;
  Pipeline pipeline;
  // Not an owned reference: playbin holds the filter once it is set as its audio-filter, and
  // loadMedia clears this when the load fails.
  GstElement* panorama = nullptr;  // the pipeline's audio filter, when there is one
  // Stays 0 while no file is loaded or its duration is unknown, so plays and seeks on such a
  // device accept only position 0.
  uint32_t lengthMs = 0;
  bool hasAudio = false, hasVideo = false;
  Size source;
  // Defaults that hold until readStreams finds the stream's real values; unitsPerSecond converts
  // with them.
  double frameRate = 25;
  int sampleRate = 11025, channels = 1, sampleBytes = 2;
  uint32_t mode = mci::kModeStop;
  uint32_t positionMs = 0;  // when the mode last changed
  // Tick count at which the current play, recording or resume began; position() measures elapsed
  // time from it.
  uint32_t startTick = 0;
  uint32_t endMs = 0;  // where a play or recording stops
  uint32_t timeFormat = mci::kFormatMilliseconds;
  WindowHandle notifyWindow = 0;  // a notification is pending for it
  WindowHandle display = 0;
  // Set by put; placeVideo uses it only while a display window is set.
  std::optional<Rect> destination;
  // The native window the video sink draws into, and the sink, once it
  // asked for one; its streaming thread asks.
  std::atomic<uintptr_t> surface{0};
  // An owned reference to the sink, swapped atomically because answerBus writes it from the
  // streaming thread while commands read it on the loop's thread.
  std::atomic<GstVideoOverlay*> overlay{nullptr};
  bool shownAlone = false;  // played without a display: in the sink's own window
  // Per-side state from set audio; applyChannels turns the pair into mute and panorama.
  bool leftOn = true, rightOn = true;
  // Exists only while a recording runs; finish ends it and resets it.
  Pipeline recorder;
  std::filesystem::path recording;  // what was recorded, in a file of ours

  ~MediaDevice() {
    // Both pipelines are stopped before the overlay is released, so no streaming thread is left to
    // swap it; the temporary recording file is then removed, ignoring errors.
    recorder.reset();
    pipeline.reset();
    if (GstVideoOverlay* sink = overlay.exchange(nullptr)) gst_object_unref(sink);
    if (!recording.empty()) {
      std::error_code ignored;
      std::filesystem::remove(recording, ignored);
    }
  }

  // Only play and record move the clock; pause, stop and seek freeze positionMs.
  bool running() const { return mode == mci::kModePlay || mode == mci::kModeRecord; }

  // positionMs 2000, startTick 10000, now 11500 and endMs 3000 give 3500, capped to 3000. The sum
  // is 64-bit so it cannot wrap when endMs is kNoEnd.
  uint32_t position(uint32_t now) const {
    if (!running()) return positionMs;
    const uint64_t at = uint64_t{positionMs} + elapsedSince(startTick, now);
    return static_cast<uint32_t>(std::min<uint64_t>(at, endMs));
  }

  // Milliseconds to and from the device's time format.
  uint64_t unitsPerSecond() const {
    // Frames truncate the rate, so 29.97 fps counts as 29; bytes multiply out the format, so 44100
    // Hz stereo 16-bit gives 176400 per second.
    switch (timeFormat) {
      case mci::kFormatFrames:
        return static_cast<uint64_t>(frameRate);
      case mci::kFormatSamples:
        return static_cast<uint64_t>(sampleRate);
      case mci::kFormatBytes:
        return static_cast<uint64_t>(sampleRate) * channels * sampleBytes;
      default:
        return 1000;
    }
  }
  uint32_t toUnits(uint32_t ms) const {
    // 1500 ms at 176400 bytes per second gives 264600; results too large for 32 bits saturate at
    // kNoEnd.
    return static_cast<uint32_t>(std::min<uint64_t>(uint64_t{ms} * unitsPerSecond() / 1000, kNoEnd));
  }
  uint32_t toMs(uint32_t units) const {
    // The floor of 1 avoids dividing by zero when the frame rate truncates to 0; 264600 bytes at
    // 176400 per second gives 1500 ms.
    const uint64_t perSecond = std::max<uint64_t>(unitsPerSecond(), 1);
    return static_cast<uint32_t>(std::min<uint64_t>(uint64_t{units} * 1000 / perSecond, kNoEnd));
  }

  bool acceptsFormat(uint32_t format) const {
    // Milliseconds suit every device; wave adds bytes and samples, video adds frames, and a
    // sequencer accepts milliseconds only.
    if (format == mci::kFormatMilliseconds) return true;
    if (type->kind == Kind::kWave) return format == mci::kFormatBytes || format == mci::kFormatSamples;
    return type->kind == Kind::kVideo && format == mci::kFormatFrames;
  }

  // The pipeline follows the device: at `ms`, running or not.
  void render(uint32_t ms, bool run) {
    // A device with no loaded file has no pipeline, so only its modelled clock moves.
    if (!pipeline) return;
    // The flushing seek drops queued data, and ACCURATE lands on `ms` itself rather than a nearby
    // keyframe; the state change follows the seek.
    gst_element_seek_simple(pipeline.get(), GST_FORMAT_TIME,
                            static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                            static_cast<gint64>(ms) * GST_MSECOND);
    gst_element_set_state(pipeline.get(), run ? GST_STATE_PLAYING : GST_STATE_PAUSED);
  }

  void applyChannels() {
    if (!pipeline) return;
    // Both sides off mutes; only left on pans fully left (-1), only right on pans fully right
    // (+1), both on centres (0). Without the panorama filter, only muting applies.
    g_object_set(pipeline.get(), "mute", !leftOn && !rightOn, nullptr);
    if (panorama) g_object_set(panorama, "panorama", leftOn == rightOn ? 0.0f : leftOn ? -1.0f : 1.0f, nullptr);
  }
};

namespace {

// Needs a prerolled playbin. Values the caps lack keep their earlier ones; the duration in
// nanoseconds becomes milliseconds capped below kNoEnd.
void readStreams(MediaDevice& device, GstElement* playbin) {
  gint64 duration = 0;
  if (gst_element_query_duration(playbin, GST_FORMAT_TIME, &duration) && duration > 0) {
    device.lengthMs = static_cast<uint32_t>(std::min<gint64>(duration / GST_MSECOND, kNoEnd - 1));
  }
  gint audioStreams = 0, videoStreams = 0;
  g_object_get(playbin, "n-audio", &audioStreams, "n-video", &videoStreams, nullptr);
  device.hasAudio = audioStreams > 0;
  device.hasVideo = videoStreams > 0;
  if (GstCaps* caps = streamCaps(playbin, "audio")) {
    const GstStructure* format = gst_caps_get_structure(caps, 0);
    gst_structure_get_int(format, "rate", &device.sampleRate);
    gst_structure_get_int(format, "channels", &device.channels);
    device.sampleBytes = bytesPerSample(gst_structure_get_string(format, "format"));
    gst_caps_unref(caps);
  }
  if (GstCaps* caps = streamCaps(playbin, "video")) {
    const GstStructure* format = gst_caps_get_structure(caps, 0);
    gst_structure_get_int(format, "width", &device.source.width);
    gst_structure_get_int(format, "height", &device.source.height);
    int numerator = 0, denominator = 0;
    // Only a positive fraction replaces the rate: 30000/1001 gives about 29.97.
    if (gst_structure_get_fraction(format, "framerate", &numerator, &denominator) && numerator > 0 && denominator > 0) {
      device.frameRate = static_cast<double>(numerator) / denominator;
    }
    gst_caps_unref(caps);
  }
}

// A video sink asks for its window from its streaming thread as it first
// sees the pictures' format; the device's surface is the answer. The player
// asks again in the sink's place, and passes what it is told on. Nothing
// else the pipeline says is asked for: dropped, it cannot pile up.
GstBusSyncReply answerBus(GstBus*, GstMessage* message, gpointer data) {
  // Runs synchronously on the streaming thread; the sink is referenced before it is stored, and
  // any earlier sink's reference is released.
  if (gst_is_video_overlay_prepare_window_handle_message(message)) {
    auto& device = *static_cast<MediaDevice*>(data);
    auto* sink = GST_VIDEO_OVERLAY(gst_object_ref(GST_MESSAGE_SRC(message)));
    if (GstVideoOverlay* earlier = device.overlay.exchange(sink)) gst_object_unref(earlier);
    // When placeVideo has already chosen a surface, the sink gets it right away; otherwise
    // placeVideo hands it over once it runs, since the sink is now stored.
    if (const uintptr_t surface = device.surface.load()) gst_video_overlay_set_window_handle(sink, surface);
  }
  // Every message is dropped, the window request included, once answered.
  return GST_BUS_DROP;
}

// Loads the device's file into a paused player with the options' sinks.
uint32_t loadMedia(MediaDevice& device, const MediaOptions& options) {
  // Checks come before any pipeline is built: the driver, then a regular file, then playbin and
  // its URI.
  if (!gstreamerReady()) return mci::kErrCannotLoadDriver;
  std::error_code error;
  // A file URI needs an absolute path; the relative name is resolved against the current
  // directory.
  const std::filesystem::path file = std::filesystem::absolute(device.element, error);
  if (error || !std::filesystem::is_regular_file(file, error)) return mci::kErrFileNotFound;
  Pipeline playbin(gst_element_factory_make("playbin", nullptr));
  if (!playbin) return mci::kErrCannotLoadDriver;
  gchar* uri = gst_filename_to_uri(file.c_str(), nullptr);
  if (!uri) return mci::kErrFileNotFound;
  g_object_set(playbin.get(), "uri", uri, nullptr);
  g_free(uri);
  GstBus* bus = gst_element_get_bus(playbin.get());
  // The handler keeps a raw pointer to the device; the device is heap-held by unique_ptr and
  // resets its pipeline in its destructor, so the pointer outlives every call. It is set before
  // any state change so the first window request is caught.
  gst_bus_set_sync_handler(bus, answerBus, &device, nullptr);
  gst_object_unref(bus);
  // A sink description that parses to nothing leaves playbin's own choice of sink.
  if (GstElement* sink = makeBin(options.audioSink)) g_object_set(playbin.get(), "audio-sink", sink, nullptr);
  if (GstElement* sink = makeBin(options.videoSink)) g_object_set(playbin.get(), "video-sink", sink, nullptr);
  if (GstElement* panorama = gst_element_factory_make("audiopanorama", nullptr)) {
    // The simple method silences one side instead of mixing it over.
    g_object_set(panorama, "method", 1, nullptr);
    g_object_set(playbin.get(), "audio-filter", panorama, nullptr);
    device.panorama = panorama;
  }
  // On failure, playbin's deleter frees the pipeline and the filter with it, which is why panorama
  // is cleared.
  if (!settled(playbin.get(), gst_element_set_state(playbin.get(), GST_STATE_PAUSED))) {
    device.panorama = nullptr;
    return mci::kErrInvalidFile;
  }
  // Streams are read before the pipeline moves into the device; applyChannels then carries over
  // any set audio choices made earlier.
  readStreams(device, playbin.get());
  device.pipeline = std::move(playbin);
  device.applyChannels();
  return 0;
}

// A new file for a recording, in the temporary folder; empty when none
// can be made.
std::filesystem::path recordingFile() {
  std::error_code error;
  // mkstemps replaces the six X's, keeps the 4-character ".wav" suffix, and creates the file
  // exclusively; the descriptor is closed since filesink opens the file by path.
  std::string pattern = (std::filesystem::temp_directory_path(error) / "plumet-mci-XXXXXX.wav").string();
  if (error) return {};
  const int descriptor = mkstemps(pattern.data(), 4);
  if (descriptor < 0) return {};
  ::close(descriptor);
  return pattern;
}

// Sends the end of stream through a recording and waits until the file is
// written; false when the pipeline failed.
bool endRecording(GstElement* recorder) {
  // The end of stream lets wavenc finish and write its header sizes before the file closes; the
  // wait ends at EOS, an error or kSettleTimeout, and only EOS counts as written.
  gst_element_send_event(recorder, gst_event_new_eos());
  GstBus* bus = gst_element_get_bus(recorder);
  GstMessage* message =
      gst_bus_timed_pop_filtered(bus, kSettleTimeout, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  const bool ended = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
  if (message) gst_message_unref(message);
  gst_object_unref(bus);
  // The recorder is left in NULL but not freed; the caller resets it.
  gst_element_set_state(recorder, GST_STATE_NULL);
  return ended;
}

}  // namespace

MediaService::MediaService(WindowSystem& windows, MessageLoop& loop, MediaOptions options)
    : windows_(windows), loop_(loop), options_(std::move(options)) {}

// Devices go first, so their pipelines stop while the window system is still there; closing this
// way posts no notifications.
MediaService::~MediaService() {
  devices_.clear();
  if (driverWindow_) windows_.destroyWindow(driverWindow_);
}

// Matching ignores case; 0 means no such alias, and open relies on it to refuse duplicates.
uint32_t MediaService::deviceId(std::string_view alias) const {
  for (const auto& [id, device] : devices_) {
    if (text::equalsIgnoringCase(device->alias, alias)) return id;
  }
  return 0;
}

// Plays and recordings end on a timer of a hidden window of the service's
// own, as MCI's drivers notify from theirs.
WindowHandle MediaService::driverWindow() {
  // Created on first need and again if the window was destroyed; each creation registers the class
  // anew.
  if (driverWindow_ && windows_.isWindow(driverWindow_)) return driverWindow_;
  windows_.registerWindowClass({kDriverClass, [this](WindowHandle window, uint32_t message, uintptr_t w, intptr_t l) {
                                  return driverProcedure(window, message, w, l);
                                }});
  driverWindow_ = windows_.createWindow({.className = kDriverClass, .title = "MCI", .style = ws::kPopup});
  return driverWindow_;
}

intptr_t MediaService::driverProcedure(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // Timer IDs are device IDs. Each timer is killed when it fires, so it acts once; a device closed
  // or stopped since then is ignored.
  if (message != wm::kTimer) return windows_.defaultWindowProcedure(window, message, wParam, lParam);
  windows_.killTimer(window, wParam);
  const auto found = devices_.find(static_cast<uint32_t>(wParam));
  if (found == devices_.end() || !found->second->running()) return 0;
  MediaDevice& device = *found->second;
  // A timer that fires before the modelled end is armed again for the rest instead of finishing
  // early.
  if (device.position(loop_.tickCount()) >= device.endMs) {
    finish(device);
  } else {
    armTimer(device);
  }
  return 0;
}

void MediaService::armTimer(MediaDevice& device) {
  // A recording with no end gets no timer and runs until stop or close.
  if (device.endMs == kNoEnd) return;
  // position() never passes endMs, so this cannot wrap: endMs 5000 at position 3200 leaves 1800
  // ms. A zero remainder is raised to 1.
  const uint32_t left = device.endMs - device.position(loop_.tickCount());
  windows_.setTimer(driverWindow(), device.id, std::max<uint32_t>(left, 1));
}

namespace {

void post(WindowSystem& windows, MediaDevice& device, WindowHandle window, uint32_t code) {
  // wParam carries the notification code and lParam the device ID; a zero window posts nothing.
  if (window) windows.postMessage(window, mci::kMmNotify, code, device.id);
}

// A new command takes over the pending notification: superseded when it
// asks for one of its own, aborted when it ends what was awaited.
void supersede(WindowSystem& windows, MediaDevice& device, uint32_t flags, bool ends) {
  // With nothing pending nothing happens. A new command that asks to notify makes the old waiter's
  // notification superseded; one that does not, but ends what was awaited, makes it aborted.
  if (!device.notifyWindow) return;
  if (!(flags & mci::kNotify) && !ends) return;
  post(windows, device, device.notifyWindow, (flags & mci::kNotify) ? mci::kNotifySuperseded : mci::kNotifyAborted);
  device.notifyWindow = 0;
}

}  // namespace

void MediaService::finish(MediaDevice& device) {
  // A recording with no end stops where the clock is; everything else stops at its end, even when
  // stop came sooner.
  device.positionMs = device.endMs == kNoEnd ? device.position(loop_.tickCount()) : device.endMs;
  if (driverWindow_) windows_.killTimer(driverWindow_, device.id);
  // Mode changes before endRecording so the device no longer counts as running while the file is
  // finished.
  if (device.mode == mci::kModeRecord) {
    device.mode = mci::kModeStop;
    const bool written = endRecording(device.recorder.get());
    device.recorder.reset();
    // The element is set only while loadMedia runs and cleared after, so info file answers empty
    // for recorded content; position starts over at 0 in the new content.
    device.element = device.recording.string();
    // What was recorded is the device's content from now on.
    const uint32_t loaded = written ? loadMedia(device, options_) : mci::kErrFileNotSaved;
    device.element.clear();
    device.positionMs = 0;
    post(windows_, device, std::exchange(device.notifyWindow, 0),
         loaded ? mci::kNotifyFailure : mci::kNotifySuccessful);
    return;
  }
  device.mode = mci::kModeStop;
  // The pipeline is paused at the end position, not stopped.
  device.render(device.positionMs, false);
  post(windows_, device, std::exchange(device.notifyWindow, 0), mci::kNotifySuccessful);
}

// A video's pictures go to its display window; without one, once it has
// played, to the video sink's own window, as MCI's default window; before
// that, to a surface never shown, so that opening a file shows nothing.
void MediaService::placeVideo(MediaDevice& device) {
  if (device.type->kind != Kind::kVideo) return;
  // The display window's surface comes first; without a display, the hidden surface is used until
  // the first play sets shownAlone, after which 0 leaves the sink its own window.
  uintptr_t surface = device.display ? windows_.videoSurface(device.display) : 0;
  if (!surface && !device.shownAlone) surface = windows_.hiddenVideoSurface();
  // The surface is stored even when no sink has asked yet, so answerBus can hand it over later;
  // the sink is told only when it changes.
  const uintptr_t before = device.surface.exchange(surface);
  GstVideoOverlay* overlay = device.overlay.load();
  if (!overlay) return;
  if (surface != before) gst_video_overlay_set_window_handle(overlay, surface);
  if (device.display && device.destination) {
    const Rect& area = *device.destination;
    // The destination rectangle applies only inside a display window; the sink's own window is
    // always filled.
    gst_video_overlay_set_render_rectangle(overlay, area.left, area.top, area.width(), area.height());
  } else {
    gst_video_overlay_set_render_rectangle(overlay, 0, 0, -1, -1);  // the whole window
  }
  // Asks the sink to redraw the current picture in the new place.
  gst_video_overlay_expose(overlay);
}

void MediaService::halt(MediaDevice& device, uint32_t mode) {
  const uint32_t now = loop_.tickCount();
  // A running recording ends through finish, which notifies and reloads; the mode argument is then
  // unused.
  if (device.mode == mci::kModeRecord) {
    finish(device);
    return;
  }
  // The position is frozen before the mode changes, because position() stops counting once the
  // device is not running.
  if (device.running()) device.positionMs = device.position(now);
  if (driverWindow_) windows_.killTimer(driverWindow_, device.id);
  device.mode = mode;
  device.render(device.positionMs, false);
}

uint32_t MediaService::open(uint32_t flags, MciParameters& parameters) {
  // unique_ptr keeps the device at a fixed address that the bus handler relies on after it moves
  // into the map.
  auto device = std::make_unique<MediaDevice>();
  if (flags & mci::kOpenElement) device->element = parameters.element;
  // An explicit type wins over the file's extension; without either, open fails.
  if (flags & mci::kOpenType) {
    device->type = findType(parameters.deviceType);
    if (!device->type) return mci::kErrInvalidDeviceName;
  } else if (!device->element.empty()) {
    device->type = typeOfFile(device->element);
    if (!device->type) return mci::kErrExtensionNotFound;
  } else {
    return mci::kErrMissingDeviceName;
  }
  // Alias order is the alias given, then the file name, then the type name, so a second "open
  // waveaudio" with no alias fails as a duplicate.
  device->alias = (flags & mci::kOpenAlias)  ? parameters.alias
                  : !device->element.empty() ? device->element
                                             : std::string(device->type->name);
  // The duplicate check runs before any file is loaded.
  if (deviceId(device->alias) != 0) return mci::kErrDuplicateAlias;
  if (!device->element.empty()) {
    // The hidden surface is set before loading, so the sink's first window request is answered
    // with it and opening shows nothing.
    if (device->type->kind == Kind::kVideo) device->surface = windows_.hiddenVideoSurface();
    if (const uint32_t error = loadMedia(*device, options_)) return error;
  }
  // An ID is used up only by an open that succeeds.
  device->id = nextDeviceId_++;
  parameters.deviceId = device->id;
  const uint32_t id = device->id;
  devices_.emplace(id, std::move(device));
  if (flags & mci::kNotify) post(windows_, *devices_[id], parameters.callback, mci::kNotifySuccessful);
  return 0;
}

uint32_t MediaService::close(uint32_t deviceId) {
  // Each device is halted, then any pending notification is aborted, before it is destroyed.
  const auto closeOne = [&](MediaDevice& device) {
    halt(device, mci::kModeStop);
    supersede(windows_, device, 0, true);
  };
  if (deviceId == mci::kAllDeviceId) {
    for (auto& [id, device] : devices_) closeOne(*device);
    devices_.clear();
    return 0;
  }
  const auto found = devices_.find(deviceId);
  if (found == devices_.end()) return mci::kErrInvalidDeviceId;
  closeOne(*found->second);
  devices_.erase(found);
  return 0;
}

uint32_t MediaService::sysInfo(uint32_t flags, MciParameters& parameters) const {
  std::vector<std::string> names;
  // Open devices are listed by alias in map order; otherwise the device types are listed.
  if (flags & mci::kSysInfoOpen) {
    for (const auto& [id, device] : devices_) names.push_back(device->alias);
  } else {
    for (const DeviceType& type : kDeviceTypes) names.emplace_back(type.name);
  }
  // Quantity wins over name when both are given.
  if (flags & mci::kSysInfoQuantity) {
    parameters.returned = static_cast<uint32_t>(names.size());
    return 0;
  }
  if (!(flags & mci::kSysInfoName)) return mci::kErrMissingParameter;
  // Numbers start at 1: number 1 names the first entry, and with five types number 6 is out of
  // range.
  if (parameters.number < 1 || parameters.number > names.size()) return mci::kErrOutOfRange;
  parameters.text = names[parameters.number - 1];
  return 0;
}

uint32_t MediaService::sendCommand(uint32_t deviceId, uint32_t message, uint32_t flags, MciParameters& parameters) {
  // Open, sysinfo and close need no existing device, so they are handled before the lookup.
  if (message == mci::kOpen) return open(flags, parameters);
  if (message == mci::kSysInfo) return sysInfo(flags, parameters);
  if (message == mci::kClose) {
    const uint32_t error = close(deviceId);
    // The device is already gone, so close's notification is posted directly with the ID.
    if (!error && (flags & mci::kNotify) && parameters.callback) {
      windows_.postMessage(parameters.callback, mci::kMmNotify, mci::kNotifySuccessful, deviceId);
    }
    return error;
  }
  const auto found = devices_.find(deviceId);
  if (found == devices_.end()) return mci::kErrInvalidDeviceId;
  MediaDevice& device = *found->second;
  const uint32_t error = deviceCommand(device, message, flags, parameters);
  // Play and record notify from finish, when they end, not here.
  const bool notifiesLater = message == mci::kPlay || message == mci::kRecord;
  if (!error && (flags & mci::kNotify) && !notifiesLater) {
    post(windows_, device, parameters.callback, mci::kNotifySuccessful);
  }
  return error;
}

uint32_t MediaService::startPlay(MediaDevice& device, uint32_t flags, MciParameters& parameters, bool record) {
  const uint32_t now = loop_.tickCount();
  const uint32_t current = device.position(now);
  // from and to arrive in the device's time format: frames at 25 fps, from 50 to 100, give 2000 to
  // 4000 ms. from defaults to the current position.
  const uint32_t from = (flags & mci::kFrom) ? device.toMs(parameters.from) : current;
  // Only a play is bounded by the file's length.
  const uint32_t limit = record ? kNoEnd : device.lengthMs;
  const uint32_t to = (flags & mci::kTo) ? device.toMs(parameters.to) : limit;
  if (from > limit || to > limit || from > to) return mci::kErrOutOfRange;
  if (record) {
    // Only a wave device with no loaded file and no recorder records, so a device that has
    // finished one recording cannot record again.
    if (device.type->kind != Kind::kWave || device.pipeline || device.recorder) return mci::kErrUnsupportedFunction;
    if (options_.audioSource.empty() || !gstreamerReady()) return mci::kErrWaveInputsUnsuitable;
    if (device.recording.empty()) device.recording = recordingFile();
    if (device.recording.empty()) return mci::kErrFileNotSaved;
    GError* failure = nullptr;
    Pipeline recorder(gst_parse_launch(
        (options_.audioSource + " ! " + kRecordFormat + " ! wavenc ! filesink name=file").c_str(), &failure));
    g_clear_error(&failure);
    if (!recorder) return mci::kErrWaveInputsUnsuitable;
    GstElement* file = gst_bin_get_by_name(GST_BIN(recorder.get()), "file");
    g_object_set(file, "location", device.recording.c_str(), nullptr);
    gst_object_unref(file);
    if (!settled(recorder.get(), gst_element_set_state(recorder.get(), GST_STATE_PLAYING))) {
      return mci::kErrWaveInputsUnsuitable;
    }
    device.recorder = std::move(recorder);
  }
  // A running play is halted first, so its clock freezes before the new one starts.
  if (device.running() && !record) halt(device, mci::kModeStop);
  supersede(windows_, device, flags, true);
  device.positionMs = from;
  device.endMs = to;
  device.startTick = now;
  device.mode = record ? mci::kModeRecord : mci::kModePlay;
  if (!record) {
    // The first play makes video without a display appear in the sink's own window.
    device.shownAlone = true;
    placeVideo(device);
  }
  if (flags & mci::kNotify) device.notifyWindow = parameters.callback;
  if (!record) device.render(from, true);
  // An empty range finishes and notifies at once.
  if (from == to) {
    finish(device);
  } else if (flags & mci::kWait && to != kNoEnd) {
    loop_.sleep(to - from);
    finish(device);
  } else {
    armTimer(device);
  }
  return 0;
}

uint32_t MediaService::deviceCommand(MediaDevice& device, uint32_t message, uint32_t flags, MciParameters& parameters) {
  const bool video = device.type->kind == Kind::kVideo;
  const uint32_t now = loop_.tickCount();
  switch (message) {
    case mci::kPlay:
      return startPlay(device, flags, parameters, false);
    case mci::kRecord:
      return startPlay(device, flags, parameters, true);
    case mci::kPause:
      // Pause is refused while recording and is a successful no-op when nothing plays.
      if (device.mode == mci::kModeRecord) return mci::kErrUnsupportedFunction;
      if (device.mode == mci::kModePlay) halt(device, mci::kModePause);
      return 0;
    case mci::kResume:
      // Resume continues from the frozen position with the earlier end, and a timer is armed for
      // the remainder.
      if (device.mode != mci::kModePause) return 0;
      device.mode = mci::kModePlay;
      device.startTick = now;
      device.render(device.positionMs, true);
      armTimer(device);
      return 0;
    case mci::kStop:
      halt(device, mci::kModeStop);
      supersede(windows_, device, flags, true);
      return 0;
    case mci::kSeek: {
      uint32_t to = 0;
      // To end uses the length, to converts from the time format, to start leaves 0; without one
      // of them seek fails.
      if (flags & mci::kSeekToEnd) {
        to = device.lengthMs;
      } else if (flags & mci::kTo) {
        to = device.toMs(parameters.to);
      } else if (!(flags & mci::kSeekToStart)) {
        return mci::kErrMissingParameter;
      }
      if (to > device.lengthMs) return mci::kErrOutOfRange;
      halt(device, mci::kModeStop);
      supersede(windows_, device, flags, true);
      device.positionMs = to;
      device.render(to, false);
      return 0;
    }
    case mci::kStep: {
      if (!video) return mci::kErrUnsupportedFunction;
      const int64_t frames = (flags & mci::kDgvStepFrames) ? parameters.frames : 1;
      // 3 frames at 25 fps give 120 ms; the result is clamped between 0 and the length.
      const int64_t step = static_cast<int64_t>(frames * 1000 / device.frameRate);
      halt(device, mci::kModeStop);
      supersede(windows_, device, flags, true);
      const int64_t to = int64_t{device.positionMs} + ((flags & mci::kDgvStepReverse) ? -step : step);
      device.positionMs = static_cast<uint32_t>(std::clamp<int64_t>(to, 0, device.lengthMs));
      device.render(device.positionMs, false);
      return 0;
    }
    case mci::kStatus:
      return status(device, flags, parameters);
    case mci::kGetDevCaps:
      return capability(device, flags, parameters);
    case mci::kSet:
      return set(device, flags, parameters);
    case mci::kSave: {
      // Only a recording can be saved, once it is no longer running; an existing file is
      // overwritten.
      if (!(flags & mci::kSaveFile) || parameters.element.empty()) return mci::kErrFilenameRequired;
      if (device.recording.empty() || device.running()) return mci::kErrFileNotSaved;
      std::error_code error;
      std::filesystem::copy_file(device.recording, parameters.element,
                                 std::filesystem::copy_options::overwrite_existing, error);
      return error ? mci::kErrFileNotSaved : 0;
    }
    case mci::kInfo:
      if (flags & mci::kInfoFile) {
        parameters.text = device.element;
      } else {
        parameters.text = "GStreamer " + std::string(device.type->name);
      }
      return 0;
    case mci::kWindow:
      if (!video) return mci::kErrUnsupportedFunction;
      // The window flag sets the display; without it the video is placed again as before.
      if (flags & mci::kDgvWindowHwnd) device.display = parameters.window;
      placeVideo(device);
      return 0;
    case mci::kWhere:
      if (!video) return mci::kErrUnsupportedFunction;
      // Without a destination set, both source and destination answer the source size at 0,0.
      parameters.rect = (flags & mci::kDgvWhereDestination) && device.destination
                            ? *device.destination
                            : Rect{0, 0, device.source.width, device.source.height};
      return 0;
    case mci::kPut:
      if (!video) return mci::kErrUnsupportedFunction;
      // Only a destination with a rectangle is stored; other puts succeed and change nothing.
      if ((flags & mci::kDgvPutDestination) && (flags & mci::kDgvRect)) device.destination = parameters.rect;
      placeVideo(device);
      return 0;
    case mci::kUpdate:
      return video ? 0 : mci::kErrUnsupportedFunction;
    default:
      return mci::kErrUnrecognizedCommand;
  }
}

uint32_t MediaService::status(MediaDevice& device, uint32_t flags, MciParameters& parameters) const {
  if (!(flags & mci::kStatusItem)) return mci::kErrMissingParameter;
  // Every device has a single track, numbered 1.
  if ((flags & mci::kTrack) && parameters.track != 1) return mci::kErrOutOfRange;
  switch (parameters.item) {
    case mci::kStatusLength:
      // Length and position are answered in the device's time format.
      parameters.returned = device.toUnits(device.lengthMs);
      return 0;
    case mci::kStatusPosition:
      parameters.returned = (flags & mci::kStatusStart) ? 0 : device.toUnits(device.position(loop_.tickCount()));
      return 0;
    case mci::kStatusNumberOfTracks:
    case mci::kStatusCurrentTrack:
    case mci::kStatusMediaPresent:
    case mci::kStatusReady:
      parameters.returned = 1;
      return 0;
    case mci::kStatusMode:
      parameters.returned = device.mode;
      return 0;
    case mci::kStatusTimeFormat:
      parameters.returned = device.timeFormat;
      return 0;
    default:
      return mci::kErrBadConstant;
  }
}

uint32_t MediaService::capability(const MediaDevice& device, uint32_t flags, MciParameters& parameters) const {
  if (!(flags & mci::kGetDevCapsItem)) return mci::kErrMissingParameter;
  const bool wave = device.type->kind == Kind::kWave;
  const bool video = device.type->kind == Kind::kVideo;
  switch (parameters.item) {
    case mci::kCapsCanRecord:
    case mci::kCapsCanSave:
      parameters.returned = wave;
      return 0;
    case mci::kCapsHasAudio:
      // Non-video devices always report audio; a video reports it only when its file had an audio
      // stream.
      parameters.returned = !video || device.hasAudio;
      return 0;
    case mci::kCapsHasVideo:
      parameters.returned = video;
      return 0;
    case mci::kCapsDeviceType:
      parameters.returned = device.type->mciType;
      return 0;
    case mci::kCapsUsesFiles:
    case mci::kCapsCompoundDevice:
    case mci::kCapsCanPlay:
      parameters.returned = 1;
      return 0;
    case mci::kCapsCanEject:
      parameters.returned = 0;
      return 0;
    default:
      return mci::kErrBadConstant;
  }
}

uint32_t MediaService::set(MediaDevice& device, uint32_t flags, MciParameters& parameters) {
  // Door commands are refused before anything else is applied.
  if (flags & (mci::kSetDoorOpen | mci::kSetDoorClosed)) return mci::kErrUnsupportedFunction;
  if (flags & mci::kSetTimeFormat) {
    // A time format the device's kind does not accept is refused; a later failure in the audio
    // part leaves an applied format in place.
    if (!device.acceptsFormat(parameters.timeFormat)) return mci::kErrBadTimeFormat;
    device.timeFormat = parameters.timeFormat;
  }
  if (flags & mci::kSetAudio) {
    // Exactly one of on and off must be given; a channel value other than all, left or right
    // changes neither side.
    if ((flags & mci::kSetOn) && (flags & mci::kSetOff)) return mci::kErrFlagsNotCompatible;
    if (!(flags & (mci::kSetOn | mci::kSetOff))) return mci::kErrMissingParameter;
    const bool on = flags & mci::kSetOn;
    if (parameters.audio == mci::kSetAudioAll || parameters.audio == mci::kSetAudioLeft) device.leftOn = on;
    if (parameters.audio == mci::kSetAudioAll || parameters.audio == mci::kSetAudioRight) device.rightOn = on;
    device.applyChannels();
  }
  return 0;
}

uint32_t MediaService::sendString(std::string_view text, std::string& answer, size_t answerLimit,
                                  WindowHandle callback) {
  answer.clear();
  auto parsed = parseMciCommand(text);
  if (const uint32_t* error = std::get_if<uint32_t>(&parsed)) return *error;
  MciCommandString& command = std::get<MciCommandString>(parsed);
  command.parameters.callback = callback;
  uint32_t id = 0;
  if (command.message != mci::kOpen) {
    // Open names its device in the command itself, so only other commands look up an alias; "all"
    // selects every device.
    id = text::equalsIgnoringCase(command.device, "all") ? mci::kAllDeviceId : deviceId(command.device);
    if (id == 0) return mci::kErrInvalidDeviceName;
  }
  // For "all", other commands go to each device in turn, stop at the first error, and give no
  // answer text.
  if (id == mci::kAllDeviceId && command.message != mci::kClose && command.message != mci::kSysInfo) {
    for (const auto& [each, device] : devices_) {
      if (const uint32_t error = sendCommand(each, command.message, command.flags, command.parameters)) return error;
    }
    return 0;
  }
  if (const uint32_t error = sendCommand(id, command.message, command.flags, command.parameters)) return error;
  answer = answerText(command);
  // The answer must leave room for a terminator: with a limit of 8, "playing" fits but "recording"
  // does not. The command has already taken effect when this fails.
  if (answer.size() >= answerLimit) {
    answer.clear();
    return mci::kErrParamOverflow;
  }
  return 0;
}

}  // namespace plumet::platform
