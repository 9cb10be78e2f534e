// DesktopToy: the main window as a desktop toy that drifts towards the mouse
// cursor or flies across the work area, bouncing off its edges; and the
// sprite a transparent main window shows. The global "DesktopToy" holds the
// one instance, kept also in "_DesktopToy_" so that ticks still find it when
// a script reassigns the public name.
#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <string>

#include "hostobjects/host_context.h"
#include "hostobjects/host_object.h"
#include "script/runtime/conversions.h"
#include "script/runtime/members.h"
#include "script/runtime/strings.h"

namespace plumet::hostobjects {

namespace {

using platform::Point;
using platform::Rect;
using platform::WindowHandle;
using script::NativeCall;
using script::Tag;
using script::Value;

constexpr char kToyGlobal[] = "_DesktopToy_";
constexpr uint32_t kTickMs = 10;
// Below this speed (pixels per second) an axis counts as at rest.
constexpr double kRestingSpeed = 0.0001;

enum class Mode { kIdle, kFollowing, kMoving };

// Where the window's centre may go, in screen pixels.
struct Bounds {
  double minX, minY, maxX, maxY;
};

struct Motion {
  double x = 0, y = 0;    // the window's centre
  double vx = 0, vy = 0;  // pixels per second
  double ax = 0, ay = 0;  // pixels per second squared
  uint32_t lastTick = 0;
  double bounceFactor = 1;
  bool bounces = false;
};

struct ToyData {
  explicit ToyData(HostContext& context) : host(&context) {}
  ToyData(const ToyData&) = delete;
  ToyData& operator=(const ToyData&) = delete;

  HostContext* host;
  Mode mode = Mode::kIdle;
  uintptr_t timer = 0;
  Motion motion;
  std::string spritePath;
  std::string spriteFrame;

