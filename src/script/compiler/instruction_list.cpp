#include "script/compiler/instruction_list.h"

#include <algorithm>
#include <charconv>
#include <new>
#include <utility>

namespace plumet::script {

int64_t Instruction::integer() const {
  if (const auto* value = std::get_if<int64_t>(&operand)) return *value;
  return 0;
}

int Instruction::labelNumber() const {
  if (const auto* ref = std::get_if<LabelRef>(&operand)) return ref->number;
  if (const auto* mark = std::get_if<LabelMark>(&operand)) return mark->number;
  return -1;
}

void* NodeArena::allocate(size_t size) {
  constexpr size_t kAlign = alignof(std::max_align_t);
  if (blockSize_ == 0) blockSize_ = (size + kAlign - 1) / kAlign * kAlign;
  if (size > blockSize_) return ::operator new(size);
  if (free_ != nullptr) {
    FreeBlock* block = free_;
    free_ = block->next;
    return block;
  }
  if (cursor_ == chunkEnd_) {
    // Chunks grow with the list, so a short list stays small.
    const size_t blocks = std::min(kBlocksPerChunk, size_t{16} << std::min<size_t>(chunks_.size(), 6));
    chunks_.push_back(std::make_unique_for_overwrite<std::byte[]>(blocks * blockSize_));
    cursor_ = chunks_.back().get();
    chunkEnd_ = cursor_ + blocks * blockSize_;
  }
  void* block = cursor_;
  cursor_ += blockSize_;
  return block;
}

void NodeArena::deallocate(void* block, size_t size) noexcept {
  if (size > blockSize_) return ::operator delete(block);
  free_ = new (block) FreeBlock{free_};
}

InstructionList::Node InstructionList::functionStart(std::string name, int line) {
  return emit(Opcode::FunctionStart, line, std::move(name));
}

InstructionList::Node InstructionList::placeLabel(LabelRef label, int line) {
  return emit(Opcode::Label, line, LabelMark{label.number});
}

namespace {

std::string operandText(const Instruction& node) {
  struct Visitor {
    const Instruction& node;
    std::string operator()(std::monostate) const { return {}; }
    std::string operator()(int64_t value) const { return std::to_string(value); }
    std::string operator()(const std::string& text) const {
      return node.opcode == Opcode::PushConst ? '"' + text + '"' : text;
    }
    std::string operator()(double value) const {
      char text[32];
      std::string out(text, std::to_chars(text, text + sizeof text, value).ptr);
      return out.find_first_of(".en") == std::string::npos ? out + ".0" : out;
    }
    std::string operator()(const RegExpOperand& regExp) const {
      return '/' + regExp.source + '/' + regExpFlagLetters(regExp.flags);
    }
    std::string operator()(LabelRef label) const { return 'L' + std::to_string(label.number); }
    std::string operator()(LabelMark label) const { return 'L' + std::to_string(label.number); }
  };
  return std::visit(Visitor{node}, node.operand);
}

}  // namespace

std::string describe(const Instruction& node) {
  if (node.opcode == Opcode::Label) return operandText(node) + ':';
  if (node.opcode == Opcode::FunctionStart) return "function " + operandText(node);
  const std::string operand = operandText(node);
  return std::string(opcodeName(node.opcode)) + (operand.empty() ? "" : " " + operand);
}

std::string describe(const InstructionList& list) {
  std::string out;
  for (const auto& node : list.nodes()) {
    if (!out.empty()) out += "; ";
    out += describe(node);
  }
  return out;
}

void layout(InstructionList& list) {
  uint32_t offset = 0;
  for (auto& node : list.nodes()) {
    node.offset = offset;
    offset += static_cast<uint32_t>(node.size());
  }
}

}  // namespace plumet::script
