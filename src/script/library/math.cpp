// The Math object: constants and functions on a class value with no
// constructor, and a 48-bit linear congruential random generator whose state
// belongs to the engine.
#include <array>
#include <cmath>
#include <ctime>
#include <limits>
#include <numbers>
#include <optional>
#include <string_view>

#include "script/library/library.h"
#include "script/runtime/conversions.h"
#include "script/runtime/engine.h"
#include "script/runtime/host.h"
#include "script/runtime/strings.h"

namespace plumet::script {
namespace {

// The drand48 family's generator: X = (a * X + c) mod 2^48.
class RandomGenerator {
 public:
  // Seeded as srand48 does: the 32-bit seed above the fixed low word 0x330E.
  explicit RandomGenerator(uint32_t seed) : state_((uint64_t{seed} << 16) | 0x330E) {}

  // A double in [0, 1): X scaled by 2^-48, exact in a double.
  double next() {
    state_ = (kMultiplier * state_ + kIncrement) & kMask;
    return std::ldexp(static_cast<double>(state_), -48);
  }

 private:
  static constexpr uint64_t kMultiplier = 0x5DEECE66D;
  static constexpr uint64_t kIncrement = 0xB;
  static constexpr uint64_t kMask = (uint64_t{1} << 48) - 1;
  uint64_t state_;
};

// NaN is its own tag: a C-runtime NaN (sqrt(-1), acos(2)) must not travel
// as a Float.
Value floatResult(double number) {
  return std::isnan(number) ? Value::nan() : Value::fromFloat(number);
}

// The i-th argument as a double; empty when it is absent or not a number.
std::optional<double> numericArgument(Engine& engine, const Value* argv, int64_t i) {
  const Value* value = argument(argv, i);
  if (!value) return std::nullopt;
  const Value number = toNumber(engine, *value);
  if (!number.is(Tag::Integer) && !number.is(Tag::Float)) return std::nullopt;
  return asDouble(number);
}

struct UnaryFunction {
  std::string_view name;
  double (*apply)(double);
};

// abs, ceil and floor of an Integer give a Float as well.
constexpr std::array kUnaryFunctions = {
    UnaryFunction{"abs", [](double x) { return std::fabs(x); }},
    UnaryFunction{"acos", [](double x) { return std::acos(x); }},
    UnaryFunction{"asin", [](double x) { return std::asin(x); }},
    UnaryFunction{"atan", [](double x) { return std::atan(x); }},
    UnaryFunction{"ceil", [](double x) { return std::ceil(x); }},
    UnaryFunction{"cos", [](double x) { return std::cos(x); }},
    UnaryFunction{"exp", [](double x) { return std::exp(x); }},
    UnaryFunction{"floor", [](double x) { return std::floor(x); }},
    UnaryFunction{"log", [](double x) { return std::log(x); }},
    UnaryFunction{"sin", [](double x) { return std::sin(x); }},
    UnaryFunction{"sqrt", [](double x) { return std::sqrt(x); }},
    UnaryFunction{"tan", [](double x) { return std::tan(x); }},
};

Value atan2Function(Engine& engine, RandomGenerator&, const Value* argv) {
  const auto y = numericArgument(engine, argv, 1);
  const auto x = numericArgument(engine, argv, 2);
  if (!y || !x) return Value::nan();
  return floatResult(std::atan2(*y, *x));
}

// Integers raised to integers stay integers while the result is whole and
// exact in a double; a negative exponent (2 to the -1) therefore gives a Float
// rather than a truncated 0.
Value powFunction(Engine& engine, RandomGenerator&, const Value* argv) {
  if (argumentCount(argv) < 2) return Value::nan();
  const Value base = toNumber(engine, argv[1]);
  const Value exponent = toNumber(engine, argv[2]);
  if (base.is(Tag::NaN) || exponent.is(Tag::NaN)) return Value::nan();
  const double power = std::pow(asDouble(base), asDouble(exponent));
  constexpr double kExactLimit = 9007199254740992.0;  // 2^53
  const bool integral = base.is(Tag::Integer) && exponent.is(Tag::Integer) && std::fabs(power) < kExactLimit &&
                        power == std::trunc(power);
  return integral ? Value::fromInteger(static_cast<int64_t>(power)) : floatResult(power);
}

// A later argument replaces the current one only when strictly better, so
// of equal values (0 and -0) the first is kept.
template <bool greater>
Value extremeFunction(Engine& engine, RandomGenerator&, const Value* argv) {
  std::optional<double> best;
  for (int64_t i = 1; i <= argumentCount(argv); ++i) {
    const auto candidate = numericArgument(engine, argv, i);
    if (!candidate) return Value::nan();
    if (!best || (greater ? *candidate > *best : *candidate < *best)) best = candidate;
  }
  return best ? Value::fromFloat(*best) : Value::nan();
}

// floor(x + 0.5) taken modulo 2^32 as a signed 32-bit integer: scripts rely
// on the wrap of the original 32-bit arithmetic.
Value roundFunction(Engine& engine, RandomGenerator&, const Value* argv) {
  const auto x = numericArgument(engine, argv, 1);
  if (!x) return Value::nan();
  if (std::isinf(*x)) return Value::fromFloat(*x);
  const double wrapped = std::fmod(std::floor(*x + 0.5), 4294967296.0);
  return Value::fromInteger(static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(wrapped))));
}

