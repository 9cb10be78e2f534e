// The speaker mute through the desktop's sound server, with its own command
// line tool (pactl speaks to PulseAudio and PipeWire alike). Where there is
// none, the desktop has no mixer.
#include <glib.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/desktop_platform.h"

namespace plumet::platform::desktop {

namespace {

// Runs pactl with arguments, never through a shell; its output, or nullopt
// when it is missing or fails.
std::optional<std::string> pactl(std::vector<std::string> arguments) {
  std::vector<char*> argv{const_cast<char*>("pactl")};
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  gchar* out = nullptr;
  gint status = 0;
  const gboolean ran = g_spawn_sync(nullptr, argv.data(), nullptr,
                                    static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL), nullptr,
                                    nullptr, &out, nullptr, &status, nullptr);
  std::optional<std::string> result;
  if (ran && g_spawn_check_wait_status(status, nullptr)) result = out ? out : "";
  g_free(out);
  return result;
}

}  // namespace

std::optional<bool> DesktopPlatform::speakerMuted() const {
  const std::optional<std::string> answer = pactl({"get-sink-mute", "@DEFAULT_SINK@"});
  if (!answer) return std::nullopt;
  if (answer->find("Mute: yes") != std::string::npos) return true;
  if (answer->find("Mute: no") != std::string::npos) return false;
  return std::nullopt;
}

bool DesktopPlatform::setSpeakerMuted(bool muted) {
  return pactl({"set-sink-mute", "@DEFAULT_SINK@", muted ? "1" : "0"}).has_value();
}

}  // namespace plumet::platform::desktop
