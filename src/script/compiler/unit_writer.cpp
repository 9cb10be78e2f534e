#include "script/compiler/unit_writer.h"

#include <array>
#include <random>
#include <stdexcept>
#include <unordered_map>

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
  CodeWriter(InstructionList& list, ConstantPool& pool) : pool_(pool) {
    for (const auto& node : list.nodes()) {
      if (node.opcode == Opcode::Label) labelOffsets_.emplace(node.labelNumber(), node.offset);
    }
  }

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
    const auto found = labelOffsets_.find(jump.labelNumber());
    if (found == labelOffsets_.end()) throw std::logic_error("jump to a label that was never placed");
    return found->second;
  }

  ConstantPool& pool_;
  std::unordered_map<int, uint32_t> labelOffsets_;
};

void appendLineRecord(ByteBuffer& lines, uint32_t offset, int line) {
  lines.push_back(kLineEntry);
  appendBig32(lines, offset);
  appendBig32(lines, static_cast<uint32_t>(line));
}

}  // namespace

ByteBuffer writeUnit(InstructionList& list, const UnitOptions& options) {
  layout(list);
  ConstantPool pool;
  CodeWriter writer(list, pool);
  ByteBuffer code, functions, lines;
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
