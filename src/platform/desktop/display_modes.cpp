/*
 * Changes the primary output's mode through XRandR on a private X connection and guards each
 * change with a child process. openDisplayModes records the CRTC's current layout as the original.
 * setDisplayMode finds a matching mode, starts the watcher on first use and tells it kChanged
 * before applying; restoreDisplayMode applies the original and then tells it kRestored. The
 * watcher is this executable rerun with the layout as decimal arguments. runDisplayModeWatcher
 * decodes them, reads words until its socket closes, and reapplies the layout if the last word was
 * kChanged.
 */
#include "platform/desktop/display_modes.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

namespace plumet::platform::desktop {

namespace {

// What the application tells its watcher: the mode is about to change, or
// it is back.
constexpr char kChanged = '1';
constexpr char kRestored = '0';

// Everything that makes a CRTC show a mode, and the screen around it.
struct ScreenLayout {
  RRCrtc crtc = 0;
  RRMode mode = 0;
  int x = 0;
  int y = 0;
  Rotation rotation = RR_Rotate_0;
  int width = 0;
  int height = 0;
  int widthMm = 0;
  int heightMm = 0;
  std::vector<RROutput> outputs;

  // Emits nine fixed values in the order crtc, mode, x, y, rotation, width, height, widthMm,
  // heightMm, then one per output. fromArguments reads them back by position, so both must keep
  // this order.
  std::vector<std::string> arguments() const {
    std::vector<std::string> result;
    for (const unsigned long value :
         {static_cast<unsigned long>(crtc), static_cast<unsigned long>(mode), static_cast<unsigned long>(x),
          static_cast<unsigned long>(y), static_cast<unsigned long>(rotation), static_cast<unsigned long>(width),
          static_cast<unsigned long>(height), static_cast<unsigned long>(widthMm),
          static_cast<unsigned long>(heightMm)}) {
      result.push_back(std::to_string(value));
    }
    for (const RROutput output : outputs) result.push_back(std::to_string(output));
    return result;
  }

  static std::optional<ScreenLayout> fromArguments(std::span<char* const> arguments) {
    constexpr size_t kFixed = 9;
    std::vector<unsigned long> values;
    for (const char* argument : arguments) {
      const std::string_view text(argument);
      unsigned long value = 0;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
      // An argument that is not wholly decimal digits rejects the whole layout: empty, signed,
      // trailing text or out of range.
      if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
      values.push_back(value);
    }
    // At least one output must follow the nine fixed values. Ten arguments give a layout with one
    // output; nine give nullopt.
    if (values.size() <= kFixed) return std::nullopt;
    ScreenLayout layout;
    layout.crtc = values[0];
    layout.mode = values[1];
    layout.x = static_cast<int>(values[2]);
    layout.y = static_cast<int>(values[3]);
    layout.rotation = static_cast<Rotation>(values[4]);
    layout.width = static_cast<int>(values[5]);
    layout.height = static_cast<int>(values[6]);
    layout.widthMm = static_cast<int>(values[7]);
    layout.heightMm = static_cast<int>(values[8]);
    layout.outputs.assign(values.begin() + kFixed, values.end());
    return layout;
  }
};

// Catches the X errors of one connection instead of letting Xlib's default
// handler end the process; other connections' errors go where they went.
class ErrorTrap {
 public:
  // Xlib takes a plain function as its error handler, so the trapped display, the count and the
  // saved handler are static and shared by every instance. Constructing a trap resets the count.
  explicit ErrorTrap(Display* display) : display_(display) {
    trapped_ = display;
    errors_ = 0;
    previous_ = XSetErrorHandler(onError);
  }
  ~ErrorTrap() {
    // Syncing first counts errors of requests still in flight under this trap before the previous
    // handler returns.
    XSync(display_, False);
    XSetErrorHandler(previous_);
    trapped_ = nullptr;
  }
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

  // Whether a request since the last look failed.
  bool failed() {
    // XSync makes the server answer all earlier requests, so their errors are counted before the
    // check. The count then restarts at zero.
    XSync(display_, False);
    const bool failed = errors_ > 0;
    errors_ = 0;
    return failed;
  }

