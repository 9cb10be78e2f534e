// A headless desktop with a window class whose procedure records every
// message before the default procedure handles it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <vector>

#include "platform/headless/headless_platform.h"

namespace plumet::platform::testing {

// One call of the Recorder procedure; the defaulted == lets whole deliveries be compared in
// expectations.
struct Delivered {
  WindowHandle window = 0;
  uint32_t message = 0;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
  bool operator==(const Delivered&) const = default;
};

// googletest calls this to print a Delivered in failure messages; the message is shown in hex, and
// std::dec switches the stream back for the parameters.
inline void PrintTo(const Delivered& d, std::ostream* out) {
  *out << "{window " << d.window << ", message 0x" << std::hex << d.message << std::dec << ", " << d.wParam << ", "
       << d.lParam << "}";
}

class HeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Recording before the default procedure runs means messages it sends in response are recorded
    // after the one that caused them.
    desktop.registerWindowClass({"Recorder",
                                 [this](WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
                                   delivered.push_back({window, message, wParam, lParam});
                                   return desktop.defaultWindowProcedure(window, message, wParam, lParam);
                                 },
                                 0, 0});
  }

  // The frame's corners become position and size; parent and owner default to 0.
  WindowHandle create(uint32_t style, Rect frame, uint32_t exStyle = 0, WindowHandle parent = 0,
                      WindowHandle owner = 0) {
    WindowCreation creation;
    creation.className = "Recorder";
    creation.style = style;
    creation.exStyle = exStyle;
    creation.x = frame.left;
    creation.y = frame.top;
    creation.width = frame.width();
    creation.height = frame.height();
    creation.parent = parent;
    creation.owner = owner;
    return desktop.createWindow(creation);
  }

  // The messages a window received, in order, leaving out those not listed.
  std::vector<uint32_t> received(WindowHandle window, std::vector<uint32_t> only = {}) const {
    // An empty filter keeps every message the window received.
    std::vector<uint32_t> messages;
    for (const Delivered& d : delivered) {
      if (d.window != window) continue;
      if (only.empty() || std::find(only.begin(), only.end(), d.message) != only.end()) messages.push_back(d.message);
    }
    return messages;
  }

  // The last delivery of a message.
  Delivered last(uint32_t message) const {
    const auto found =
        std::find_if(delivered.rbegin(), delivered.rend(), [&](const Delivered& d) { return d.message == message; });
    // With no match it returns a Delivered whose fields are all 0.
    return found == delivered.rend() ? Delivered{} : *found;
  }

  HeadlessPlatform desktop{{.quiet = true}};
  // Tests clear this to record only what follows a given step.
  std::vector<Delivered> delivered;
};

}  // namespace plumet::platform::testing
