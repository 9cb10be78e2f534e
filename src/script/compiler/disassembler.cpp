/*
 * Turns a compiled unit back into a text listing and reports the first malformed detail it meets
 * instead. disassemble(image) parses the image with readUnit and hands the unit to listing.
 * listing decodes the constant section first, since operands refer to constants by index, and
 * reads the function table against the code size. A CodeLister then walks the code before the
 * first function and each function's byte range, followed by the constant table and the line
 * table. Any inconsistency throws the file-local MalformedUnit, which disassemble turns into an
 * error string with an empty listing.
 */
#include "script/compiler/disassembler.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include "script/unit/opcodes.h"
#include "script/unit/regexp_flags.h"
#include "script/unit/unit_decoder.h"

namespace plumet::script {
namespace {

// Thrown from any depth of the listing code and caught only in disassemble(const Unit&).
struct MalformedUnit {
  std::string what;
};

std::string hex(uint64_t offset) {
  char text[24];
  // At least four hex digits, zero-padded: 26 becomes "001a", and wider offsets simply grow
  // longer.
  std::snprintf(text, sizeof text, "%04llx", static_cast<unsigned long long>(offset));
  return text;
}

// Strings are quoted and escaped; a regular expression's source is shown as
// written, only its unprintable units escaped.
std::string quoted(std::span<const uint8_t> utf16le, char quote) {
  // Bytes are read in pairs as little-endian units; an odd trailing byte is ignored.
  std::string out(1, quote);
  for (size_t i = 0; i + 1 < utf16le.size(); i += 2) {
    const unsigned unit = utf16le[i] | unsigned{utf16le[i + 1]} << 8;
    // Only a double-quoted string escapes backslash and quote; a regular expression keeps its
    // backslashes as written.
    if (quote == '"' && (unit == '\\' || unit == '"')) {
      out += '\\';
      out += static_cast<char>(unit);
    } else if (unit == '\n') {
      out += "\\n";
    } else if (unit == '\r') {
      out += "\\r";
    } else if (unit == '\t') {
      out += "\\t";
    } else if (unit >= 0x20 && unit < 0x7F) {
      out += static_cast<char>(unit);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", unit);
      out += escape;
    }
  }
  // A regular expression gets no closing character here; literalOf appends the '/' and the flag
  // letters.
  if (quote != '/') out += quote;
  return out;
}

std::string doubleText(double value) {
  // Handled before to_chars, whose spelling of these values differs from what the listing shows.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
  char text[32];
  // The buffer has room for the longest shortest-round-trip text of a double. For example, 1.0
  // gives "1", which the next step turns into "1.0".
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  std::string out(text, end);
  // Keep 1.0 apart from the integer 1 in the listing.
  if (out.find_first_of(".e") == std::string::npos) out += ".0";
  return out;
}

struct ListedConstant {
  ConstantKind kind;
  std::string literal;  // as the listing shows it; an identifier's bare text
};

std::string literalOf(const Constant& constant) {
  switch (constant.kind) {
    case ConstantKind::Null:
      return "null";
    case ConstantKind::Boolean:
      return constant.boolean ? "true" : "false";
    case ConstantKind::NaN:
      return "NaN";
    case ConstantKind::Integer:
      return std::to_string(constant.integer);
    case ConstantKind::Double:
      return doubleText(constant.number);
    case ConstantKind::String:
      return quoted(constant.utf16le, '"');
    case ConstantKind::Identifier:
      return std::string(constant.identifier);
    case ConstantKind::RegExp:
      return quoted(constant.utf16le, '/') + '/' + regExpFlagLetters(constant.regExpFlags);
  }
  // Reached for any kind the switch does not list, giving an empty literal.
  return {};
}

std::string_view kindName(ConstantKind kind) {
  switch (kind) {
    case ConstantKind::Null:
      return "null";
    case ConstantKind::Boolean:
      return "boolean";
    case ConstantKind::Integer:
      return "integer";
    case ConstantKind::String:
      return "string";
    case ConstantKind::Double:
      return "double";
    case ConstantKind::Identifier:
      return "identifier";
    case ConstantKind::RegExp:
      return "regexp";
    case ConstantKind::NaN:
      return "nan";
  }
  return "?";
}

std::vector<ListedConstant> decodeConstants(std::span<const uint8_t> section) {
  std::vector<ListedConstant> constants;
  ConstantReader reader(section);
  Constant constant;
  while (reader.next(constant)) constants.push_back({constant.kind, literalOf(constant)});
  // next returns false both at a clean end and on failure, so failure() tells the two apart.
  switch (reader.failure()) {
    case DecodeFailure::None:
      return constants;
    case DecodeFailure::UnknownKind:
      throw MalformedUnit{"unknown constant kind " + std::to_string(reader.unknownKind())};
    case DecodeFailure::CutShort:
      break;
  }
  // The count of constants decoded so far is the index of the broken one: two good entries
  // followed by a truncated one report "constant 2".
  throw MalformedUnit{"constant " + std::to_string(constants.size()) + " at " + hex(reader.start()) + " is cut short"};
}

std::vector<FunctionEntry> decodeFunctions(std::span<const uint8_t> section, size_t codeSize) {
  // outsideCode holds the name of a function whose range does not fit within codeSize.
  FunctionTable table = readFunctionTable(section, static_cast<uint32_t>(codeSize));
  if (!table.outsideCode.empty()) throw MalformedUnit{"function " + table.outsideCode + " starts outside the code"};
  if (table.cutShort) throw MalformedUnit{"the function table is cut short"};
  return std::move(table.entries);
}

// Long literals are shown in full in the constant table only: repeated in
// every operand, a few long constants would make the listing grow with the
// square of the image size.
std::string shortened(const std::string& literal) {
  constexpr size_t kLimit = 60;
  // Literals of up to 60 characters pass unchanged; a 61-character one becomes its first 60 plus
  // "...".
  return literal.size() <= kLimit ? literal : literal.substr(0, kLimit) + "...";
}

class CodeLister {
 public:
  CodeLister(std::span<const uint8_t> code, const std::vector<ListedConstant>& constants, std::string& out)
      : code_(code), constants_(constants), out_(out) {}

