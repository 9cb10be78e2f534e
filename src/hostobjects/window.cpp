// Window: a script's hold on a native window by its handle. Every value for
// one handle shares one record (its event handlers among them); the first
// takes over the window's procedure, and the last one gone gives it back.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "base/text.h"
#include "hostobjects/host_context.h"
#include "hostobjects/host_object.h"
#include "script/runtime/arrays.h"
#include "script/runtime/collector.h"
#include "script/runtime/conversions.h"
#include "script/runtime/engine.h"
#include "script/runtime/members.h"
#include "script/runtime/property_table.h"
#include "script/runtime/strings.h"

namespace plumet::hostobjects {

namespace {

using platform::Rect;
using platform::WindowHandle;
using script::NativeCall;
using script::Tag;
using script::Value;

namespace wm = platform::wm;

// Each index must match the Event enum below, because eventProperties pairs kEvents[I] with Event
// I.
constexpr std::string_view kEvents[] = {"onQueryClose", "onClose",      "onEnter",        "onLeave",         "onHover",
                                        "onSize",       "onMove",       "onExitSizeMove", "onEnterSizeMove", "onMoving",
                                        "onSizing",     "onDeactivate", "onActivate",     "onMessage"};
// Indexes into WindowRecord::events; kEventCount sizes that array and the generated list of event
// properties.
enum Event : size_t {
  kOnQueryClose,
  kOnClose,
  kOnEnter,
  kOnLeave,
  kOnHover,
  kOnSize,
  kOnMove,
  kOnExitSizeMove,
  kOnEnterSizeMove,
  kOnMoving,
  kOnSizing,
  kOnDeactivate,
  kOnActivate,
  kOnMessage,
  kEventCount,
};

// Private messages a window's owner sends to stop and resume hover tracking.
constexpr uint32_t kTrackingOff = 0x8291;
constexpr uint32_t kTrackingOn = 0x8292;
// Timer id set on the window for hover ticks; trackHover ignores timer messages with any other id.
constexpr uintptr_t kHoverTimer = 100;
// Interval between onHover firings while the cursor stays inside.
constexpr uint32_t kHoverPeriodMs = 500;

// One record per handle, shared by all values for it: the displaced procedure, the hover state and
// the handlers.
struct WindowRecord {
  WindowHandle handle = 0;
  // The procedure displaced when the record took over the window. passOn calls it for each
  // message, and release puts it back when the last value goes.
  platform::WindowProcedure previous;
  // Hover tracking stays on until the window receives kTrackingOff.
  bool tracking = true;
  // Whether onEnter has fired for the current visit of the cursor.
  bool inside = false;
  std::array<Value, kEventCount> events{};
  Value wrapper;  // `this` for the handlers: the value that wrapped it first
};

struct Registry;

// A Window value's data: its share of the record.
struct WindowValue {
  // Holding the registry keeps it alive for the destructor's release call.
  WindowValue(std::shared_ptr<Registry> owner, std::shared_ptr<WindowRecord> shared)
      : registry(std::move(owner)), record(std::move(shared)) {}
  ~WindowValue();
  // Copying would call release twice for a single counted share.
  WindowValue(const WindowValue&) = delete;
  WindowValue& operator=(const WindowValue&) = delete;

  std::shared_ptr<Registry> registry;
  std::shared_ptr<WindowRecord> record;
};

// The records by handle, each with the number of values sharing it.
struct Registry : std::enable_shared_from_this<Registry> {
  script::Engine& engine;
  HostContext& host;
  struct Entry {
    std::shared_ptr<WindowRecord> record;
    // Number of live WindowValue objects for the handle; the entry is erased when it reaches zero.
    int count = 0;
  };
  // Handle 0 also gets an entry, for values that stand for no window.
  std::map<WindowHandle, Entry> entries;
  // Set by registerWindow right after registration; wrap needs it to make instances.
  script::ClassRecord* cls = nullptr;

  Registry(script::Engine& e, HostContext& h) : engine(e), host(h) {}

