// The user-interface thread's message loop.
#pragma once

#include <functional>

#include "platform/windows.h"

namespace plumet::platform {

class MessageLoop {
 public:
  virtual ~MessageLoop() = default;

  // Runs until wm::kQuit; answers its exit code.
  virtual int run() = 0;
  // A nested loop (modal dialogs, blocking script calls): runs until done()
  // answers true or a quit message arrives. A quit is posted again for the
  // outer loop and answers false.
  virtual bool runUntil(const std::function<bool()>& done) = 0;
  // Dispatches what is queued now (due timers included) without waiting;
  // false when a quit message was seen (posted again for the outer loop).
  virtual bool pumpMessages() = 0;
  virtual void postQuitMessage(int exitCode) = 0;

  // Called when the queue is empty, with the count of idle calls since the
  // last message; answers true to be called again before the loop waits.
  virtual void setIdleHandler(std::function<bool(int count)> handler) = 0;
  // Sees every message before it is dispatched; answering true swallows it.
  virtual void setMessageFilter(std::function<bool(const Message&)> filter) = 0;

  // Milliseconds since an arbitrary start (GetTickCount).
  virtual uint32_t tickCount() const = 0;
  // Blocks the thread (Sleep): no message is handled meanwhile, but what
  // the windows show so far is on the screen.
  virtual void sleep(uint32_t milliseconds) = 0;
};

}  // namespace plumet::platform