  // A tick must not outlive the engine whose onStop it would call.
  ~ToyData() {
    if (timer != 0) host->stopInterval(timer);
  }
};

constexpr std::string_view kEvents[] = {"onStop"};
enum Event : size_t { kOnStop };

// Written as comparisons that fail for NaN, so a motion gone wild still
// lands on an edge; an upper bound below the lower one wins.
double confined(double value, double low, double high) {
  if (!(value >= low)) value = low;
  if (!(value <= high)) value = high;
  return value;
}

// Pressed against an edge, or too slow to move. Without acceleration an
// edge holds nothing: a window bouncing off it slower than a pixel a tick
// would stop there.
bool atRest(double position, double low, double high, double acceleration, double speed) {
  return (position == low && acceleration < 0) || (position == high && acceleration > 0) ||
         std::fabs(speed) <= kRestingSpeed;
}

// One step of the flight to `now`; false once the motion is over.
bool stepMotion(Motion& m, const Bounds& b, uint32_t now) {
  // Unsigned: the millisecond clock wraps after 49 days.
  const double dt = static_cast<uint32_t>(now - m.lastTick) * 0.001;
  m.lastTick = now;
  const double dx = (m.vx + 0.5 * m.ax * dt) * dt;
  const double dy = (m.vy + 0.5 * m.ay * dt) * dt;
  const double x = m.x + dx, y = m.y + dy;
  double vx = m.vx + m.ax * dt, vy = m.vy + m.ay * dt;
  if (x >= b.minX && x <= b.maxX && y >= b.minY && y <= b.maxY) {
    m = {x, y, vx, vy, m.ax, m.ay, m.lastTick, m.bounceFactor, m.bounces};
    return true;
  }
  m.x = confined(x, b.minX, b.maxX);
  m.y = confined(y, b.minY, b.maxY);
  if (!m.bounces) {
    m.vx = vx;
    m.vy = vy;
    return false;
  }
  vx *= m.bounceFactor;
  vy *= m.bounceFactor;
  const bool xEdge = m.x == b.minX || m.x == b.maxX;
  const bool yEdge = m.y == b.minY || m.y == b.maxY;
  // Clamping put the window on at least one edge.
  m.vx = xEdge ? -vx : vx;
  m.vy = yEdge ? -vy : vy;
  if (std::fabs(dx) >= 1 || std::fabs(dy) > 1) return true;
  return !(atRest(m.x, b.minX, b.maxX, m.ax, m.vx) && atRest(m.y, b.minY, b.maxY, m.ay, m.vy));
}

void placeWindow(HostContext& host, WindowHandle window, Point corner) {
  host.platform().setWindowPos(window, 0, corner.x, corner.y, 0, 0,
                               platform::swp::kNoSize | platform::swp::kNoZOrder | platform::swp::kShowWindow);
}

// Kills the tick and tells the script, through `instance`, where the window
// came to rest. False when onStop failed.
bool stop(script::Engine& engine, ToyData& toy, const Value& instance) {
  if (toy.timer != 0) toy.host->stopInterval(toy.timer);
  toy.timer = 0;
  toy.mode = Mode::kIdle;
  if (!script::getMember(engine, instance, engine.intern(kEvents[kOnStop])).is(Tag::Function)) return true;
  const Rect frame = toy.host->platform().windowRect(toy.host->mainWindow());
  const Value argv[] = {Value::fromInteger(2), Value::fromInteger(frame.left), Value::fromInteger(frame.top)};
  return script::fireEvent(engine, instance, kOnStop, argv);
}

// The motion, when `motion` is given, replaces the running one, whose
// onStop runs first.
void start(NativeCall& call, ToyData& toy, Mode mode, const std::optional<Motion>& motion = std::nullopt) {
  if (toy.timer != 0) stop(call.engine, toy, call.receiver());
  // onStop may have started a motion of its own: this later call wins.
  if (toy.timer != 0) toy.host->stopInterval(toy.timer);
  if (motion) toy.motion = *motion;
  toy.timer = toy.host->startInterval(kTickMs);
  toy.mode = toy.timer != 0 ? mode : Mode::kIdle;
}

int sign(int difference) {
  return (difference > 0) - (difference < 0);
}

// A pixel a tick towards the cursor, kept inside the work area.
void followStep(HostContext& host, WindowHandle window) {
  platform::Platform& platform = host.platform();
  const Rect frame = platform.windowRect(window);
  const Rect area = platform.workArea();
  const int w = frame.width(), h = frame.height();
  const Point cursor = platform.cursorPos();
  const Point corner{frame.left + sign(cursor.x - (frame.left + w / 2)),
                     frame.top + sign(cursor.y - (frame.top + h / 2))};
  placeWindow(host, window,
              {static_cast<int>(confined(corner.x, area.left, area.right - w)),
               static_cast<int>(confined(corner.y, area.top, area.bottom - h))});
}

// False once the motion is over.
bool flightStep(HostContext& host, WindowHandle window, Motion& motion) {
  platform::Platform& platform = host.platform();
  const Rect frame = platform.windowRect(window);
  const Rect area = platform.workArea();
  const int halfW = frame.width() / 2, halfH = frame.height() / 2;
  const Bounds bounds{static_cast<double>(area.left + halfW), static_cast<double>(area.top + halfH),
                      static_cast<double>(area.right - halfW), static_cast<double>(area.bottom - halfH)};
  const bool going = stepMotion(motion, bounds, platform.tickCount());
  // The centre lies within the bounds, so it fits an int.
  placeWindow(host, window,
              {static_cast<int>(std::trunc(motion.x)) - halfW, static_cast<int>(std::trunc(motion.y)) - halfH});
  return going;
}

// ---- members

ToyData& toyOf(NativeCall& call) {
  return call.instance<ToyData>();
}

double radians(int64_t degrees) {
  return static_cast<double>(degrees) * std::numbers::pi / 180;
}

// act(speed, direction, acceleration, accelerationDirection, energyLoss,
// [bounces]): pixels per second (squared), degrees clockwise from the
// right, percent lost at each bounce.
void act(NativeCall& call) {
  int64_t number[5];
  for (int i = 0; i < 5; ++i) {
    const auto argument = call.args.integer(i + 1);
    if (!argument) return;
    number[i] = *argument;
  }
  ToyData& toy = toyOf(call);
  const Rect frame = toy.host->platform().windowRect(toy.host->mainWindow());
  const double speed = static_cast<double>(number[0]), acceleration = static_cast<double>(number[2]);
  Motion motion;
  motion.x = (frame.left + frame.right) * 0.5;
  motion.y = (frame.top + frame.bottom) * 0.5;
  motion.vx = speed * std::cos(radians(number[1]));
  motion.vy = speed * std::sin(radians(number[1]));
  motion.ax = acceleration * std::cos(radians(number[3]));
  motion.ay = acceleration * std::sin(radians(number[3]));
  // A loss beyond 100% stops the bounce instead of making its speed NaN.
  motion.bounceFactor = std::sqrt(std::max(0.0, 1 - static_cast<double>(number[4]) * 0.01));
  motion.bounces = call.args.at(6) != nullptr && script::toBoolean(*call.args.at(6));
  motion.lastTick = toy.host->platform().tickCount();
  start(call, toy, Mode::kMoving, motion);
}

void stopMethod(NativeCall& call) {
  stop(call.engine, toyOf(call), call.receiver());
}

void getFollowCursor(NativeCall& call) {
  call.result = Value::boolean(toyOf(call).mode == Mode::kFollowing);
}

void setFollowCursor(NativeCall& call) {
  ToyData& toy = toyOf(call);
  if (script::toBoolean(*call.args.at(1))) {
    start(call, toy, Mode::kFollowing);
  } else {
    stop(call.engine, toy, call.receiver());
  }
}

template <std::string ToyData::*Field>
void getSpriteText(NativeCall& call) {
  call.result = script::stringFromAnsi(call.engine, toyOf(call).*Field);
}

// The player host reads the pair at every painting of a transparent window.
template <std::string ToyData::*Field>
void setSpriteText(NativeCall& call) {
  const Value& value = *call.args.at(1);
  if (!value.is(Tag::String)) return;
  ToyData& toy = toyOf(call);
  toy.*Field = script::ansiFromString(*value.string);
  toy.host->setSprite(toy.spritePath, toy.spriteFrame);
}

constexpr script::MethodEntry kMethods[] = {
    {"act", act},
    {"stop", stopMethod},
    {"toString", objectText},
};

constexpr script::PropertyEntry kProperties[] = {
    {"followCursor", getFollowCursor, setFollowCursor},
    {"spriteBounds", getSpriteText<&ToyData::spritePath>, setSpriteText<&ToyData::spritePath>},
    {"spriteInfoFrame", getSpriteText<&ToyData::spriteFrame>, setSpriteText<&ToyData::spriteFrame>},
};

constexpr script::NativeClass kDesktopToy{
    .name = "DesktopToy",
    .methods = kMethods,
    .properties = kProperties,
    .events = kEvents,
    .otherMembers = script::OtherMembers::Undefined,
};

}  // namespace

void registerDesktopToy(script::Engine& engine, HostContext& host) {
  registerInstance(engine, kDesktopToy, script::owned(std::make_unique<ToyData>(host)), kToyGlobal);
  engine.global(engine.intern(kDesktopToy.name)) = engine.global(engine.intern(kToyGlobal));
}

std::optional<bool> tickDesktopToy(script::Engine& engine, uintptr_t id) {
  const Value instance = engine.global(engine.intern(kToyGlobal));
  ToyData* toy = script::instanceOf<ToyData>(instance, kDesktopToy);
  if (toy == nullptr || id == 0 || toy->timer != id) return std::nullopt;
  const WindowHandle window = toy->host->mainWindow();
  if (window == 0) return stop(engine, *toy, instance);
  if (toy->mode == Mode::kFollowing) {
    followStep(*toy->host, window);
    return true;
  }
  if (flightStep(*toy->host, window, toy->motion)) return true;
  return stop(engine, *toy, instance);
}

}  // namespace plumet::hostobjects
