// The instruction list one compilation emits into: nodes in emission order,
// rewritten by the passes, then laid out and written as a unit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "script/unit/opcodes.h"
#include "script/unit/regexp_flags.h"

namespace plumet::script {

struct RegExpOperand {
  std::string source;
  uint8_t flags = 0;
  bool operator==(const RegExpOperand&) const = default;
};

// A jump's target.
struct LabelRef {
  int number = 0;
  bool operator==(const LabelRef&) const = default;
};

// The number a label node stands for.
struct LabelMark {
  int number = 0;
  bool operator==(const LabelMark&) const = default;
};

using Operand = std::variant<std::monostate, int64_t, std::string, double, RegExpOperand, LabelRef, LabelMark>;

struct Instruction {
  Instruction(Opcode opcode, int line) : opcode(opcode), line(line) {}
  // The operand is made in its place in the node: emission makes one node
  // per instruction, and moving a variant costs a dispatch each time.
  template <typename Value>
  Instruction(Opcode opcode, int line, Value&& value)
      : opcode(opcode), line(line), operand(std::forward<Value>(value)) {}

  Opcode opcode;
  int line = 0;
  Operand operand;
  // Byte offset in the code section, assigned by layout().
  uint32_t offset = 0;

  int size() const { return instructionSize(opcode); }
  int64_t integer() const {
    const auto* value = std::get_if<int64_t>(&operand);
    return value != nullptr ? *value : 0;
  }
  StackUse stackUse() const { return script::stackUse(opcode, integer()); }
  int64_t stackEffect() const { return stackUse().effect(); }
  bool isPseudo() const { return opcode == Opcode::FunctionStart || opcode == Opcode::Label; }
  // The label number of a jump or of a label node; -1 for anything else.
  int labelNumber() const {
    if (const auto* ref = std::get_if<LabelRef>(&operand)) return ref->number;
    if (const auto* mark = std::get_if<LabelMark>(&operand)) return mark->number;
    return -1;
  }
};

// The opcode a pass leaves in place of an instruction it removes: the passes
// walk a flat array, where erasing in the middle would move every later
// node. Erased nodes occupy no bytes and every walk, the writer's and
// describe() included, passes over them as if they were gone.
inline constexpr Opcode kErased = static_cast<Opcode>(1002);

class InstructionList {
 public:
  using Nodes = std::vector<Instruction>;
  // A node's index: emission only appends, so it stays valid.
  using Node = size_t;

  template <typename... Value>
  Node emit(Opcode opcode, int line, Value&&... operand) {
    if (opcode == Opcode::FunctionStart) ++functionStarts_;
    nodes_.emplace_back(opcode, line, std::forward<Value>(operand)...);
    return nodes_.size() - 1;
  }
  Node functionStart(std::string name, int line = 0);
  LabelRef newLabel() { return LabelRef{nextLabel_++}; }
  Node placeLabel(LabelRef label, int line = 0);
  // A node to be filled in later (by assignment); erased until then.
  Node reserve(int line = 0) { return emit(kErased, line); }

  Nodes& nodes() { return nodes_; }
  const Nodes& nodes() const { return nodes_; }
  // How many FunctionStart nodes were emitted (the passes never remove one).
  size_t functionStarts() const { return functionStarts_; }
  // Makes room for the next piece of a unit: the nodes go (their space is
  // reused) and labels are numbered from 0 again.
  void clear() {
    nodes_.clear();
    nextLabel_ = 0;
    functionStarts_ = 0;
  }

 private:
  Nodes nodes_;
  int nextLabel_ = 0;
  size_t functionStarts_ = 0;
};

// Label numbers to what a pass or the writer keeps for each: a vector for
// small numbers (the generator numbers the labels of each piece from 0), a
// map for any others, so that hand-built lists work too. The first placement
// wins.
template <typename T>
class LabelTable {
 public:
  explicit LabelTable(T absent) : absent_(absent) {}

  void clear() {
    dense_.clear();
    sparse_.clear();
  }
  void place(int label, T value) {
    if (!isDense(label)) {
      sparse_.emplace(label, value);
      return;
    }
    const auto index = static_cast<size_t>(label);
    if (index >= dense_.size()) dense_.resize(index + 1, absent_);
    if (dense_[index] == absent_) dense_[index] = value;
  }
  T find(int label) const {
    if (isDense(label)) {
      const auto index = static_cast<size_t>(label);
      return index < dense_.size() ? T(dense_[index]) : absent_;
    }
    const auto found = sparse_.find(label);
    return found == sparse_.end() ? absent_ : found->second;
  }

 private:
  static constexpr int kDenseLimit = 1 << 16;
  static bool isDense(int label) { return label >= 0 && label < kDenseLimit; }

  T absent_;
  std::vector<T> dense_;
  std::unordered_map<int, T> sparse_;
};

// One line of text per instruction ("SETLOCAL 0", "GOTO L2", "L2:",
// "function f"), joined by "; ", for listings and test expectations.
std::string describe(const Instruction& node);
std::string describe(const InstructionList& list);

// Gives every node the running sum of the sizes before it as its offset.
void layout(InstructionList& list);

}  // namespace plumet::script