 private:
  static int onError(Display* display, XErrorEvent* event) {
    if (display == trapped_) {
      ++errors_;
      return 0;
    }
    // Errors of other connections go to the handler installed before; with none, they are dropped.
    return previous_ ? previous_(display, event) : 0;
  }

  Display* display_;
  static inline Display* trapped_ = nullptr;
  static inline int errors_ = 0;
  static inline XErrorHandler previous_ = nullptr;
};

Size rootSize(Display* display) {
  Window root = 0;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  // The root window's geometry is the screen size. If the query fails, zero width and height are
  // returned.
  XGetGeometry(display, DefaultRootWindow(display), &root, &x, &y, &width, &height, &border, &depth);
  return {static_cast<int>(width), static_cast<int>(height)};
}

// Shows the layout: the screen grows first where the mode needs more room
// and shrinks to it afterwards where it can (other CRTCs may still need the
// room).
bool apply(Display* display, const ScreenLayout& layout) {
  // The trap exists before the first request, so errors anywhere in the sequence are counted
  // rather than reaching Xlib's default handler.
  ErrorTrap trap(display);
  const Window root = DefaultRootWindow(display);
  XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
  if (!resources) return false;
  const Size current = rootSize(display);
  // Only grows, each side to the larger of current and wanted. For example, current 1024x768 with
  // wanted 1280x720 sets 1280x768, so the CRTC fits before it changes.
  if (layout.width > current.width || layout.height > current.height) {
    XRRSetScreenSize(display, root, std::max(current.width, layout.width), std::max(current.height, layout.height),
                     layout.widthMm, layout.heightMm);
  }
  const Status status =
      XRRSetCrtcConfig(display, resources, layout.crtc, CurrentTime, layout.x, layout.y, layout.mode, layout.rotation,
                       const_cast<RROutput*>(layout.outputs.data()), static_cast<int>(layout.outputs.size()));
  XRRFreeScreenResources(resources);
  // The final resize to the exact layout size runs only after the CRTC accepted the mode.
  if (status != RRSetConfigSuccess || trap.failed()) return false;
  XRRSetScreenSize(display, root, layout.width, layout.height, layout.widthMm, layout.heightMm);
  // Errors of the shrinking resize are cleared but not counted against success, which rests on the
  // CRTC change alone.
  trap.failed();
  return true;
}

// The CRTC of the primary output, else of the first connected output that
// shows something, as it is now.
struct Output {
  RROutput id = 0;
  ScreenLayout layout;
};

std::optional<Output> primaryOutput(Display* display) {
  const Window root = DefaultRootWindow(display);
  XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
  if (!resources) return std::nullopt;
  // The primary output comes first and is skipped when it is None. Then every output follows in
  // server order; the first connected one whose CRTC shows a mode wins.
  std::vector<RROutput> candidates{XRRGetOutputPrimary(display, root)};
  candidates.insert(candidates.end(), resources->outputs, resources->outputs + resources->noutput);
  std::optional<Output> found;
  for (const RROutput output : candidates) {
    XRROutputInfo* info = output ? XRRGetOutputInfo(display, resources, output) : nullptr;
    if (!info) continue;
    XRRCrtcInfo* crtc = info->crtc ? XRRGetCrtcInfo(display, resources, info->crtc) : nullptr;
    if (crtc && crtc->mode && info->connection == RR_Connected) {
      // The size and physical size come from the whole screen, not the CRTC, so the layout records
      // the screen around this CRTC.
      const Size screen = rootSize(display);
      found = Output{output,
                     {info->crtc, crtc->mode, crtc->x, crtc->y, crtc->rotation, screen.width, screen.height,
                      DisplayWidthMM(display, DefaultScreen(display)), DisplayHeightMM(display, DefaultScreen(display)),
                      std::vector<RROutput>(crtc->outputs, crtc->outputs + crtc->noutput)}};
    }
    if (crtc) XRRFreeCrtcInfo(crtc);
    XRRFreeOutputInfo(info);
    if (found) break;
  }
  XRRFreeScreenResources(resources);
  return found;
}

// The output's first mode of that size, in the order the output lists them.
std::optional<RRMode> modeOfSize(Display* display, RROutput output, int width, int height) {
  XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, DefaultRootWindow(display));
  if (!resources) return std::nullopt;
  std::optional<RRMode> found;
  if (XRROutputInfo* info = XRRGetOutputInfo(display, resources, output)) {
    // Walks the output's modes in its own order and looks each id up in the screen's mode table to
    // check the size. The first match ends both loops.
    for (int i = 0; i < info->nmode && !found; ++i) {
      for (int m = 0; m < resources->nmode; ++m) {
        const XRRModeInfo& mode = resources->modes[m];
        if (mode.id == info->modes[i] && static_cast<int>(mode.width) == width &&
            static_cast<int>(mode.height) == height) {
          found = mode.id;
          break;
        }
      }
    }
    XRRFreeOutputInfo(info);
  }
  XRRFreeScreenResources(resources);
  return found;
}

// A child process holding the original layout; it restores it when the
// connection to us ends (our exit, whatever ended us) while the last word
// it heard was kChanged.
class Watcher {
 public:
  Watcher(const std::string& displayName, const ScreenLayout& original) {
    int ends[2];
    // Without a socket, tell always fails, so setDisplayMode refuses to change the mode.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
    // Everything the child needs is made before fork: in a multithreaded
    // process it may only make async-signal-safe calls until exec.
    std::vector<std::string> arguments{"plumet", kDisplayModeWatcherArgument, displayName};
    for (std::string& value : original.arguments()) arguments.push_back(std::move(value));
    std::vector<char*> argv;
    // argv points into the strings held by arguments, which outlive fork and exec.
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      // The child's end becomes its stdin, where runDisplayModeWatcher reads the words.
      dup2(ends[1], STDIN_FILENO);
      // Away from our terminal's process group, so Ctrl+C ends only us.
      setsid();
      // Closes every descriptor from 3 upwards, so the watcher keeps only stdin, stdout and
      // stderr.
      syscall(SYS_close_range, 3U, ~0U, 0U);
      // Reruns this executable; it must call runDisplayModeWatcher early for argv[1] to be
      // recognised.
      execv("/proc/self/exe", argv.data());
      _exit(127);
    }
    // The parent drops the child's end at once. The child's read then sees end of file exactly
    // when the parent's end closes, including when the parent dies.
    close(ends[1]);
    if (pid_ < 0) {
      close(ends[0]);
      return;
    }
    socket_ = ends[0];
  }
  ~Watcher() {
    // Closing the socket ends the child's read loop. waitpid then reaps it, waiting for any
    // restore it performs.
    if (socket_ >= 0) close(socket_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;

  // MSG_NOSIGNAL keeps a dead watcher from raising SIGPIPE. The send fails instead, and tell
  // returns false.
  bool tell(char word) { return socket_ >= 0 && send(socket_, &word, 1, MSG_NOSIGNAL) == 1; }

 private:
  pid_t pid_ = -1;
  int socket_ = -1;
};

class XrandrDisplayModes final : public DisplayModeControl {
 public:
  XrandrDisplayModes(Display* display, std::string displayName, Output output, std::function<void(Size)> screenChanged)
      : display_(display),
        displayName_(std::move(displayName)),
        output_(output.id),
        original_(std::move(output.layout)),
        screenChanged_(std::move(screenChanged)) {}
  ~XrandrDisplayModes() override {
    restoreDisplayMode();
    // Restoring first makes kRestored the watcher's last word, unless restoring failed, in which
    // case the watcher retries. The connection closes last because restoring uses it.
    watcher_.reset();
    XCloseDisplay(display_);
  }
  XrandrDisplayModes(const XrandrDisplayModes&) = delete;
  XrandrDisplayModes& operator=(const XrandrDisplayModes&) = delete;

  // Accepts any level and changes nothing.
  bool setCooperativeLevel(WindowHandle, uint32_t) override { return true; }

  bool setDisplayMode(const DisplayMode& mode) override {
    // X cannot change colour depth here, so only 24 and 32 are accepted. The depth itself is left
    // as it is.
    if (mode.bitsPerPixel != 24 && mode.bitsPerPixel != 32) return false;
    const auto found = modeOfSize(display_, output_, mode.width, mode.height);
    if (!found) return false;
    // The watcher is created once, on the first change, and kept for later ones.
    if (!watcher_) watcher_ = std::make_unique<Watcher>(displayName_, original_);
    // Without a watcher a crash would leave the screen changed.
    if (!watcher_->tell(kChanged)) return false;
    ScreenLayout layout = original_;
    layout.mode = *found;
    // The screen must reach from its origin to the CRTC's far edge. A CRTC at x=1920 taking an
    // 800x600 mode needs a screen 2720 wide. Millimetres scale the same way: 1016 mm over 3840
    // pixels gives 1016*2720/3840 = 719 mm. max(…, 1) avoids dividing by zero.
    layout.width = original_.x + mode.width;
    layout.height = original_.y + mode.height;
    layout.widthMm = original_.widthMm * layout.width / std::max(original_.width, 1);
    layout.heightMm = original_.heightMm * layout.height / std::max(original_.height, 1);
    // changed_ is set before applying, so even a partial change is rolled back by
    // restoreDisplayMode and the destructor.
    changed_ = true;
    const bool applied = apply(display_, layout);
    // Listeners hear the root size even when applying failed, since the screen may already have
    // grown.
    announceScreen();
    return applied;
  }

  bool restoreDisplayMode() override {
    if (!changed_) return true;
    // On failure changed_ stays true, so a later call or the destructor tries again, and the
    // watcher still holds kChanged.
    if (!apply(display_, original_)) return false;
    changed_ = false;
    // watcher_ is non-null here, because changed_ is set only after the watcher was created and
    // heard kChanged.
    watcher_->tell(kRestored);
    announceScreen();
    return true;
  }

 private:
  void announceScreen() {
    if (screenChanged_) screenChanged_(rootSize(display_));
  }

  Display* display_;
  std::string displayName_;
  RROutput output_;
  ScreenLayout original_;
  std::function<void(Size)> screenChanged_;
  std::unique_ptr<Watcher> watcher_;
  bool changed_ = false;
};

}  // namespace

std::unique_ptr<DisplayModeControl> openDisplayModes(const std::string& displayName,
                                                     std::function<void(Size)> screenChanged) {
  Display* display = XOpenDisplay(displayName.c_str());
  if (!display) return nullptr;
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  std::optional<Output> output;
  if (XRRQueryExtension(display, &eventBase, &errorBase) && XRRQueryVersion(display, &major, &minor) &&
      (major > 1 || (major == 1 && minor >= 2))) {
    output = primaryOutput(display);
  }
  if (!output) {
    XCloseDisplay(display);
    return nullptr;
  }
  return std::make_unique<XrandrDisplayModes>(display, displayName, std::move(*output), std::move(screenChanged));
}

std::optional<int> runDisplayModeWatcher(int argc, char** argv) {
  // Any ordinary invocation gives nullopt, so the program carries on normally.
  if (argc < 3 || std::strcmp(argv[1], kDisplayModeWatcherArgument) != 0) return std::nullopt;
  // argv[2] is the display name; the arguments from the fourth on are the layout.
  const auto original = ScreenLayout::fromArguments(std::span<char* const>(argv + 3, argv + argc));
  // Exit status is 2 for a malformed layout, 1 when the display cannot be opened or the restore
  // fails, and 0 otherwise.
  if (!original) return 2;
  char last = kRestored;
  // Reads one byte at a time and keeps only the last. Reads interrupted by signals are retried;
  // end of file or any other error ends the loop.
  for (char word;;) {
    const ssize_t n = read(STDIN_FILENO, &word, 1);
    if (n == 1) {
      last = word;
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  // If nothing was changed, or the change was already restored, there is nothing to undo.
  if (last != kChanged) return 0;
  Display* display = XOpenDisplay(argv[2]);
  if (!display) return 1;
  const bool restored = apply(display, *original);
  XCloseDisplay(display);
  return restored ? 0 : 1;
}

}  // namespace plumet::platform::desktop
