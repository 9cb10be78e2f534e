// DirectX: switches the screen to another display mode and back, through
// the platform's display-mode control, which it makes when first needed.
#include <memory>

#include "hostobjects/host_context.h"
#include "hostobjects/host_object.h"

namespace plumet::hostobjects {

namespace {

using platform::DisplayModeControl;
using script::NativeCall;
using script::Value;

struct DirectXState {
  HostContext* host;
  std::unique_ptr<DisplayModeControl> display;
  // Starts true, so the first successful setDisplayMode asks for the exclusive full-screen level;
  // restore sets it back to true once the normal level is granted, so the next switch asks again.
  bool needsExclusiveMode = true;

  explicit DirectXState(HostContext* host) : host(host) {}
  // The engine's end hands the screen back, as the release of the
  // control does.
  ~DirectXState() {
    if (display) display->setCooperativeLevel(host->mainWindow(), platform::kCooperativeFullScreen);
  }
  DirectXState(const DirectXState&) = delete;
  DirectXState& operator=(const DirectXState&) = delete;
};

DirectXState& stateOf(NativeCall& call) {
  return call.classData<DirectXState>();
}

// The result stays false unless all three arguments read as 32-bit integers, a control can be made
// and the exclusive level is granted. A control that could not be made leaves display null, so the
// next call tries again.
void setDisplayMode(NativeCall& call) {
  call.result = Value::boolean(false);
  const auto width = int32Argument(call, 1);
  const auto height = int32Argument(call, 2);
  const auto bitsPerPixel = int32Argument(call, 3);
  if (!width || !height || !bitsPerPixel) return;
  DirectXState& state = stateOf(call);
  if (!state.display) state.display = state.host->platform().createDisplayModeControl();
  if (!state.display) return;
  // The level is asked only once: after it is granted, a failed mode change leaves the flag false,
  // and later calls go straight to setDisplayMode.
  if (state.needsExclusiveMode) {
    if (!state.display->setCooperativeLevel(state.host->mainWindow(),
                                            platform::kCooperativeExclusive | platform::kCooperativeFullScreen)) {
      return;
    }
    state.needsExclusiveMode = false;
  }
  call.result = Value::boolean(state.display->setDisplayMode({*width, *height, *bitsPerPixel}));
}

void restore(NativeCall& call) {
  DirectXState& state = stateOf(call);
  // With no control ever made the screen was never switched, so restoring answers true.
  call.result = Value::boolean(true);
  if (!state.display) return;
  if (!state.display->setCooperativeLevel(state.host->mainWindow(), platform::kCooperativeNormal)) {
    call.result = Value::boolean(false);
    return;
  }
  // Set before restoreDisplayMode runs, so a failed restore still leaves the next setDisplayMode
  // asking for the exclusive level.
  state.needsExclusiveMode = true;
  call.result = Value::boolean(state.display->restoreDisplayMode());
}

// Tries a control without keeping it.
void canSetDisplayMode(NativeCall& call) {
  DirectXState& state = stateOf(call);
  // An existing control answers true with no new attempt; otherwise the temporary unique_ptr
  // releases the new control at once.
  call.result = Value::boolean(state.display || state.host->platform().createDisplayModeControl() != nullptr);
}

constexpr script::MethodEntry kMethods[] = {
    {"setDisplayMode", setDisplayMode},
    {"restore", restore},
    {"canSetDisplayMode", canSetDisplayMode},
    {"toString", objectText},
};

constexpr script::NativeClass kDirectX{
    .name = "DirectX",
    .classMethods = kMethods,
};

}  // namespace

void registerDirectX(script::Engine& engine, HostContext& host) {
  script::registerNativeClass(engine, kDirectX, script::owned(std::make_unique<DirectXState>(&host)));
}

}  // namespace plumet::hostobjects
