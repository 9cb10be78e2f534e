#include "script/compiler/unit_writer.h"

#include <algorithm>
#include <array>
#include <random>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "script/compiler/constant_pool.h"

namespace plumet::script {
namespace {

// Tag words carry random bits above the kind byte; readers must look at the
// low byte only.
uint32_t randomTag(SectionKind kind) {
  thread_local std::mt19937 generator{std::random_device{}()};
  return (generator() & 0xFFFFFF) << 8 | static_cast<uint32_t>(kind);
}

class CodeWriter {
 public:
  // Lays the list out (as layout() does) and notes where each label lands, in
  // one walk: on a long list every walk is a chain of cache misses.
  CodeWriter(InstructionList& list, ConstantPool& pool) : pool_(pool) {
    const size_t dense = list.nodes().size() * 4 + 1024;
    uint32_t offset = 0;
    for (auto& node : list.nodes()) {
      node.offset = offset;
      offset += static_cast<uint32_t>(node.size());
      if (node.opcode != Opcode::Label) continue;
      const int number = node.labelNumber();
      if (number >= 0 && static_cast<size_t>(number) < dense) {
        const auto index = static_cast<size_t>(number);
        if (index >= labelOffsets_.size()) {
          labelOffsets_.resize(std::max(index + 1, labelOffsets_.size() * 2), kUnplaced);
        }
        // The first placement wins, as with a map's emplace.
        if (labelOffsets_[index] == kUnplaced) labelOffsets_[index] = node.offset;
      } else {
        sparseLabelOffsets_.emplace(number, node.offset);
      }
    }
    codeSize_ = offset;
  }

  uint32_t codeSize() const { return codeSize_; }

  void write(const Instruction& node, ByteBuffer& code) {
    code.push_back(static_cast<uint8_t>(node.opcode));
    switch (operandEncoding(node.opcode)) {
      case OperandEncoding::None:
        break;
      case OperandEncoding::Name:
        appendBig32(code, pool_.identifier(std::get<std::string>(node.operand)));
        break;
      case OperandEncoding::Const:
        appendBig32(code, constant(node.operand));
        break;
      case OperandEncoding::Rel32:
        appendBig32(code, static_cast<uint32_t>(target(node) - node.offset - static_cast<uint32_t>(node.size())));
        break;
      case OperandEncoding::I32:
        appendBig32(code, static_cast<uint32_t>(node.integer()));
        break;
      case OperandEncoding::U8:
      case OperandEncoding::S8:
        code.push_back(static_cast<uint8_t>(node.integer()));
        break;
      case OperandEncoding::I16:
        appendBig16(code, static_cast<uint16_t>(node.integer()));
        break;
    }
  }

 private:
  uint32_t constant(const Operand& operand) {
    if (const auto* value = std::get_if<int64_t>(&operand)) return pool_.integer(*value);
    if (const auto* value = std::get_if<std::string>(&operand)) return pool_.string(*value);
    if (const auto* value = std::get_if<double>(&operand)) return pool_.number(*value);
    if (const auto* value = std::get_if<RegExpOperand>(&operand)) return pool_.regExp(value->source, value->flags);
    throw std::logic_error("PUSHCONST without a constant");
  }

  uint32_t target(const Instruction& jump) const {
    const int number = jump.labelNumber();
    if (number >= 0 && static_cast<size_t>(number) < labelOffsets_.size() &&
        labelOffsets_[static_cast<size_t>(number)] != kUnplaced)
      return static_cast<uint32_t>(labelOffsets_[static_cast<size_t>(number)]);
    const auto found = sparseLabelOffsets_.find(number);
    if (found == sparseLabelOffsets_.end()) throw std::logic_error("jump to a label that was never placed");
    return found->second;
  }

  // Wider than an offset so that no offset can be mistaken for the mark.
  static constexpr int64_t kUnplaced = -1;

  ConstantPool& pool_;
  std::vector<int64_t> labelOffsets_;
  std::unordered_map<int, uint32_t> sparseLabelOffsets_;
  uint32_t codeSize_ = 0;
};

void appendLineRecord(ByteBuffer& lines, uint32_t offset, int line) {
  lines.push_back(kLineEntry);
  appendBig32(lines, offset);
  appendBig32(lines, static_cast<uint32_t>(line));
}

}  // namespace

ByteBuffer writeUnit(InstructionList& list, const UnitOptions& options) {
  ConstantPool pool;
  CodeWriter writer(list, pool);
  ByteBuffer code, functions, lines;
  // Pseudo nodes have size 0, so the laid-out size is the code section's.
  code.reserve(writer.codeSize());
  appendBig32(functions, 0);
  if (options.lineInfo) {
    lines.push_back(kLineSourceName);
    appendBig32(lines, static_cast<uint32_t>(options.sourceName.size()));
    appendBytes(lines, options.sourceName);
  }
  uint32_t functionCount = 0;
  int lastLine = 0;
  for (const auto& node : list.nodes()) {
    if (node.opcode == Opcode::FunctionStart) {
      appendBytes(functions, std::get<std::string>(node.operand));
      functions.push_back(0);
      appendBig32(functions, node.offset);
      ++functionCount;
      continue;
    }
    if (node.opcode == Opcode::Label) continue;
    if (options.lineInfo && node.line != lastLine) {
      appendLineRecord(lines, node.offset + static_cast<uint32_t>(node.size()), node.line);
      lastLine = node.line;
    }
    writer.write(node, code);
  }
  for (int i = 0; i < 4; ++i) functions[static_cast<size_t>(i)] = static_cast<uint8_t>(functionCount >> (24 - 8 * i));

  const std::array<const ByteBuffer*, 4> sections{&code, &pool.section(), &functions, &lines};
  ByteBuffer image;
  appendBytes(image, kUnitMagic);
  uint32_t offset = kUnitHeaderSize;
  for (size_t kind = 0; kind < sections.size(); ++kind) {
    const auto size = static_cast<uint32_t>(sections[kind]->size());
    appendLittle32(image, randomTag(static_cast<SectionKind>(kind)));
    appendLittle32(image, offset);
    appendLittle32(image, size);
    offset += size;
  }
  appendLittle32(image, kSectionEndMark);
  for (const ByteBuffer* section : sections) image.insert(image.end(), section->begin(), section->end());
  return image;
}

}  // namespace plumet::script
