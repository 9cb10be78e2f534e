// The message queue, thread timers, the clock and the message loop of the
// headless desktop.
#include <algorithm>
#include <thread>

#include "platform/headless/headless_platform.h"

namespace plumet::platform {

uint64_t HeadlessPlatform::now() const {
  if (!options_.realTime) return virtualNow_;
  const auto elapsed = std::chrono::steady_clock::now() - start_;
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

uint32_t HeadlessPlatform::tickCount() const {
  return static_cast<uint32_t>(now());
}

void HeadlessPlatform::sleep(uint32_t milliseconds) {
  if (options_.realTime) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  } else {
    virtualNow_ += milliseconds;
  }
}

void HeadlessPlatform::advanceClock(uint32_t milliseconds) {
  virtualNow_ += milliseconds;
}

void HeadlessPlatform::queue(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  posted_.push_back({window, message, wParam, lParam, tickCount(), cursor_});
}

bool HeadlessPlatform::postMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (window && !isWindow(window)) return false;
  queue(window, message, wParam, lParam);
  return true;
}

// Like Windows, the quit is a flag, seen once the posted messages are done.
void HeadlessPlatform::postQuitMessage(int exitCode) {
  quit_ = exitCode;
}

uintptr_t HeadlessPlatform::setTimer(WindowHandle window, uintptr_t id, uint32_t milliseconds) {
  if (window && !isWindow(window)) return 0;
  if (!window &&
      std::none_of(timers_.begin(), timers_.end(), [&](const Timer& t) { return !t.window && t.id == id; })) {
    id = nextThreadTimer_++;
  }
  killTimer(window, id);
  const uint32_t interval = std::max(milliseconds, headless::kMinimumTimerInterval);
  timers_.push_back({window, id, interval, now() + interval});
  return id;
}

bool HeadlessPlatform::killTimer(WindowHandle window, uintptr_t id) {
  return std::erase_if(timers_, [&](const Timer& t) { return t.window == window && t.id == id; }) > 0;
}

// Windows' order: posted messages and input, the quit flag, paints, then
// timers. A timer has at most one wm::kTimer pending and starts its next
// interval when that one is taken.
HeadlessPlatform::Next HeadlessPlatform::nextMessage(Message& message, bool takePosted) {
  if (takePosted && !posted_.empty()) {
    message = posted_.front();
    posted_.pop_front();
    return Next::kMessage;
  }
  if (quit_) {
    message = {0, wm::kQuit, static_cast<uintptr_t>(*quit_), 0, tickCount(), cursor_};
    quit_.reset();
    return Next::kQuit;
  }
  if (takePaint(message) || takeTimer(message)) return Next::kMessage;
  return Next::kNothing;
}

// The window is validated as it is taken, so a procedure that does not
// paint is not asked again and again.
bool HeadlessPlatform::takePaint(Message& message) {
  for (const auto& window : windows_) {
    if (window->destroyed || !window->invalid) continue;
    bool shown = true;
    for (const headless::WindowState* w = window.get(); w && shown; w = find(w->parent)) shown = w->visible();
    if (!shown) continue;
    window->invalid = false;
    message = {window->handle, wm::kPaint, 0, 0, tickCount(), cursor_};
    return true;
  }
  return false;
}

bool HeadlessPlatform::takeTimer(Message& message) {
  const uint64_t time = now();
  Timer* due = nullptr;
  for (Timer& timer : timers_) {
    if (timer.due <= time && (!due || timer.due < due->due)) due = &timer;
  }
  if (!due) return false;
  due->due = time + due->interval;
  message = {due->window, wm::kTimer, due->id, 0, tickCount(), cursor_};
  return true;
}

bool HeadlessPlatform::dispatch(const Message& message) {
  const auto filter = messageFilter_;
  if (filter && filter(message)) return true;
  if (message.window) sendMessage(message.window, message.message, message.wParam, message.lParam);
  return false;
}

std::optional<uint64_t> HeadlessPlatform::nextTimerDue() const {
  if (timers_.empty()) return std::nullopt;
  return std::min_element(timers_.begin(), timers_.end(), [](const Timer& a, const Timer& b) { return a.due < b.due; })
      ->due;
}

// In virtual time the clock jumps to the next timer, in real time the loop
// sleeps until then; with no timer left nothing can happen.
bool HeadlessPlatform::waitForEvents(std::optional<uint64_t> due) {
  if (!due) return false;
  if (options_.realTime) {
    std::this_thread::sleep_until(start_ + std::chrono::milliseconds(*due));
  } else {
    virtualNow_ = std::max(virtualNow_, *due);
  }
  return true;
}

HeadlessPlatform::Turn HeadlessPlatform::turn(IdleState& idle, Message& message) {
  pollEvents();
  switch (nextMessage(message)) {
    case Next::kQuit:
      return Turn::kQuit;
    case Next::kMessage:
      idle = {};
      dispatch(message);
      return Turn::kWorked;
    case Next::kNothing:
      break;
  }
  if (!idle.declined) {
    const auto handler = idleHandler_;
    idle.declined = !handler || !handler(idle.count++);
    return Turn::kWorked;
  }
  return waitForEvents(nextTimerDue()) ? Turn::kWorked : Turn::kStill;
}

int HeadlessPlatform::run() {
  IdleState idle;
  for (;;) {
    Message message;
    switch (turn(idle, message)) {
      case Turn::kQuit:
        return static_cast<int>(message.wParam);
      case Turn::kStill:
        return -1;
      case Turn::kWorked:
        break;
    }
  }
}

bool HeadlessPlatform::runUntil(const std::function<bool()>& done) {
  IdleState idle;
  while (!done()) {
    Message message;
    switch (turn(idle, message)) {
      case Turn::kQuit:
        postQuitMessage(static_cast<int>(message.wParam));
        return false;
      case Turn::kStill:
        return false;
      case Turn::kWorked:
        break;
    }
  }
  return true;
}

// Only what is queued now: a handler that posts its message again (a close
// waiting for a running script) meets it in the next pump, not in this one
// for ever.
bool HeadlessPlatform::pumpMessages() {
  pollEvents();
  size_t postedBefore = posted_.size();
  for (;;) {
    Message message;
    const bool takePosted = postedBefore > 0;
    switch (nextMessage(message, takePosted)) {
      case Next::kQuit:
        postQuitMessage(static_cast<int>(message.wParam));
        return false;
      case Next::kMessage:
        if (takePosted) --postedBefore;
        dispatch(message);
        break;
      case Next::kNothing:
        return true;
    }
  }
}

}  // namespace plumet::platform
