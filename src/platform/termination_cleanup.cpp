#include "platform/termination_cleanup.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace plumet::platform {

namespace {

constexpr int kSlots = 4;
constexpr size_t kPathBytes = 4096;
// Deeper trees than this are left to the ordinary removal at exit; the
// handler's recursion runs on whatever stack the signal interrupted.
constexpr int kMaxDepth = 64;

char folders[kSlots][kPathBytes];
std::atomic<bool> used[kSlots];
std::atomic<bool> handlersInstalled{false};

struct LinuxDirent64 {
  ino64_t d_ino;
  off64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

bool isDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Removes the content of an open directory with async-signal-safe calls
// only. Rescans until a pass finds nothing left, since removing entries
// while reading a directory may skip some.
void removeContent(int directory, int depth) {
  alignas(LinuxDirent64) char buffer[1024];
  for (bool removedAny = true; removedAny;) {
    removedAny = false;
    lseek(directory, 0, SEEK_SET);
    for (long n; (n = syscall(SYS_getdents64, directory, buffer, sizeof buffer)) > 0;) {
      for (long offset = 0; offset < n;) {
        auto* entry = reinterpret_cast<LinuxDirent64*>(buffer + offset);
        offset += entry->d_reclen;
        if (isDotOrDotDot(entry->d_name)) continue;
        if (unlinkat(directory, entry->d_name, 0) == 0) {
          removedAny = true;
          continue;
        }
        if (depth >= kMaxDepth) continue;
        const int child = openat(directory, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        if (child < 0) continue;
        removeContent(child, depth + 1);
        close(child);
        if (unlinkat(directory, entry->d_name, AT_REMOVEDIR) == 0) removedAny = true;
      }
    }
  }
}

void onTermination(int signal) {
  for (int i = 0; i < kSlots; ++i) {
    if (!used[i].load()) continue;
    const int directory = open(folders[i], O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (directory < 0) continue;
    removeContent(directory, 0);
    close(directory);
    rmdir(folders[i]);
  }
  // End the way the signal would have ended us, so the parent sees it.
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  sigaction(signal, &defaultAction, nullptr);
  raise(signal);
}

void installHandlers() {
  if (handlersInstalled.exchange(true)) return;
  struct sigaction action {};
  action.sa_handler = onTermination;
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

}  // namespace

bool removeOnTermination(std::string_view folder) {
  if (folder.empty() || folder.size() >= kPathBytes) return false;
  installHandlers();
  for (int i = 0; i < kSlots; ++i) {
    if (used[i].load()) continue;
    std::memcpy(folders[i], folder.data(), folder.size());
    folders[i][folder.size()] = '\0';
    used[i].store(true);
    return true;
  }
  return false;
}

void forgetOnTermination(std::string_view folder) {
  for (int i = 0; i < kSlots; ++i) {
    if (used[i].load() && folder == folders[i]) used[i].store(false);
  }
}

}  // namespace plumet::platform
