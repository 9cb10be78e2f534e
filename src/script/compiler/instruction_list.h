// The instruction list one compilation emits into: nodes in emission order,
// rewritten by the passes, then laid out and written as a unit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <type_traits>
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
  int64_t integer() const;
  StackUse stackUse() const { return script::stackUse(opcode, integer()); }
  int64_t stackEffect() const { return stackUse().effect(); }
  bool isPseudo() const { return opcode == Opcode::FunctionStart || opcode == Opcode::Label; }
  // The label number of a jump or of a label node; -1 for anything else.
  int labelNumber() const;
};

// Hands out the list's nodes from large chunks: one compilation emits
// hundreds of thousands of nodes, and a heap allocation each costs time and a
// header per node. Copies share the chunks (so a list and its copies belong to
// one thread), which go when the last copy does; an erased node's block is
// reused by the next emission.
class NodeArena {
 public:
  void* allocate(size_t size);
  void deallocate(void* block, size_t size) noexcept;

 private:
  struct FreeBlock {
    FreeBlock* next;
  };
  static constexpr size_t kBlocksPerChunk = 1024;

  size_t blockSize_ = 0;  // fixed by the first request; other sizes go to the heap
  std::vector<std::unique_ptr<std::byte[]>> chunks_;
  std::byte* cursor_ = nullptr;
  std::byte* chunkEnd_ = nullptr;
  FreeBlock* free_ = nullptr;
};

template <typename T>
class NodeAllocator {
 public:
  using value_type = T;
  using propagate_on_container_copy_assignment = std::true_type;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;

  NodeAllocator() : arena_(std::make_shared<NodeArena>()) {}
  // Copying instead of moving keeps a moved-from list usable.
  NodeAllocator(const NodeAllocator&) = default;
  NodeAllocator& operator=(const NodeAllocator&) = default;
  template <typename U>
  NodeAllocator(const NodeAllocator<U>& other) : arena_(other.arena_) {}

  T* allocate(size_t count) {
    if (count != 1) return static_cast<T*>(::operator new(count * sizeof(T)));
    return static_cast<T*>(arena_->allocate(sizeof(T)));
  }
  void deallocate(T* block, size_t count) noexcept {
    if (count != 1) return ::operator delete(block);
    arena_->deallocate(block, sizeof(T));
  }

  template <typename U>
  bool operator==(const NodeAllocator<U>& other) const {
    return arena_ == other.arena_;
  }

 private:
  template <typename U>
  friend class NodeAllocator;
  std::shared_ptr<NodeArena> arena_;
};

class InstructionList {
 public:
  using Nodes = std::list<Instruction, NodeAllocator<Instruction>>;
  using Node = Nodes::iterator;

  template <typename... Value>
  Node emit(Opcode opcode, int line, Value&&... operand) {
    return nodes_.emplace(nodes_.end(), opcode, line, std::forward<Value>(operand)...);
  }
  Node functionStart(std::string name, int line = 0);
  LabelRef newLabel() { return LabelRef{nextLabel_++}; }
  Node placeLabel(LabelRef label, int line = 0);

  Nodes& nodes() { return nodes_; }
  const Nodes& nodes() const { return nodes_; }
  Node erase(Node node) { return nodes_.erase(node); }
  // Makes room for the next piece of a unit: the nodes go (their space is
  // reused) and labels are numbered from 0 again.
  void clear() {
    nodes_.clear();
    nextLabel_ = 0;
  }

 private:
  Nodes nodes_;
  int nextLabel_ = 0;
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
