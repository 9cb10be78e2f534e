#include "script/compiler/unit_writer.h"

#include <algorithm>
#include <array>
#include <random>
#include <stdexcept>
#include <vector>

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
  // Lays the list out from codeOffset on (as layout() does from 0) and notes
  // where each label lands, in one walk: on a long list every walk is a chain
  // of cache misses.
  CodeWriter(InstructionList& list, uint32_t codeOffset, ConstantPool& pool) : pool_(pool) {
    uint32_t offset = codeOffset;
    for (auto& node : list.nodes()) {
      node.offset = offset;
      offset += static_cast<uint32_t>(node.size());
      if (node.opcode == Opcode::Label) labelOffsets_.place(node.labelNumber(), node.offset);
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
    const int64_t offset = labelOffsets_.find(jump.labelNumber());
    if (offset == kUnplaced) throw std::logic_error("jump to a label that was never placed");
    return static_cast<uint32_t>(offset);
  }

  // Wider than an offset so that no offset can be mistaken for the mark.
  static constexpr int64_t kUnplaced = -1;

  ConstantPool& pool_;
  LabelTable<int64_t> labelOffsets_{kUnplaced};
};

void appendLineRecord(ByteBuffer& lines, uint32_t offset, int line) {
  lines.push_back(kLineEntry);
  appendBig32(lines, offset);
  appendBig32(lines, static_cast<uint32_t>(line));
}

}  // namespace

UnitWriter::UnitWriter(UnitOptions options) : options_(std::move(options)), image_(kUnitHeaderSize) {
  appendBig32(functions_, 0);
  if (options_.lineInfo) {
    lines_.push_back(kLineSourceName);
    appendBig32(lines_, static_cast<uint32_t>(options_.sourceName.size()));
    appendBytes(lines_, options_.sourceName);
  }
}

void UnitWriter::append(InstructionList& piece) {
  CodeWriter writer(piece, static_cast<uint32_t>(image_.size() - kUnitHeaderSize), pool_);
  for (const auto& node : piece.nodes()) {
    if (node.opcode == Opcode::FunctionStart) {
      appendBytes(functions_, std::get<std::string>(node.operand));
      functions_.push_back(0);
      appendBig32(functions_, node.offset);
      ++functionCount_;
      continue;
    }
    if (node.opcode == Opcode::Label) continue;
    if (options_.lineInfo && node.line != lastLine_) {
      appendLineRecord(lines_, node.offset + static_cast<uint32_t>(node.size()), node.line);
      lastLine_ = node.line;
    }
    writer.write(node, image_);
  }
  for (int i = 0; i < 4; ++i) functions_[static_cast<size_t>(i)] = static_cast<uint8_t>(functionCount_ >> (24 - 8 * i));
}

ByteBuffer UnitWriter::finish() {
  const std::array<size_t, 4> sizes{image_.size() - kUnitHeaderSize, pool_.section().size(), functions_.size(),
                                    lines_.size()};
  ByteBuffer header;
  appendBytes(header, kUnitMagic);
  uint32_t offset = kUnitHeaderSize;
  for (size_t kind = 0; kind < sizes.size(); ++kind) {
    const auto size = static_cast<uint32_t>(sizes[kind]);
    appendLittle32(header, randomTag(static_cast<SectionKind>(kind)));
    appendLittle32(header, offset);
    appendLittle32(header, size);
    offset += size;
  }
  appendLittle32(header, kSectionEndMark);
  ByteBuffer image = std::move(image_);
  std::copy(header.begin(), header.end(), image.begin());
  image.reserve(offset);
  for (const ByteBuffer* section : std::array<const ByteBuffer*, 3>{&pool_.section(), &functions_, &lines_}) {
    image.insert(image.end(), section->begin(), section->end());
  }
  return image;
}

ByteBuffer writeUnit(InstructionList& list, const UnitOptions& options) {
  UnitWriter writer(options);
  writer.append(list);
  return writer.finish();
}

}  // namespace plumet::script
