// Instruction pairs the loader fuses when it links a function. A fused pair
// keeps both instructions' words; only the first opcode word changes, to a
// number above the unit format's opcodes. Its handler runs the first
// instruction, steps over the second's opcode word and goes straight to the
// second's handler, which saves one dispatch. A jump into the middle of a
// pair still finds the second instruction intact, and every instruction sees
// the same position it would alone, so lines and failure points stay put.
// Nothing of this is ever written to a unit.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "script/unit/opcodes.h"

namespace plumet::script {

// First halves: the pushes of one value and the arithmetic that leaves one.
// clang-format off
#define EMBER_FUSED_FIRSTS(X) \
  X(GetLocal) X(GetArg) X(PushConst) X(PushInt) X(Push0) X(Push1) X(Push2) X(Push3) X(Dup) \
  X(Add) X(Sub) X(Mul) X(Div) X(Mod) X(BitAnd) X(BitOr) X(BitXor) X(Shr) X(Shl)
// Second halves: the instructions such a value most often feeds. X gets a
// first half along, so that a loader or interpreter can list every pair.
#define EMBER_FUSED_SECONDS(X, first) \
  X(first, Add) X(first, Sub) X(first, Mul) X(first, Mod) X(first, Div) \
  X(first, Lt) X(first, Le) X(first, Gt) X(first, Ge) X(first, StrictEq) \
  X(first, BitAnd) X(first, BitOr) X(first, BitXor) X(first, Shr) X(first, Shl) \
  X(first, GetProp) X(first, SetProp) X(first, GetElem) X(first, SetLocal) \
  X(first, GetGlobal) X(first, GetLocal) X(first, GetArg) \
  X(first, PushConst) X(first, PushInt) X(first, Push0) X(first, Push1) X(first, Push2) X(first, Push3)
// clang-format on

// Tests and the branches that take their result: a loop's condition, a
// switch's case.
#define EMBER_FUSED_TESTS(X) X(Lt) X(Le) X(Gt) X(Ge) X(StrictEq) X(StrictNe)
#define EMBER_FUSED_BRANCHES(X, first) X(first, JFalseB) X(first, JTrueB)

namespace fused {

#define EMBER_LIST_FIRST(name) Opcode::name,
#define EMBER_LIST_SECOND(first, name) Opcode::name,
inline constexpr Opcode kFirsts[] = {EMBER_FUSED_FIRSTS(EMBER_LIST_FIRST)};
inline constexpr Opcode kSeconds[] = {EMBER_FUSED_SECONDS(EMBER_LIST_SECOND, )};
inline constexpr Opcode kTests[] = {EMBER_FUSED_TESTS(EMBER_LIST_FIRST)};
inline constexpr Opcode kBranches[] = {EMBER_FUSED_BRANCHES(EMBER_LIST_SECOND, )};
#undef EMBER_LIST_FIRST
#undef EMBER_LIST_SECOND

inline constexpr uint32_t kFirstNumber = 128;  // above every opcode of the unit format
static_assert(kFirstNumber > static_cast<uint32_t>(kLastOpcode));
inline constexpr uint32_t kSecondCount = std::size(kSeconds);
inline constexpr uint32_t kBranchCount = std::size(kBranches);

constexpr std::optional<uint32_t> indexIn(const auto& list, Opcode opcode) {
  for (uint32_t i = 0; i < std::size(list); ++i) {
    if (list[i] == opcode) return i;
  }
  return std::nullopt;
}

// A function's prologue GETARG 1, ADD2, ARGPAD n as one instruction: the
// first word after the pushes' pairs, followed by the tests' pairs.
inline constexpr uint32_t kPrologueNumber = kFirstNumber + std::size(kFirsts) * kSecondCount;
inline constexpr Opcode kPrologue = static_cast<Opcode>(kPrologueNumber);
inline constexpr uint32_t kFirstTestNumber = kPrologueNumber + 1;

// A switch's case test DUP, push, STRICTEQ, JFALSEB as one instruction, for
// the pushes of a small constant: the numbers after the tests' pairs.
#define EMBER_CASE_PUSHES(X) X(PushConst) X(PushInt) X(Push0) X(Push1) X(Push2) X(Push3)
#define EMBER_LIST_PUSH(name) Opcode::name,
inline constexpr Opcode kCasePushes[] = {EMBER_CASE_PUSHES(EMBER_LIST_PUSH)};
#undef EMBER_LIST_PUSH
inline constexpr uint32_t kFirstCaseTestNumber = kFirstTestNumber + std::size(kTests) * kBranchCount;

// The word a fused pair starts with; nullopt for a pair that is not fused.
constexpr std::optional<uint32_t> pairNumber(Opcode first, Opcode second) {
  if (const auto a = indexIn(kFirsts, first), b = indexIn(kSeconds, second); a && b) {
    return kFirstNumber + *a * kSecondCount + *b;
  }
  if (const auto a = indexIn(kTests, first), b = indexIn(kBranches, second); a && b) {
    return kFirstTestNumber + *a * kBranchCount + *b;
  }
  return std::nullopt;
}

// For case labels: a pair both lists hold.
constexpr Opcode pair(Opcode first, Opcode second) {
  return static_cast<Opcode>(*pairNumber(first, second));
}

// The word a case test starts with; nullopt for four instructions that are none.
constexpr std::optional<uint32_t> caseTestNumber(Opcode dup, Opcode push, Opcode test, Opcode branch) {
  if (dup != Opcode::Dup || test != Opcode::StrictEq || branch != Opcode::JFalseB) return std::nullopt;
  if (const auto p = indexIn(kCasePushes, push)) return kFirstCaseTestNumber + *p;
  return std::nullopt;
}

// For case labels: the case test with this push.
constexpr Opcode caseTest(Opcode push) {
  return static_cast<Opcode>(*caseTestNumber(Opcode::Dup, push, Opcode::StrictEq, Opcode::JFalseB));
}

// A local updated by an operator, `a = a op b`: GETLOCAL a, a push of b,
// the operator, SETLOCAL a. And a local compared with a value, the branch
// taking the result: GETLOCAL a, a push of b, the test, the branch. Both on
// Integers in one step; anything else runs the four instructions in turn.
// clang-format off
#define EMBER_OPERAND_PUSHES(X) \
  X(GetLocal) X(GetArg) X(PushConst) X(PushInt) X(Push0) X(Push1) X(Push2) X(Push3)
#define EMBER_UPDATE_OPERATORS(X, push) \
  X(push, Add) X(push, Sub) X(push, Mul) X(push, Mod) X(push, BitAnd) X(push, BitOr) X(push, BitXor) \
  X(push, Shl) X(push, Shr)
#define EMBER_COMPARE_TESTS(X, push) \
  X(push, Lt, JFalseB) X(push, Lt, JTrueB) X(push, Le, JFalseB) X(push, Le, JTrueB) \
  X(push, Gt, JFalseB) X(push, Gt, JTrueB) X(push, Ge, JFalseB) X(push, Ge, JTrueB)
// clang-format on

#define EMBER_LIST_ONE(name) Opcode::name,
#define EMBER_LIST_SECOND(first, name) Opcode::name,
inline constexpr Opcode kOperandPushes[] = {EMBER_OPERAND_PUSHES(EMBER_LIST_ONE)};
inline constexpr Opcode kUpdateOperators[] = {EMBER_UPDATE_OPERATORS(EMBER_LIST_SECOND, )};
#undef EMBER_LIST_ONE
#undef EMBER_LIST_SECOND
inline constexpr Opcode kCompareTests[] = {Opcode::Lt, Opcode::Le, Opcode::Gt, Opcode::Ge};
inline constexpr uint32_t kFirstUpdateNumber = kFirstCaseTestNumber + std::size(kCasePushes);
inline constexpr uint32_t kFirstCompareNumber =
    kFirstUpdateNumber + std::size(kOperandPushes) * std::size(kUpdateOperators);

// The word an update starts with; nullopt for four instructions that are none.
constexpr std::optional<uint32_t> updateNumber(Opcode get, int64_t slot, Opcode push, Opcode operation, Opcode set,
                                               int64_t setSlot) {
  if (get != Opcode::GetLocal || set != Opcode::SetLocal || slot != setSlot) return std::nullopt;
  if (const auto p = indexIn(kOperandPushes, push), o = indexIn(kUpdateOperators, operation); p && o) {
    return kFirstUpdateNumber + *p * std::size(kUpdateOperators) + *o;
  }
  return std::nullopt;
}

// The word a local's comparison starts with; nullopt for four instructions that are none.
constexpr std::optional<uint32_t> compareNumber(Opcode get, Opcode push, Opcode test, Opcode branch) {
  if (get != Opcode::GetLocal || (branch != Opcode::JFalseB && branch != Opcode::JTrueB)) return std::nullopt;
  if (const auto p = indexIn(kOperandPushes, push), t = indexIn(kCompareTests, test); p && t) {
    return kFirstCompareNumber + (*p * std::size(kCompareTests) + *t) * 2 + (branch == Opcode::JTrueB ? 1 : 0);
  }
  return std::nullopt;
}

// For case labels.
constexpr Opcode update(Opcode push, Opcode operation) {
  return static_cast<Opcode>(*updateNumber(Opcode::GetLocal, 0, push, operation, Opcode::SetLocal, 0));
}
constexpr Opcode compare(Opcode push, Opcode test, Opcode branch) {
  return static_cast<Opcode>(*compareNumber(Opcode::GetLocal, push, test, branch));
}

}  // namespace fused

}  // namespace plumet::script