  platform::Platform& platform() { return host.platform(); }
  Value wrap(WindowHandle handle);
  void release(WindowHandle handle);
  intptr_t dispatch(WindowRecord& record, uint32_t message, uintptr_t wParam, intptr_t lParam);
  bool fire(WindowRecord& record, Event event, std::vector<Value> arguments = {});
  void trackHover(WindowRecord& record, uint32_t message, uintptr_t wParam);
  void leave(WindowRecord& record);
  void drag(WindowRecord& record, Event event, uintptr_t edge, Rect& rect);
  intptr_t passOn(WindowRecord& record, uint32_t message, uintptr_t wParam, intptr_t lParam);
};

// Builds a plain object with Integer members, used for drag rectangles and clientRect.
Value rectObject(script::Engine& engine, std::initializer_list<std::pair<std::string_view, int64_t>> members) {
  const Value object = Value::fromObject(script::newObject(engine));
  for (const auto& [name, number] : members)
    script::setMember(engine, object, engine.intern(name), Value::fromInteger(number));
  return object;
}

// Each destroyed value gives back one share of its handle's count.
WindowValue::~WindowValue() {
  registry->release(record->handle);
}

const script::NativeClass& windowClass();

// Creates or reuses the record for the handle, counts one more share and makes a new Window
// instance over it. Only the first value for a live handle subclasses the window.
Value Registry::wrap(WindowHandle handle) {
  Entry& entry = entries[handle];
  if (!entry.record) {
    entry.record = std::make_shared<WindowRecord>();
    entry.record->handle = handle;
  }
  ++entry.count;
  Value value;
  script::makeInstance(engine, *cls, script::owned(std::make_unique<WindowValue>(shared_from_this(), entry.record)),
                       value);
  if (entry.count == 1) {
    // The first value becomes `this` for every handler; markWindow keeps it alive while any value
    // for the handle exists.
    entry.record->wrapper = value;
    // The null handle stands for "no window": nothing to take over.
    if (handle && platform().isWindow(handle)) {
      // The installed procedure holds only a weak reference. Once the record is gone, messages
      // fall through to the default procedure instead of reaching a freed record.
      std::weak_ptr<WindowRecord> weak = entry.record;
      entry.record->previous = platform().setWindowProcedure(
          handle, [this, weak](WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
            const std::shared_ptr<WindowRecord> record = weak.lock();
            if (!record) return platform().defaultWindowProcedure(window, message, wParam, lParam);
            return dispatch(*record, message, wParam, lParam);
          });
    }
  }
  return value;
}

// Unknown handles, and releases that leave shares, do nothing. On the last share, the entry is
// erased and the old procedure restored.
void Registry::release(WindowHandle handle) {
  const auto found = entries.find(handle);
  if (found == entries.end() || --found->second.count > 0) return;
  // Moved out so the record outlives erasing its entry and `previous` can still be used below.
  const std::shared_ptr<WindowRecord> record = std::move(found->second.record);
  entries.erase(found);
  // A destroyed window, or one never taken over (no previous procedure), needs nothing restored.
  if (handle && platform().isWindow(handle) && record->previous) {
    platform().setWindowProcedure(handle, record->previous);
  }
}

// Returns false without calling when no Function handler is set; otherwise returns the call's
// outcome. The argument count is put first, so onMove gets (2, x, y).
bool Registry::fire(WindowRecord& record, Event event, std::vector<Value> arguments) {
  const Value handler = record.events[event];
  if (!handler.is(Tag::Function)) return false;
  arguments.insert(arguments.begin(), Value::fromInteger(static_cast<int64_t>(arguments.size())));
  // The wrapper may be the only hold on itself while the handler runs.
  const Value self = record.wrapper;
  return script::callFunctionValue(engine, self, handler, arguments);
}

intptr_t Registry::passOn(WindowRecord& record, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // onMessage sees each message with wParam cut to 32 bits and lParam as a signed 32-bit value.
  // Its result is ignored, and the message then goes to the previous procedure or, without one, to
  // the default procedure.
  if (record.events[kOnMessage].is(Tag::Function)) {
    fire(record, kOnMessage,
         {Value::fromInteger(message), Value::fromInteger(static_cast<int64_t>(static_cast<uint32_t>(wParam))),
          Value::fromInteger(static_cast<int32_t>(lParam))});
  }
  if (record.previous) return record.previous(record.handle, message, wParam, lParam);
  return platform().defaultWindowProcedure(record.handle, message, wParam, lParam);
}

// Each message reaches its own handler first, then onMessage, then the
// window's own procedure.
intptr_t Registry::dispatch(WindowRecord& record, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case wm::kClose:
      // A close is vetoed only when onQueryClose exists, runs and leaves a false engine result.
      // Then 0 is returned, and neither onClose nor the window's own procedure sees the close.
      if (record.events[kOnQueryClose].is(Tag::Function) && fire(record, kOnQueryClose) &&
          !script::toBoolean(script::engineResult(engine))) {
        return 0;
      }
      fire(record, kOnClose);
      // For the main window, the original procedure is put back and kCloseByScript is posted
      // instead of passing the close on. With previous cleared, a later release has nothing to
      // restore.
      if (record.handle == host.mainWindow()) {
        // The projector closes down in its own time, outside this handler.
        if (record.previous) platform().setWindowProcedure(record.handle, record.previous);
        record.previous = nullptr;
        platform().postMessage(record.handle, kCloseByScript);
        return 0;
      }
      break;
    case wm::kSize:
      // onSize gets the size type, then width and height from the low and high 16 bits of lParam:
      // 0x00C80140 gives width 320 and height 200.
      fire(record, kOnSize,
           {Value::fromInteger(static_cast<int64_t>(wParam)), Value::fromInteger(lParam & 0xFFFF),
            Value::fromInteger((lParam >> 16) & 0xFFFF)});
      break;
    case wm::kMove:
      // x comes from the low 16 bits of lParam, y from the high 16 bits.
      fire(record, kOnMove, {Value::fromInteger(lParam & 0xFFFF), Value::fromInteger((lParam >> 16) & 0xFFFF)});
      break;
    case wm::kActivateApp:
      // A nonzero wParam means the application is being activated.
      fire(record, wParam ? kOnActivate : kOnDeactivate);
      break;
    case wm::kMoving:
    case wm::kSizing:
      // lParam points at the rectangle being dragged, which drag may change in place; a null
      // pointer skips the handler.
      if (lParam)
        drag(record, message == wm::kMoving ? kOnMoving : kOnSizing, wParam, *reinterpret_cast<Rect*>(lParam));
      break;
    case wm::kEnterSizeMove:
      fire(record, kOnEnterSizeMove);
      break;
    case wm::kExitSizeMove:
      fire(record, kOnExitSizeMove);
      break;
    case wm::kMouseMove:
    // Mouse moves and timer ticks both drive hover tracking, then pass on like any other message.
    case wm::kTimer:
      trackHover(record, message, wParam);
      break;
    case kTrackingOff:
    case kTrackingOn:
      // These private messages still reach onMessage and the previous procedure afterwards.
      record.tracking = message == kTrackingOn;
      break;
  }
  return passOn(record, message, wParam, lParam);
}

// The handler sees the rectangle being dragged as an object; each side it
// leaves an Integer becomes the rectangle's.
void Registry::drag(WindowRecord& record, Event event, uintptr_t edge, Rect& rect) {
  // No object is built when no handler exists.
  if (!record.events[event].is(Tag::Function)) return;
  const Value object =
      rectObject(engine, {{"left", rect.left}, {"top", rect.top}, {"right", rect.right}, {"bottom", rect.bottom}});
  // Pinned so a collection while the handler runs cannot reclaim the object before its sides are
  // read back.
  const uint32_t pin = script::pinValue(engine, object);
  if (fire(record, event, {Value::fromInteger(static_cast<int64_t>(edge)), object})) {
    // Sides are copied back only after a successful call. A member that was removed or holds a
    // non-Integer keeps the old side, and values are clamped to int32.
    for (auto [name, side] :
         {std::pair{"left", &rect.left}, {"top", &rect.top}, {"right", &rect.right}, {"bottom", &rect.bottom}}) {
      const Value* member = script::findProperty(object.object, engine.intern(name));
      if (!member || !member->is(Tag::Integer)) continue;
      *side = static_cast<int>(std::clamp<int64_t>(member->integer, INT32_MIN, INT32_MAX));
    }
  }
  script::unpinValue(engine, pin);
}

void Registry::trackHover(WindowRecord& record, uint32_t message, uintptr_t wParam) {
  // Does nothing while tracking is off, or when none of onEnter, onLeave and onHover is set.
  if (!record.tracking) return;
  if (!record.events[kOnEnter].is(Tag::Function) && !record.events[kOnLeave].is(Tag::Function) &&
      !record.events[kOnHover].is(Tag::Function)) {
    return;
  }
  // Timer messages with other ids belong to the window itself.
  if (message == wm::kTimer && wParam != kHoverTimer) return;
  // The cursor is tested against the window rectangle on every move and every tick; being outside
  // means leaving.
  const bool inside = platform().windowRect(record.handle).contains(platform().cursorPos());
  if (!inside) return leave(record);
  if (message == wm::kTimer) {
    fire(record, kOnHover);
    return;
  }
  // Capturing the mouse keeps move messages arriving once the cursor is outside, so the leave can
  // be seen.
  if (platform().capture() != record.handle) platform().setCapture(record.handle);
  // onEnter and the hover timer start once per visit; later moves only keep the capture.
  if (record.inside) return;
  platform().setTimer(record.handle, kHoverTimer, kHoverPeriodMs);
  record.inside = true;
  fire(record, kOnEnter);
}

void Registry::leave(WindowRecord& record) {
  // Capture is released only if this window holds it; the timer is stopped, and inside is cleared
  // after onLeave runs.
  if (platform().capture() == record.handle) platform().releaseCapture();
  platform().killTimer(record.handle, kHoverTimer);
  fire(record, kOnLeave);
  record.inside = false;
}

// ---- members

Registry& registryOf(NativeCall& call) {
  // Class data is a shared_ptr to the registry, set by registerWindow for both Window and
  // getMainWnd.
  return *call.classData<std::shared_ptr<Registry>>();
}

// The receiver's handle while it names a window; 0 otherwise.
WindowHandle liveHandle(NativeCall& call) {
  // Calls on the Window class value itself have no handle.
  if (call.onClassValue()) return 0;
  const WindowHandle handle = call.instance<WindowValue>().record->handle;
  // A handle whose window has been destroyed reads as 0, so the members that check it do nothing.
  return handle && registryOf(call).platform().isWindow(handle) ? handle : 0;
}

// The window rectangle in its parent's client coordinates (the screen's for
// a top-level window).
Rect parentRect(platform::Platform& platform, WindowHandle window) {
  // A child whose frame starts at screen (500,300), under a parent whose client origin is at
  // (400,200), gets left 100 and top 100 and keeps its size.
  const Rect frame = platform.windowRect(window);
  const WindowHandle parent = platform.parent(window);
  if (!parent) return frame;
  const platform::Point origin = platform.screenToClient(parent, {frame.left, frame.top});
  return Rect::fromPositionAndSize(origin, frame.size());
}

void placeWindow(platform::Platform& platform, WindowHandle window, const Rect& rect) {
  // Shows the window without activating it or changing its z-order.
  platform.setWindowPos(window, 0, rect.left, rect.top, rect.width(), rect.height(),
                        platform::swp::kShowWindow | platform::swp::kNoActivate | platform::swp::kNoZOrder);
}

Value windowValue(NativeCall& call, WindowHandle handle) {
  // Each call makes a new value, which shares the record with the other values for the same
  // handle.
  return registryOf(call).wrap(handle);
}

// ---- properties

template <typename Read>
void readLive(NativeCall& call, Read read) {
  // The result is left untouched when the handle is not live.
  if (const WindowHandle handle = liveHandle(call)) call.result = read(registryOf(call).platform(), handle);
}

void getCaption(NativeCall& call) {
  readLive(call, [&](platform::Platform& platform, WindowHandle window) {
    return script::stringFromAnsi(call.engine, platform.windowText(window));
  });
}

void setCaption(NativeCall& call) {
  if (const WindowHandle window = liveHandle(call)) {
    registryOf(call).platform().setWindowText(window, script::toAnsi(call.engine, *call.args.at(1)));
  }
}

// Each edge of the parent-coordinate rectangle: left and top move that edge
// alone; width and height move the right or bottom edge.
enum class Edge { kLeft, kTop, kWidth, kHeight };

template <Edge edge>
void getEdge(NativeCall& call) {
  readLive(call, [](platform::Platform& platform, WindowHandle window) {
    // A rectangle spanning 10..110 by 20..70 reads as left 10, top 20, width 100 and height 50.
    const Rect rect = parentRect(platform, window);
    switch (edge) {
      case Edge::kLeft:
        return Value::fromInteger(rect.left);
      case Edge::kTop:
        return Value::fromInteger(rect.top);
      case Edge::kWidth:
        return Value::fromInteger(rect.width());
      case Edge::kHeight:
        return Value::fromInteger(rect.height());
    }
    return Value::undefined();
  });
}

// Setting left or top keeps the right or bottom edge, so the size changes. Width and height keep
// left and top: setting left from 10 to 30 on 10..110 leaves width 80. A dead window or a
// non-Integer write is ignored.
template <Edge edge>
void setEdge(NativeCall& call) {
  const WindowHandle window = liveHandle(call);
  const auto value = call.args.integer(1);
  if (!window || !value) return;
  platform::Platform& platform = registryOf(call).platform();
  Rect rect = parentRect(platform, window);
  const int number = static_cast<int>(*value);
  switch (edge) {
    case Edge::kLeft:
      rect.left = number;
      break;
    case Edge::kTop:
      rect.top = number;
      break;
    case Edge::kWidth:
      rect.right = rect.left + number;
      break;
    case Edge::kHeight:
      rect.bottom = rect.top + number;
      break;
  }
  placeWindow(platform, window, rect);
}

void getParent(NativeCall& call) {
  if (const WindowHandle window = liveHandle(call)) {
    call.result = windowValue(call, registryOf(call).platform().parent(window));
  }
}

void setParent(NativeCall& call) {
  const WindowHandle window = liveHandle(call);
  // The argument must be a Window value; otherwise nothing changes.
  const auto* parent = script::instanceOf<WindowValue>(*call.args.at(1), windowClass());
  if (!window || parent == nullptr) return;
  registryOf(call).platform().setParent(window, parent->record->handle);
}

void getHandle(NativeCall& call) {
  if (const WindowHandle window = liveHandle(call)) call.result = Value::fromInteger(static_cast<int64_t>(window));
}

void getClassName(NativeCall& call) {
  readLive(call, [&](platform::Platform& platform, WindowHandle window) {
    return script::stringFromAnsi(call.engine, platform.className(window));
  });
}

void getVisible(NativeCall& call) {
  readLive(call, [](platform::Platform& platform, WindowHandle window) {
    return Value::boolean(platform.isVisible(window));
  });
}

void getEnable(NativeCall& call) {
  readLive(call, [](platform::Platform& platform, WindowHandle window) {
    return Value::boolean(platform.isEnabled(window));
  });
}

void setEnable(NativeCall& call) {
  if (const WindowHandle window = liveHandle(call)) {
    registryOf(call).platform().enableWindow(window, script::toBoolean(*call.args.at(1)));
  }
}

void getWindowState(NativeCall& call) {
  readLive(call, [&](platform::Platform& platform, WindowHandle window) {
    // Minimized is checked before maximized.
    const char* state = platform.isIconic(window) ? "minimized" : platform.isZoomed(window) ? "maximized" : "normal";
    return script::stringFromAnsi(call.engine, state);
  });
}

void setWindowState(NativeCall& call) {
  const WindowHandle window = liveHandle(call);
  if (!window) return;
  int command = 0;
  // An Integer is used as the show command as given. A string is matched case-insensitively to
  // normal, maximized or minimized. Anything else, or a command of 0, does nothing.
  if (const auto number = call.args.integer(1)) {
    command = static_cast<int>(*number);
  } else if (const auto name = call.args.string(1)) {
    const std::string state = text::utf16ToAnsi(*name);
    command = text::equalsIgnoringCase(state, "normal")      ? platform::sw::kShowNormal
              : text::equalsIgnoringCase(state, "maximized") ? platform::sw::kShowMaximized
              : text::equalsIgnoringCase(state, "minimized") ? platform::sw::kMinimize
                                                             : 0;
  }
  if (command != 0) registryOf(call).platform().showWindow(window, command);
}

void getClientRect(NativeCall& call) {
  readLive(call, [&](platform::Platform& platform, WindowHandle window) {
    // The client rectangle is given as left, top, width and height, unlike the edge members'
    // parent coordinates.
    const Rect rect = platform.clientRect(window);
    return rectObject(call.engine,
                      {{"left", rect.left}, {"top", rect.top}, {"width", rect.width()}, {"height", rect.height()}});
  });
}

// ---- methods

void show(NativeCall& call) {
  if (const WindowHandle window = liveHandle(call)) registryOf(call).platform().showWindow(window, platform::sw::kShow);
}

void hide(NativeCall& call) {
  if (const WindowHandle window = liveHandle(call)) registryOf(call).platform().showWindow(window, platform::sw::kHide);
}

void close(NativeCall& call) {
  // Posted rather than handled here, so onQueryClose and onClose run later when the window
  // processes the message.
  if (const WindowHandle window = liveHandle(call)) registryOf(call).platform().postMessage(window, wm::kClose);
}

// Each handle gets a new Window value, stored at indices 0, 1, 2 and so on.
Value windowArray(NativeCall& call, const std::vector<WindowHandle>& windows) {
  const Value array = script::newArray(call.engine);
  int64_t index = 0;
  for (const WindowHandle window : windows) {
    script::setElement(call.engine, *array.array, index++, windowValue(call, window));
  }
  return array;
}

// Every descendant, each before its own children.
void collectDescendants(platform::Platform& platform, WindowHandle window, std::vector<WindowHandle>& into) {
  // Depth-first preorder: for a window with children B (which has child C) and D, the order is B,
  // C, D.
  for (const WindowHandle child : platform.childWindows(window)) {
    into.push_back(child);
    collectDescendants(platform, child, into);
  }
}

void getChildren(NativeCall& call) {
  const WindowHandle window = liveHandle(call);
  if (!window) return;
  std::vector<WindowHandle> children;
  collectDescendants(registryOf(call).platform(), window, children);
  call.result = windowArray(call, children);
}

// find(className, title): the first top-level window matching the given
// strings; a value for the null handle when none does.
void find(NativeCall& call) {
  platform::Platform& platform = registryOf(call).platform();
  const auto className = call.args.string(1);
  const auto title = call.args.string(2);
  WindowHandle found = 0;
  // An absent class name or title matches any window; comparisons are exact, after converting the
  // script strings to ANSI.
  for (const WindowHandle window : platform.topLevelWindows()) {
    if (className && platform.className(window) != text::utf16ToAnsi(*className)) continue;
    if (title && platform.windowText(window) != text::utf16ToAnsi(*title)) continue;
    found = window;
    break;
  }
  call.result = windowValue(call, found);
}

void bringToTop(NativeCall& call) {
  if (const WindowHandle window = liveHandle(call)) registryOf(call).platform().setForegroundWindow(window);
}

template <bool extended>
void modifyStyle(NativeCall& call) {
  const WindowHandle window = liveHandle(call);
  if (!window) return;
  platform::Platform& platform = registryOf(call).platform();
  // Bits in argument 1 are cleared before those in argument 2 are set, so a bit in both ends up
  // set; missing arguments count as 0.
  const auto remove = static_cast<uint32_t>(call.args.integer(1).value_or(0));
  const auto add = static_cast<uint32_t>(call.args.integer(2).value_or(0));
  if (extended) {
    platform.setExStyle(window, (platform.exStyle(window) & ~remove) | add);
  } else {
    platform.setStyle(window, (platform.style(window) & ~remove) | add);
  }
  // Applies the changed style to the frame without moving, sizing or reordering the window.
  platform.setWindowPos(window, 0, 0, 0, 0, 0,
                        platform::swp::kNoSize | platform::swp::kNoMove | platform::swp::kNoZOrder |
                            platform::swp::kNoActivate | platform::swp::kFrameChanged | platform::swp::kShowWindow);
}

void move(NativeCall& call) {
  const WindowHandle window = liveHandle(call);
  if (!window) return;
  platform::Platform& platform = registryOf(call).platform();
  Rect rect = parentRect(platform, window);
  int* edges[] = {&rect.left, &rect.top, &rect.right, &rect.bottom};
  // Arguments 1 to 4 replace left, top, right and bottom in parent coordinates; any that is not an
  // Integer keeps the current edge.
  for (int i = 0; i < 4; ++i) {
    if (const auto edge = call.args.integer(i + 1)) *edges[i] = static_cast<int>(*edge);
  }
  platform.moveWindow(window, rect, true);
}

void create(NativeCall& call) {
  const auto className = call.args.string(1);
  // Without a class name the result is left untouched; otherwise it is a visible 200×20 child at
  // the main window's top-left, or null if creation fails.
  if (!className) return;
  Registry& registry = registryOf(call);
  platform::WindowCreation creation;
  creation.className = text::utf16ToAnsi(*className);
  creation.style = platform::ws::kChild | platform::ws::kVisible;
  creation.x = 0;
  creation.y = 0;
  creation.width = 200;
  creation.height = 20;
  creation.parent = registry.host.mainWindow();
  const WindowHandle window = registry.platform().createWindow(creation);
  call.result = window ? windowValue(call, window) : Value::null();
}

void getWindowsByName(NativeCall& call) {
  platform::Platform& platform = registryOf(call).platform();
  const Value* title = call.args.at(1);
  // An absent title gives the empty string, which lists every top-level window; otherwise titles
  // match case-insensitively.
  const std::string wanted = title ? script::toAnsi(call.engine, *title) : std::string();
  std::vector<WindowHandle> matching;
  for (const WindowHandle window : platform.topLevelWindows()) {
    if (wanted.empty() || text::equalsIgnoringCase(platform.windowText(window), wanted)) matching.push_back(window);
  }
  call.result = windowArray(call, matching);
}

void update(NativeCall& call) {
  if (const WindowHandle window = liveHandle(call)) {
    call.result = Value::boolean(registryOf(call).platform().updateWindow(window));
  }
}

// Centred on the owner, or on the work area when it has none.
void center(NativeCall& call) {
  const WindowHandle window = liveHandle(call);
  if (!window) return;
  platform::Platform& platform = registryOf(call).platform();
  const WindowHandle owner = platform.owner(window);
  const Rect around = owner && platform.isVisible(owner) ? platform.windowRect(owner) : platform.workArea();
  const Rect frame = platform.windowRect(window);
  // A 200×100 window in a 1000×800 area at (0,0) is placed at (400,350).
  Rect placed = Rect::fromPositionAndSize(
      {around.left + (around.width() - frame.width()) / 2, around.top + (around.height() - frame.height()) / 2},
      frame.size());
  // A child is positioned in its parent's client coordinates, so the screen point is converted
  // first.
  if (const WindowHandle parent = platform.parent(window)) {
    placed = Rect::fromPositionAndSize(platform.screenToClient(parent, {placed.left, placed.top}), placed.size());
  }
  platform.setWindowPos(window, 0, placed.left, placed.top, 0, 0,
                        platform::swp::kNoSize | platform::swp::kNoZOrder | platform::swp::kNoActivate);
}

// The window's top-left corner glides from one point to another a pixel per
// step, `delay` milliseconds apart, and the call returns once it is there.
void glide(platform::Platform& platform, WindowHandle window, platform::Point from, platform::Point to,
           uint32_t delay) {
  const auto place = [&](int x, int y) {
    platform.setWindowPos(window, 0, x, y, 0, 0,
                          platform::swp::kShowWindow | platform::swp::kNoZOrder | platform::swp::kNoSize);
    platform.updateWindow(window);
  };
  // Equal points place nothing at all.
  if (from == to) return;
  // A vertical glide steps y instead, since a zero x distance would divide by zero below.
  if (from.x == to.x) {
    const int step = to.y > from.y ? 1 : -1;
    place(from.x, from.y);
    for (int y = from.y; y != to.y;) {
      platform.sleep(delay);
      y += step;
      place(from.x, y);
    }
    return;
  }
  // Otherwise x moves one pixel per step and y follows in proportion, computed in 64 bits: from
  // (0,0) to (4,2) visits (1,0), (2,1), (3,1), (4,2).
  const int64_t distance = std::abs(static_cast<int64_t>(to.x) - from.x);
  const int step = to.x > from.x ? 1 : -1;
  place(from.x, from.y);
  for (int64_t k = 1; k <= distance; ++k) {
    platform.sleep(delay);
    place(static_cast<int>(from.x + step * k),
          static_cast<int>(from.y + (static_cast<int64_t>(to.y) - from.y) * k / distance));
  }
}

// An Integer argument within [0, last]; absent gives `absent`, anything
// else `last`.
int64_t choice(const script::Arguments& args, int64_t i, int64_t absent, int64_t last) {
  // With last 3, a missing argument gives `absent`, 2 gives 2, and 7 or a string gives 3.
  if (args.at(i) == nullptr) return absent;
  const auto number = args.integer(i);
  return number && *number >= 0 && *number <= last ? *number : last;
}

uint32_t delayArgument(const script::Arguments& args, int64_t i) {
  constexpr int64_t kDefaultDelay = 10;
  const int64_t delay = args.integer(i).value_or(kDefaultDelay);
  // A missing or non-Integer delay gives 10 ms, as does a negative one; anything above 32 bits
  // becomes UINT32_MAX.
  return static_cast<uint32_t>(delay < 0 ? kDefaultDelay : std::min<int64_t>(delay, UINT32_MAX));
}

void fly2(NativeCall& call) {
  const WindowHandle window = liveHandle(call);
  std::array<int64_t, 5> numbers{};
  // All five arguments (x1, y1, x2, y2, delay) must be Integers; a dead window or a negative delay
  // also does nothing.
  for (int i = 0; i < 5; ++i) {
    const auto number = call.args.integer(i + 1);
    if (!number) return;
    numbers[i] = *number;
  }
  if (!window || numbers[4] < 0) return;
  // Within X's 16-bit coordinates: no distance makes the glide endless.
  const auto coordinate = [&](int i) {
    return static_cast<int>(std::clamp<int64_t>(numbers[i], INT16_MIN, INT16_MAX));
  };
  glide(registryOf(call).platform(), window, {coordinate(0), coordinate(1)}, {coordinate(2), coordinate(3)},
        static_cast<uint32_t>(std::min<int64_t>(numbers[4], UINT32_MAX)));
}

// animate(time, flags): shows or hides the window with an effect, as long
// as the time says.
void animate(NativeCall& call) {
  const WindowHandle window = liveHandle(call);
  const auto time = call.args.integer(1);
  const auto flags = call.args.integer(2);
  if (!window || !time || !flags) return;
  // Times outside the unsigned 32-bit range give false, and the && order keeps animateWindow from
  // running then.
  call.result = Value::boolean(
      *time >= 0 && *time <= UINT32_MAX &&
      registryOf(call).platform().animateWindow(window, static_cast<uint32_t>(*time), static_cast<uint32_t>(*flags)));
}

// fly(corner, direction, show, delay): in from beyond the work area to its
// corner, or out again.
void fly(NativeCall& call) {
  const WindowHandle window = liveHandle(call);
  if (!window) return;
  platform::Platform& platform = registryOf(call).platform();
  const int64_t corner = choice(call.args, 1, 0, 3);     // bottom-right, top-right, top-left, bottom-left
  const int64_t direction = choice(call.args, 2, 0, 2);  // horizontally, vertically, diagonally
  // The window shows unless a third argument is given and is false.
  const bool show = call.args.at(3) == nullptr || script::toBoolean(*call.args.at(3));
  const uint32_t delay = delayArgument(call.args, 4);
  const Rect area = platform.workArea();
  const platform::Size size = platform.windowRect(window).size();
  // Corners 0 and 1 are on the right, corners 0 and 3 at the bottom.
  const bool right = corner <= 1, bottom = corner == 0 || corner == 3;
  // With corner 0, a 300×200 window in a work area ending at (1920,1040) targets (1620,840).
  const platform::Point target{right ? area.right - size.width : area.left,
                               bottom ? area.bottom - size.height : area.top};
  platform::Point outside = target;
  // Direction 0 moves only x off the area, 1 only y, and 2 both; the outside point puts the window
  // just fully beyond the area's edge.
  if (direction != 1) outside.x = right ? area.right : area.left - size.width;
  if (direction != 0) outside.y = bottom ? area.bottom : area.top - size.height;
  // Hiding glides the reverse path; either way the call blocks for about the distance times the
  // delay.
  if (show) {
    glide(platform, window, outside, target, delay);
  } else {
    glide(platform, window, target, outside, delay);
  }
}

// ---- events, construction and the class

template <Event event>
void getEvent(NativeCall& call) {
  // A dead handle leaves the result untouched; a stored handler reads back as the function, and no
  // handler reads as null.
  if (liveHandle(call)) {
    const Value& handler = call.instance<WindowValue>().record->events[event];
    call.result = handler.is(Tag::Function) ? handler : Value::null();
  }
}

template <Event event>
void setEvent(NativeCall& call) {
  // Writes that are not Functions leave the current handler in place.
  if (liveHandle(call) && call.args.at(1)->is(Tag::Function)) {
    call.instance<WindowValue>().record->events[event] = *call.args.at(1);
  }
}

// Generates one property per Event, pairing kEvents[I] with getEvent and setEvent for index I.
template <size_t... I>
constexpr auto eventProperties(std::index_sequence<I...>) {
  return std::array<script::PropertyEntry, sizeof...(I)>{
      script::PropertyEntry{kEvents[I], getEvent<static_cast<Event>(I)>, setEvent<static_cast<Event>(I)>}...};
}

constexpr script::PropertyEntry kOwnProperties[] = {
    {"caption", getCaption, setCaption},
    {"left", getEdge<Edge::kLeft>, setEdge<Edge::kLeft>},
    {"top", getEdge<Edge::kTop>, setEdge<Edge::kTop>},
    {"width", getEdge<Edge::kWidth>, setEdge<Edge::kWidth>},
    {"height", getEdge<Edge::kHeight>, setEdge<Edge::kHeight>},
    {"parent", getParent, setParent},
    {"handle", getHandle},
    {"className", getClassName},
    {"visible", getVisible},
    {"enable", getEnable, setEnable},
    {"windowState", getWindowState, setWindowState},
    {"clientRect", getClientRect},
};

// The own properties come first, then the 14 event properties.
constexpr auto kProperties =
    script::concatenated(std::to_array(kOwnProperties), eventProperties(std::make_index_sequence<kEventCount>()));

constexpr script::MethodEntry kMethods[] = {
    {"toString", objectText},
    {"show", show},
    {"hide", hide},
    {"close", close},
    {"getChildren", getChildren},
    {"bringToTop", bringToTop},
    {"modifyStyle", modifyStyle<false>},
    {"modifyStyleEx", modifyStyle<true>},
    {"move", move},
    {"update", update},
    {"center", center},
    {"fly", fly},
    {"fly2", fly2},
    {"animate", animate},
};

// find, create and getWindowsByName work from the registry alone and need no receiver handle.
constexpr script::MethodEntry kClassMethods[] = {
    {"toString", objectText},
    {"find", find},
    {"create", create},
    {"getWindowsByName", getWindowsByName},
};

// Window(h) and new Window(h): a value for a live handle, else null.
void construct(NativeCall& call) {
  // Handles of 0 or less, non-Integers and destroyed windows give null; calling Window and using
  // new behave the same.
  const auto handle = call.args.integer(1);
  const bool live = handle && *handle > 0 && registryOf(call).platform().isWindow(static_cast<WindowHandle>(*handle));
  call.result = live ? windowValue(call, static_cast<WindowHandle>(*handle)) : Value::null();
}

// The record's handlers and first wrapper live as long as any value does.
void markWindow(script::Engine& engine, void* data) {
  // Every value for a handle marks the same handlers and wrapper, so reaching any one of them
  // keeps them all.
  const WindowRecord& record = *static_cast<WindowValue*>(data)->record;
  for (const Value& handler : record.events) script::markValue(engine, handler);
  script::markValue(engine, record.wrapper);
}

constexpr script::NativeClass kWindow{
    .name = "Window",
    .methods = kMethods,
    .classMethods = kClassMethods,
    .properties = kProperties,
    .call = construct,
    .construct = construct,
    .otherMembers = script::OtherMembers::Undefined,
    .markData = markWindow,
};

const script::NativeClass& windowClass() {
  return kWindow;
}

// Published as Integer globals by registerWindow, for use as animate's flags.
constexpr std::pair<std::string_view, int64_t> kAnimationFlags[] = {
    {"$AW_SLIDE", 0x40000},  {"$AW_ACTIVATE", 0x20000}, {"$AW_BLEND", 0x80000},
    {"$AW_HIDE", 0x10000},   {"$AW_CENTER", 0x10},      {"$AW_HOR_POSITIVE", 1},
    {"$AW_HOR_NEGATIVE", 2}, {"$AW_VER_POSITIVE", 4},   {"$AW_VER_NEGATIVE", 8},
};

// getMainWnd(): the main window's Window, made once and kept in a global;
// null while there is no main window.
constexpr std::string_view kMainWindowGlobal = "$_PLUMET_MAIN_WINDOW_";

void getMainWnd(NativeCall& call) {
  Value& kept = call.engine.global(call.engine.intern(kMainWindowGlobal));
  // Reuses the kept value while the global still holds a Window. Otherwise it wraps the current
  // main window or stores null, so a later call tries again.
  if (!script::instanceOf<WindowValue>(kept, kWindow)) {
    const WindowHandle main = registryOf(call).host.mainWindow();
    kept = main ? windowValue(call, main) : Value::null();
  }
  call.result = kept;
}

// A callable class, so scripts call getMainWnd() like a function.
constexpr script::NativeClass kGetMainWnd{.name = "getMainWnd", .call = getMainWnd};

}  // namespace

WindowWrapper registerWindow(script::Engine& engine, HostContext& host) {
  auto registry = std::make_shared<Registry>(engine, host);
  // cls is set here, before anything can call wrap. Both classes' data holds the registry, so it
  // lives as long as either class or any value does.
  registry->cls = script::registerNativeClass(engine, kWindow,
                                              script::owned(std::make_unique<std::shared_ptr<Registry>>(registry)));
  for (const auto& [name, value] : kAnimationFlags) engine.global(engine.intern(name)) = Value::fromInteger(value);
  script::registerNativeClass(engine, kGetMainWnd,
                              script::owned(std::make_unique<std::shared_ptr<Registry>>(registry)));
  // Lets other host objects turn a handle into a Window value through this same registry and its
  // shared records.
  return [registry](WindowHandle window) { return registry->wrap(window); };
}

}  // namespace plumet::hostobjects