  void list(size_t begin, size_t end) {
    // The reader sees only [begin, end), so an instruction that crosses end fails to read instead
    // of reading the next function's bytes.
    ByteReader reader(code_.subspan(begin, end - begin));
    while (!reader.atEnd()) {
      // Positions are made absolute by adding begin, so offsets match those in the function
      // headers and jump targets.
      const size_t offset = begin + reader.position();
      const int opcode = reader.u8();
      const auto info = opcodeInfo(opcode);
      if (!info) throw MalformedUnit{"unknown opcode " + std::to_string(opcode) + " at " + hex(offset)};
      out_ += "  " + hex(offset) + "  " + std::string(info->name);
      const std::string operand = decodeOperand(info->operand, reader, offset);
      // Checked after decoding, because operand reads past the range leave the reader not ok
      // rather than throwing.
      if (!reader.ok()) throw MalformedUnit{std::string(info->name) + " at " + hex(offset) + " runs past its function"};
      if (!operand.empty()) out_ += " " + operand;
      out_ += '\n';
    }
  }

 private:
  std::string decodeOperand(OperandEncoding encoding, ByteReader& reader, size_t offset) {
    switch (encoding) {
      case OperandEncoding::None:
        return {};
      case OperandEncoding::Name: {
        const uint32_t index = reader.big32();
        // On a short read there is no index to look up, and list reports the overrun.
        if (!reader.ok()) return {};
        const ListedConstant& name = constant(index, offset);
        // A name operand must refer to an identifier constant; any other kind is rejected even
        // when the index is in range.
        if (name.kind != ConstantKind::Identifier) {
          throw MalformedUnit{"name operand at " + hex(offset) + " is no identifier"};
        }
        return shortened(name.literal);
      }
      case OperandEncoding::Const: {
        const uint32_t index = reader.big32();
        return reader.ok() ? shortened(constant(index, offset).literal) : std::string();
      }
      case OperandEncoding::Rel32: {
        const auto displacement = static_cast<int32_t>(reader.big32());
        // The 5 is the opcode byte plus the 4-byte displacement, so the displacement counts from
        // the next instruction: at 0010 with displacement -8, the listing shows "-> 000d".
        return "-> " + hex(static_cast<uint64_t>(static_cast<int64_t>(offset) + 5 + displacement));
      }
      case OperandEncoding::I32:
        return std::to_string(static_cast<int32_t>(reader.big32()));
      case OperandEncoding::U8:
        return std::to_string(reader.u8());
      case OperandEncoding::S8:
        return std::to_string(static_cast<int8_t>(reader.u8()));
      case OperandEncoding::I16:
        return std::to_string(static_cast<int16_t>(reader.big16()));
    }
    return {};
  }

