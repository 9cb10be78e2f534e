#include "script/compiler/unit_writer.h"

#include <algorithm>
#include <array>
#include <new>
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

// Writes a piece's code in one walk over its nodes: a jump to a label not
// yet placed gets its operand once the walk is over.
class CodeWriter {
 public:
  explicit CodeWriter(ConstantPool& pool) : pool_(pool) {}

  // Where a label lands: the offset of the next instruction written.
  void place(const Instruction& label, uint32_t offset) { labelOffsets_.place(label.labelNumber(), offset); }

  // node starts at offset in the code section, which starts at code[codeStart].
  void write(const Instruction& node, uint32_t offset, ByteBuffer& code, size_t codeStart) {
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
      case OperandEncoding::Rel32: {
        const uint32_t end = offset + static_cast<uint32_t>(node.size());
        const int64_t target = labelOffsets_.find(node.labelNumber());
        if (target == kUnplaced) fixups_.push_back(Fixup{code.size() - codeStart, node.labelNumber(), end});
        appendBig32(code, static_cast<uint32_t>(target == kUnplaced ? 0 : static_cast<uint32_t>(target) - end));
        break;
      }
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

  // The operands of the jumps written before their labels were placed.
  void resolveJumps(ByteBuffer& code, size_t codeStart) const {
    for (const Fixup& fixup : fixups_) {
      const int64_t target = labelOffsets_.find(fixup.label);
      if (target == kUnplaced) throw std::logic_error("jump to a label that was never placed");
      const auto operand = static_cast<uint32_t>(static_cast<uint32_t>(target) - fixup.end);
      for (size_t i = 0; i < 4; ++i) {
        code[codeStart + fixup.position + i] = static_cast<uint8_t>(operand >> (24 - 8 * i));
      }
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

  // Wider than an offset so that no offset can be mistaken for the mark.
  static constexpr int64_t kUnplaced = -1;

  struct Fixup {
    size_t position;  // of the operand, in the code section
    int label;
    uint32_t end;  // the jump's end offset, which the operand counts from
  };

  ConstantPool& pool_;
  LabelTable<int64_t> labelOffsets_{kUnplaced};
  std::vector<Fixup> fixups_;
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

void UnitWriter::expectSource(size_t sourceBytes) {
  // Code takes somewhat less room than its source; untouched room costs
  // address space only, and the cap bounds even that.
  constexpr size_t kMaxReservedBytes = size_t{64} << 20;
  try {
    image_.reserve(image_.size() + std::min(sourceBytes, kMaxReservedBytes));
  } catch (const std::bad_alloc&) {
  }
}

void UnitWriter::append(InstructionList& piece) {
  CodeWriter writer(pool_);
  for (const auto& node : piece.nodes()) {
    // The code section is written straight on: its size is the offset.
    const auto offset = static_cast<uint32_t>(image_.size() - kUnitHeaderSize);
    if (node.opcode == Opcode::FunctionStart) {
      appendBytes(functions_, std::get<std::string>(node.operand));
      functions_.push_back(0);
      appendBig32(functions_, offset);
      ++functionCount_;
      continue;
    }
    if (node.opcode == Opcode::Label) {
      writer.place(node, offset);
      continue;
    }
    if (node.opcode == kErased) continue;
    if (options_.lineInfo && node.line != lastLine_) {
      appendLineRecord(lines_, offset + static_cast<uint32_t>(node.size()), node.line);
      lastLine_ = node.line;
    }
    writer.write(node, offset, image_, kUnitHeaderSize);
  }
  writer.resolveJumps(image_, kUnitHeaderSize);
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
