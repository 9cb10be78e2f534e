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
#include <utility>

#include "script/library/library.h"
#include "script/runtime/conversions.h"
#include "script/runtime/engine.h"
#include "script/runtime/native_class.h"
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
std::optional<double> numericArgument(Engine& engine, const Arguments& args, int64_t i) {
  const Value* value = args.at(i);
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

Value atan2Function(Engine& engine, RandomGenerator&, const Arguments& args) {
  const auto y = numericArgument(engine, args, 1);
  const auto x = numericArgument(engine, args, 2);
  if (!y || !x) return Value::nan();
  return floatResult(std::atan2(*y, *x));
}

// Integers raised to integers stay integers while the result is whole and
// exact in a double; a negative exponent (2 to the -1) therefore gives a Float
// rather than a truncated 0.
Value powFunction(Engine& engine, RandomGenerator&, const Arguments& args) {
  if (args.count() < 2) return Value::nan();
  const Value base = toNumber(engine, *args.at(1));
  const Value exponent = toNumber(engine, *args.at(2));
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
Value extremeFunction(Engine& engine, RandomGenerator&, const Arguments& args) {
  std::optional<double> best;
  for (int64_t i = 1; i <= args.count(); ++i) {
    const auto candidate = numericArgument(engine, args, i);
    if (!candidate) return Value::nan();
    if (!best || (greater ? *candidate > *best : *candidate < *best)) best = candidate;
  }
  return best ? Value::fromFloat(*best) : Value::nan();
}

// floor(x + 0.5) taken modulo 2^32 as a signed 32-bit integer: scripts rely
// on the wrap of the original 32-bit arithmetic.
Value roundFunction(Engine& engine, RandomGenerator&, const Arguments& args) {
  const auto x = numericArgument(engine, args, 1);
  if (!x) return Value::nan();
  if (std::isinf(*x)) return Value::fromFloat(*x);
  const double wrapped = std::fmod(std::floor(*x + 0.5), 4294967296.0);
  return Value::fromInteger(static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(wrapped))));
}

Value randomFunction(Engine&, RandomGenerator& random, const Arguments&) {
  return Value::fromFloat(random.next());
}

Value toStringFunction(Engine& engine, RandomGenerator&, const Arguments&) {
  return staticString(engine, u"[object Math]");
}

struct MathClassData {
  RandomGenerator random;
};

using MathFunction = Value (*)(Engine&, RandomGenerator&, const Arguments& args);

template <MathFunction function>
void onMath(NativeCall& call) {
  call.result = function(call.engine, call.classData<MathClassData>().random, call.args);
}

template <size_t unary>
void unaryMethod(NativeCall& call) {
  const auto x = numericArgument(call.engine, call.args, 1);
  call.result = x ? floatResult(kUnaryFunctions[unary].apply(*x)) : Value::nan();
}

template <size_t... unary>
constexpr std::array<MethodEntry, sizeof...(unary)> unaryMethods(std::index_sequence<unary...>) {
  return {MethodEntry{kUnaryFunctions[unary].name, unaryMethod<unary>}...};
}

constexpr std::array kOtherMethods = {
    MethodEntry{"atan2", onMath<atan2Function>},       MethodEntry{"pow", onMath<powFunction>},
    MethodEntry{"max", onMath<extremeFunction<true>>}, MethodEntry{"min", onMath<extremeFunction<false>>},
    MethodEntry{"round", onMath<roundFunction>},       MethodEntry{"random", onMath<randomFunction>},
    MethodEntry{"toString", onMath<toStringFunction>},
};
constexpr auto kClassMethods =
    concatenated(unaryMethods(std::make_index_sequence<kUnaryFunctions.size()>()), kOtherMethods);

struct MathConstant {
  std::string_view name;
  double value;
};

constexpr MathConstant kConstants[] = {
    {"E", std::numbers::e},
    {"LN10", std::numbers::ln10},
    {"LN2", std::numbers::ln2},
    {"LOG10E", std::numbers::log10e},
    {"LOG2E", std::numbers::log2e},
    {"PI", std::numbers::pi},
    {"SQRT1_2", std::numbers::sqrt2 / 2},
    {"SQRT2", std::numbers::sqrt2},
};

template <size_t i>
void getConstant(NativeCall& call) {
  call.result = Value::fromFloat(kConstants[i].value);
}

// Writes to the constants are accepted and ignored.
template <size_t... i>
constexpr std::array<PropertyEntry, sizeof...(i)> constantProperties(std::index_sequence<i...>) {
  return {PropertyEntry{kConstants[i].name, getConstant<i>}...};
}
constexpr auto kClassProperties = constantProperties(std::make_index_sequence<std::size(kConstants)>());

constexpr NativeClass kMathClass{.name = "Math", .classMethods = kClassMethods, .classProperties = kClassProperties};

}  // namespace

// Every engine starts its own sequence from the time in whole seconds, so two
// engines created in the same second produce the same numbers.
void registerMathClass(Engine& engine) {
  const auto seed = static_cast<uint32_t>(std::time(nullptr));
  registerNativeClass(engine, kMathClass, owned(std::make_unique<MathClassData>(MathClassData{RandomGenerator(seed)})));
}

}  // namespace plumet::script
