/*
 * Renders instructions and instruction lists as one-line text for listings and test expectations,
 * and assigns byte offsets to nodes. functionStart and placeLabel are thin wrappers over emit that
 * supply the pseudo-opcode and the operand type. describe dispatches on the operand variant
 * through a visitor, and layout walks the nodes in order, summing instruction sizes.
 */
#include "script/compiler/instruction_list.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace plumet::script {

InstructionList::Node InstructionList::functionStart(std::string name, int line) {
  return emit(Opcode::FunctionStart, line, std::move(name));
}

InstructionList::Node InstructionList::placeLabel(LabelRef label, int line) {
  // Wrapping the number as LabelMark instead of LabelRef lets labelNumber and the visitor tell a
  // placed label from a jump target.
  return emit(Opcode::Label, line, LabelMark{label.number});
}

namespace {

std::string operandText(const Instruction& node) {
  struct Visitor {
    const Instruction& node;
    std::string operator()(std::monostate) const { return {}; }
    std::string operator()(int64_t value) const { return std::to_string(value); }
    std::string operator()(const std::string& text) const {
      // Only PushConst wraps its text in quotes, so a pushed string "a" reads differently from a
      // name operand a.
      return node.opcode == Opcode::PushConst ? '"' + text + '"' : text;
    }
    std::string operator()(double value) const {
      char text[32];
      std::string out(text, std::to_chars(text, text + sizeof text, value).ptr);
      // Adds ".0" when the text has no '.', 'e' or 'n', so 2.0 shows as "2.0" and not as the
      // integer 2. The 'n' leaves the spellings of infinity and NaN untouched.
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
  // Labels and function starts have their own forms ("L2:", "function f") instead of an opcode
  // name.
  if (node.opcode == Opcode::Label) return operandText(node) + ':';
  if (node.opcode == Opcode::FunctionStart) return "function " + operandText(node);
  const std::string operand = operandText(node);
  return std::string(opcodeName(node.opcode)) + (operand.empty() ? "" : " " + operand);
}

std::string describe(const InstructionList& list) {
  std::string out;
  for (const auto& node : list.nodes()) {
    // Erased nodes, including reserved ones not yet filled, are skipped, so the "; " separator
    // only appears between live instructions.
    if (node.opcode == kErased) continue;
    if (!out.empty()) out += "; ";
    out += describe(node);
  }
  return out;
}

void layout(InstructionList& list) {
  uint32_t offset = 0;
  // Every node gets an offset, erased and pseudo nodes included, so a label's offset is the total
  // size of everything before it.
  for (auto& node : list.nodes()) {
    node.offset = offset;
    offset += static_cast<uint32_t>(node.size());
  }
}

}  // namespace plumet::script
