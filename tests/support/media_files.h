// Media the MCI tests play: a PCM wave file written byte by byte, and a
// short motion-JPEG AVI made by a GStreamer pipeline.
#pragma once

#include <gst/gst.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace plumet::test {

// 16-bit mono PCM holding a tone, `milliseconds` long at `rate` samples a second.
inline void writeWav(const std::filesystem::path& path, uint32_t milliseconds, uint32_t rate = 8000) {
  const uint32_t samples = rate * milliseconds / 1000;
  const uint32_t dataBytes = samples * 2;
  std::ofstream out(path, std::ios::binary);
  const auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  const auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out.write("RIFF", 4);
  u32(36 + dataBytes);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(rate);
  u32(rate * 2);
  u16(2);
  u16(16);
  out.write("data", 4);
  u32(dataBytes);
  for (uint32_t i = 0; i < samples; ++i) u16(static_cast<uint16_t>(static_cast<int16_t>(8000 * std::sin(i * 0.1))));
}

// A 64x48 video of 10 frames at 10 frames a second, of one of
// videotestsrc's patterns ("smpte", "red"); false when GStreamer could not
// write it.
inline bool writeVideo(const std::filesystem::path& path, const std::string& pattern = "smpte") {
  if (!gst_init_check(nullptr, nullptr, nullptr)) return false;
  const std::string description =
      "videotestsrc num-buffers=10 pattern=" + pattern +
      " ! video/x-raw,width=64,height=48,framerate=10/1 ! jpegenc ! avimux ! filesink location=\"" + path.string() +
      "\"";
  GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
  if (!pipeline) return false;
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  GstBus* bus = gst_element_get_bus(pipeline);
  GstMessage* end = gst_bus_timed_pop_filtered(bus, 20 * GST_SECOND,
                                               static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  const bool written = end && GST_MESSAGE_TYPE(end) == GST_MESSAGE_EOS;
  if (end) gst_message_unref(end);
  gst_object_unref(bus);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  return written;
}

}  // namespace plumet::test