Value randomFunction(Engine&, RandomGenerator& random, const Value*) {
  return Value::fromFloat(random.next());
}

Value toStringFunction(Engine& engine, RandomGenerator&, const Value*) {
  return staticString(engine, u"[object Math]");
}

struct MathFunction {
  std::string_view name;
  Value (*call)(Engine&, RandomGenerator&, const Value* argv);
};

constexpr std::array kFunctions = {
    MathFunction{"atan2", atan2Function},       MathFunction{"pow", powFunction},
    MathFunction{"max", extremeFunction<true>}, MathFunction{"min", extremeFunction<false>},
    MathFunction{"round", roundFunction},       MathFunction{"random", randomFunction},
    MathFunction{"toString", toStringFunction},
};

struct Constant {
  std::string_view name;
  double value;
};

constexpr std::array kConstants = {
    Constant{"E", std::numbers::e},
    Constant{"LN10", std::numbers::ln10},
    Constant{"LN2", std::numbers::ln2},
    Constant{"LOG10E", std::numbers::log10e},
    Constant{"LOG2E", std::numbers::log2e},
    Constant{"PI", std::numbers::pi},
    Constant{"SQRT1_2", std::numbers::sqrt2 / 2},
    Constant{"SQRT2", std::numbers::sqrt2},
};

struct MathClassData {
  explicit MathClassData(uint32_t seed) : random(seed) {}

  std::array<Atom, kUnaryFunctions.size()> unaryFunctions;
  std::array<Atom, kFunctions.size()> functions;
  std::array<Atom, kConstants.size()> constants;
  RandomGenerator random;
};

MathClassData& classData(ClassRecord& cls) {
  return *static_cast<MathClassData*>(cls.classData);
}

bool mathMethod(Engine& engine, ClassRecord& cls, void*, Atom method, Value& result, Value* argv) {
  MathClassData& data = classData(cls);
  if (const auto unary = findAtom(data.unaryFunctions, method)) {
    const auto x = numericArgument(engine, argv, 1);
    result = x ? floatResult(kUnaryFunctions[*unary].apply(*x)) : Value::nan();
    return true;
  }
  if (const auto function = findAtom(data.functions, method)) {
    result = kFunctions[*function].call(engine, data.random, argv);
    return true;
  }
  return false;
}

// Writes to the constants are accepted and ignored.
bool mathProperty(Engine&, ClassRecord& cls, void*, Atom member, bool write, Value& value) {
  if (!write) value = Value::undefined();
  const auto index = findAtom(classData(cls).constants, member);
  if (!index) return false;
  if (!write) value = Value::fromFloat(kConstants[*index].value);
  return true;
}

}  // namespace

// Every engine starts its own sequence from the time in whole seconds, so two
// engines created in the same second produce the same numbers.
void registerMathClass(Engine& engine) {
  ClassRecord* cls = newClass(engine);
  auto* data = new MathClassData(static_cast<uint32_t>(std::time(nullptr)));
  cls->classData = data;
  cls->classDataFinalizer = [](void* classData) { delete static_cast<MathClassData*>(classData); };
  internNames(engine, data->unaryFunctions, kUnaryFunctions);
  internNames(engine, data->functions, kFunctions);
  internNames(engine, data->constants, kConstants);
  cls->method = mathMethod;
  cls->property = mathProperty;
  registerClass(engine, "Math", cls);
}

}  // namespace plumet::script