  const ListedConstant& constant(uint32_t index, size_t offset) {
    // The listing has already decoded every constant, so an index is valid exactly when it is
    // below that count.
    if (index < constants_.size()) return constants_[index];
    throw MalformedUnit{"constant index " + std::to_string(index) + " at " + hex(offset) + " is out of range"};
  }

  std::span<const uint8_t> code_;
  const std::vector<ListedConstant>& constants_;
  std::string& out_;
};

void listLines(std::span<const uint8_t> section, std::string& out) {
  // A unit without a line table adds no "lines" header at all.
  if (section.empty()) return;
  out += "lines\n";
  LineTableReader reader(section);
  LineRecord record;
  while (reader.next(record)) {
    // A source-name record switches the file that the following offset/line records refer to.
    if (record.kind == kLineSourceName) {
      out += "  source " + std::string(record.sourceName) + '\n';
    } else {
      out += "  " + hex(record.offset) + "  line " + std::to_string(record.line) + '\n';
    }
  }
  switch (reader.failure()) {
    case DecodeFailure::None:
      return;
    case DecodeFailure::UnknownKind:
      throw MalformedUnit{"unknown line record kind " + std::to_string(reader.unknownKind())};
    case DecodeFailure::CutShort:
      throw MalformedUnit{"the line table is cut short"};
  }
}

std::string listing(const Unit& unit) {
  const auto code = unit.section(SectionKind::Code);
  const auto constants = decodeConstants(unit.section(SectionKind::Constants));
  const auto functions = decodeFunctions(unit.section(SectionKind::Functions), code.size());
  std::string out;
  CodeLister lister(code, constants, out);
  // Code ahead of the first function's start is listed under a "code" header; with no functions,
  // the whole code section is listed that way.
  const size_t firstStart = functions.empty() ? code.size() : functions.front().begin;
  if (firstStart > 0) {
    out += "code 0000-" + hex(firstStart) + '\n';
    lister.list(0, firstStart);
  }
  for (const FunctionEntry& function : functions) {
    out += "function " + function.name + " " + hex(function.begin) + "-" + hex(function.end) + '\n';
    lister.list(function.begin, function.end);
  }
  out += "constants\n";
  for (size_t id = 0; id < constants.size(); ++id) {
    // Literals here are not shortened, unlike in operands.
    out += "  " + std::to_string(id) + "  " + std::string(kindName(constants[id].kind)) + " " + constants[id].literal +
           '\n';
  }
  listLines(unit.section(SectionKind::Lines), out);
  return out;
}

}  // namespace

Disassembly disassemble(const Unit& unit) {
  try {
    return {listing(unit), {}};
  } catch (const MalformedUnit& malformed) {
    // A partial listing is dropped; the error alone is returned.
    return {{}, "malformed unit: " + malformed.what};
  }
}

Disassembly disassemble(std::span<const uint8_t> image) {
  const auto unit = readUnit(image);
  // readUnit yields nothing when the image is not a unit, so no section is ever read from it.
  if (!unit) return {{}, "not a compiled unit"};
  return disassemble(*unit);
}

}  // namespace plumet::script
