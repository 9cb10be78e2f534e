#include "script/runtime/loader.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <vector>

#include "script/runtime/engine.h"
#include "script/runtime/engine_internals.h"
#include "script/runtime/functions.h"
#include "script/runtime/interpreter.h"
#include "script/runtime/strings.h"
#include "script/runtime/superinstructions.h"
#include "script/unit/bytes.h"
#include "script/unit/opcodes.h"
#include "script/unit/unit_decoder.h"
#include "script/unit/unit_reader.h"

namespace plumet::script {

namespace {

// The source of functions compiled without a line table.
constexpr std::string_view kUnknownSource = "unknown";
// Deeper operand use than any compiled function needs; also bounds the walk.
constexpr int64_t kMaxDepth = kMaxOperandDepth;

[[noreturn]] void unimplemented(Engine& engine) {
  engine.warning(kUnimplementedBytecode);
  engine.raiseRuntimeError(kUnimplementedBytecode);
}

[[noreturn]] void malformed(Engine& engine, std::string_view function, std::string_view reason) {
  engine.raiseRuntimeError("malformed compiled script: " + std::string(reason) + " in function \"" +
                           std::string(function) + "\"");
}

// "@F_n" becomes "@F_(n + counter)", so anonymous functions of several units
// keep distinct global names.
std::optional<uint32_t> anonymousNumber(const std::string& name) {
  if (!name.starts_with(kAnonymousPrefix)) return std::nullopt;
  const char* digits = name.data() + kAnonymousPrefix.size();
  const char* end = name.data() + name.size();
  uint32_t n = 0;
  const auto [stop, error] = std::from_chars(digits, end, n);
  if (error != std::errc() || stop != end || digits == end) return std::nullopt;
  return n;
}

std::string renameAnonymous(const std::string& name, uint32_t counter) {
  const auto n = anonymousNumber(name);
  return n ? std::string(kAnonymousPrefix) + std::to_string(*n + counter) : name;
}

std::u16string utf16FromLittleEndian(std::span<const uint8_t> bytes) {
  std::u16string units(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) units[i] = static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  return units;
}

Value stringConstant(Engine& engine, const std::u16string& units) {
  auto characters = std::make_unique<char16_t[]>(units.size() + 1);
  std::copy(units.begin(), units.end(), characters.get());
  const Value value = staticString(engine, {characters.get(), units.size()});
  internals(engine).constantCharacters.push_back(std::move(characters));
  return value;
}

// Without a RegExp class in the engine a literal loads as a pattern that did
// not compile would: null, with a trace line saying why.
Value regExpConstant(Engine& engine, std::u16string_view pattern, uint8_t flags) {
  if (internals(engine).regExpConstant != nullptr) return internals(engine).regExpConstant(engine, pattern, flags);
  engine.trace("regular expressions are not available in this engine");
  return Value::null();
}

Value constantValue(Engine& engine, const Constant& constant, uint32_t counter) {
  switch (constant.kind) {
    case ConstantKind::Null:
      return Value::null();
    case ConstantKind::Boolean:
      return Value::boolean(constant.boolean);
    case ConstantKind::Integer:
      return Value::fromInteger(constant.integer);
    case ConstantKind::String:
      return stringConstant(engine, utf16FromLittleEndian(constant.utf16le));
    case ConstantKind::Double:
      return Value::fromFloat(constant.number);
    case ConstantKind::Identifier:
      return Value::fromAtom(engine.intern(renameAnonymous(std::string(constant.identifier), counter)));
    case ConstantKind::RegExp:
      return regExpConstant(engine, utf16FromLittleEndian(constant.utf16le), constant.regExpFlags);
    case ConstantKind::NaN:
      return Value::nan();
  }
  unimplemented(engine);
}

void loadConstants(Engine& engine, std::span<const uint8_t> section, uint32_t counter) {
  ConstantReader reader(section);
  Constant constant;
  while (reader.next(constant)) internals(engine).constants.push_back(constantValue(engine, constant, counter));
  if (reader.failure() == DecodeFailure::UnknownKind) unimplemented(engine);
  if (reader.failure() == DecodeFailure::CutShort) {
    engine.raiseRuntimeError("malformed compiled script: truncated constant");
  }
}

std::vector<FunctionEntry> readFunctionTable(Engine& engine, std::span<const uint8_t> section, uint32_t codeSize) {
  FunctionTable table = script::readFunctionTable(section, codeSize);
  if (!table.ok() || !table.inCodeOrder) engine.raiseRuntimeError("malformed compiled script: bad function table");
  return std::move(table.entries);
}

struct Instruction {
  uint32_t offset;  // within the function
  Opcode opcode;
  int64_t operand;
  uint32_t size;
};

int64_t readOperand(std::span<const uint8_t> code, uint32_t at, OperandEncoding encoding) {
  ByteReader reader(code.subspan(at));
  switch (encoding) {
    case OperandEncoding::None:
      return 0;
    case OperandEncoding::U8:
      return reader.u8();
    case OperandEncoding::S8:
      return static_cast<int8_t>(reader.u8());
    case OperandEncoding::I16:
      return static_cast<int16_t>(reader.big16());
    case OperandEncoding::Name:
    case OperandEncoding::Const:
      return reader.big32();
    case OperandEncoding::Rel32:
    case OperandEncoding::I32:
      return static_cast<int32_t>(reader.big32());
  }
  return 0;
}

// A unit's constants: where they start in the engine's table, and how many.
struct ConstantRange {
  size_t base;
  size_t count;
};

class FunctionLoader {
 public:
  FunctionLoader(Engine& engine, const FunctionEntry& entry, std::span<const uint8_t> code, ConstantRange constants)
      : engine_(engine), entry_(entry), code_(code), constants_(constants) {}

  CodeBody link(LineCursor& lines);

 private:
  void decode();
  void checkOperands(const Instruction& instruction);
  void walkDepths();
  int64_t jumpTarget(const Instruction& instruction) const {
    return int64_t{instruction.offset} + instruction.size + instruction.operand;
  }
  void addLines(LineCursor& lines, CodeBody& body) const;
  void fusePairs(CodeBody& body) const;
  [[noreturn]] void reject(std::string_view reason) const { malformed(engine_, entry_.name, reason); }

  Engine& engine_;
  const FunctionEntry& entry_;
  std::span<const uint8_t> code_;  // this function's bytes
  ConstantRange constants_;
  std::vector<Instruction> instructions_;
  std::vector<int32_t> instructionAt_;  // byte offset -> instruction index, -1 inside one
  std::vector<uint32_t> wordAt_;        // byte offset -> word index; the end maps to END
  uint32_t argumentSlots_ = 2;          // this and the count, before ARGPAD
  int32_t prologueLength_ = 0;          // instructions; 3 with ARGPAD, else none
  int64_t maxDepth_ = 0;
};

void FunctionLoader::decode() {
  instructionAt_.assign(code_.size() + 1, -1);
  for (uint32_t at = 0; at < code_.size();) {
    const int opcode = code_[at];
    const auto info = opcodeInfo(opcode);
    if (!info) unimplemented(engine_);
    const auto size = static_cast<uint32_t>(instructionSize(static_cast<Opcode>(opcode)));
    if (size > code_.size() - at) reject("instruction cut short");
    instructionAt_[at] = static_cast<int32_t>(instructions_.size());
    instructions_.push_back({at, static_cast<Opcode>(opcode), readOperand(code_, at + 1, info->operand), size});
    at += size;
  }
  instructionAt_[code_.size()] = static_cast<int32_t>(instructions_.size());  // the END the link appends
}

void FunctionLoader::checkOperands(const Instruction& instruction) {
  const auto encoding = operandEncoding(instruction.opcode);
  const auto index = static_cast<uint64_t>(instruction.operand);
  if (encoding == OperandEncoding::Name &&
      (index >= constants_.count || internals(engine_).constants[constants_.base + index].tag != Tag::Name)) {
    reject("name operand out of range");
  }
  if (encoding == OperandEncoding::Const && index >= constants_.count) reject("constant operand out of range");
  if (encoding == OperandEncoding::Rel32) {
    const int64_t target = jumpTarget(instruction);
    if (target < 0 || target > static_cast<int64_t>(code_.size()) || instructionAt_[target] < 0) {
      reject("jump target outside the function's instructions");
    }
    // Running the prologue twice would pad the arguments twice.
    if (instructionAt_[target] < prologueLength_) reject("jump into the prologue");
  }
  switch (instruction.opcode) {
    case Opcode::GetArg:
    case Opcode::SetArg:
    case Opcode::DelArg:
      if (instruction.operand >= argumentSlots_) reject("argument slot out of range");
      break;
    case Opcode::Locals:
      if (instruction.operand < 0) reject("negative local count");
      break;
    default:
      break;
  }
}

// A call leaves the callee's slot (now `this`) under its result: the
// COLLAPSE that follows removes it with the arguments.
StackUse runtimeStackUse(const Instruction& instruction) {
  switch (instruction.opcode) {
    case Opcode::Call:
    case Opcode::CallMethod:
    case Opcode::CallName:
      return {1, 2};
    default:
      return stackUse(instruction.opcode, instruction.operand);
  }
}

bool endsFlow(Opcode opcode) {
  return opcode == Opcode::Goto || opcode == Opcode::Return || opcode == Opcode::Throw || opcode == Opcode::End ||
         opcode == Opcode::Halt;
}

bool readsLocal(Opcode opcode) {
  return opcode == Opcode::GetLocal || opcode == Opcode::SetLocal || opcode == Opcode::DelLocal;
}

// What the walk knows of the operand stack on one path: its depth, and the
// items known to be a constant Boolean (by position from the bottom).
struct StackState {
  int64_t depth = 0;
  std::vector<std::pair<int64_t, bool>> knownFlags;  // sorted by position
  bool operator==(const StackState&) const = default;

  std::optional<bool> flagAt(int64_t position) const {
    for (const auto& [at, value] : knownFlags) {
      if (at == position) return value;
    }
    return std::nullopt;
  }
  void forgetFrom(int64_t position) {
    std::erase_if(knownFlags, [position](const auto& flag) { return flag.first >= position; });
  }
  void setFlag(int64_t position, std::optional<bool> value) {
    std::erase_if(knownFlags, [position](const auto& flag) { return flag.first == position; });
    if (value) knownFlags.emplace_back(position, *value);
    std::sort(knownFlags.begin(), knownFlags.end());
  }
};

// The state after one instruction. Stack shuffles carry the known flags
// along; anything else forgets what it consumed.
StackState stateAfter(const StackState& before, const Instruction& instruction, const StackUse& use) {
  StackState after = before;
  const int64_t top = before.depth - 1;
  switch (instruction.opcode) {
    case Opcode::Dup:
      after.depth += 1;
      after.setFlag(top + 1, before.flagAt(top));
      return after;
    case Opcode::Swap:
      after.setFlag(top, before.flagAt(top - 1));
      after.setFlag(top - 1, before.flagAt(top));
      return after;
    case Opcode::Collapse: {
      after.depth -= instruction.operand;
      after.forgetFrom(after.depth - 1);
      after.setFlag(after.depth - 1, before.flagAt(top));
      return after;
    }
    case Opcode::Rot: {
      const int64_t n = instruction.operand;
      if (n >= -1 && n <= 1) return after;
      const int64_t reach = n < 0 ? -n : n;
      after.forgetFrom(before.depth - reach);
      for (int64_t i = 0; i < reach; ++i) {
        const int64_t from = n < 0 ? (i == reach - 1 ? before.depth - reach : before.depth - reach + i + 1)
                                   : (i == 0 ? top : before.depth - reach + i - 1);
        after.setFlag(before.depth - reach + i, before.flagAt(from));
      }
      return after;
    }
    default:
      after.depth = before.depth + use.effect();
      after.forgetFrom(before.depth - use.pops);
      if (instruction.opcode == Opcode::PushTrue || instruction.opcode == Opcode::PushFalse) {
        after.setFlag(after.depth - 1, instruction.opcode == Opcode::PushTrue);
      }
      return after;
  }
}

// Every path through the function is followed with the stack state it
// carries, so that a finally part, entered with one item (nothing pending)
// or two (an exception under its flag), is checked on each path apart, the
// flag deciding where its test goes. No instruction may take more than its
// path has pushed, and the deepest path bounds what a call must find free.
// This keeps a damaged unit inside its frame.
void FunctionLoader::walkDepths() {
  constexpr size_t kMaxStatesPerInstruction = 32;
  const size_t count = instructions_.size();
  std::vector<std::vector<StackState>> states(count + 1);  // the last entry is the appended END
  std::vector<std::pair<size_t, StackState>> pending;
  const auto reach = [&](size_t index, StackState state) {
    auto& seen = states[index];
    if (std::find(seen.begin(), seen.end(), state) != seen.end()) return;
    if (seen.size() == kMaxStatesPerInstruction) reject("inconsistent stack depth");
    if (state.depth > kMaxDepth) reject("operand stack too deep");
    seen.push_back(state);
    pending.emplace_back(index, std::move(state));
  };
  reach(0, StackState{});
  while (!pending.empty()) {
    auto [index, state] = std::move(pending.back());
    pending.pop_back();
    if (index == count) {  // END
      if (state.depth < 1) reject("stack underflow");
      continue;
    }
    const Instruction& instruction = instructions_[index];
    if (readsLocal(instruction.opcode) && (instruction.operand < 0 || instruction.operand >= state.depth)) {
      reject("local slot out of range");
    }
    const StackUse use = runtimeStackUse(instruction);
    if (use.pops > state.depth) reject("stack underflow");
    StackState after = stateAfter(state, instruction, use);
    maxDepth_ = std::max(maxDepth_, after.depth);
    bool fallsThrough = !endsFlow(instruction.opcode);
    if (isJump(instruction.opcode)) {
      const auto target = static_cast<size_t>(instructionAt_[jumpTarget(instruction)]);
      const auto flag = state.flagAt(state.depth - 1);
      if (instruction.opcode == Opcode::Try) {
        StackState handler = state;
        handler.depth += 1;
        maxDepth_ = std::max(maxDepth_, handler.depth);
        reach(target, std::move(handler));
      } else if ((instruction.opcode == Opcode::JTrueB || instruction.opcode == Opcode::JFalseB) && flag) {
        const bool taken = *flag == (instruction.opcode == Opcode::JTrueB);
        if (taken) reach(target, after);
        fallsThrough = !taken;
      } else {
        reach(target, after);
      }
    }
    if (fallsThrough) reach(index + 1, std::move(after));
  }
}

CodeBody FunctionLoader::link(LineCursor& lines) {
  decode();
  // The prologue GETARG 1, ADD2, ARGPAD n is the only place ARGPAD may
  // stand: it fixes how many argument slots the body can reach.
  for (size_t i = 0; i < instructions_.size(); ++i) {
    if (instructions_[i].opcode != Opcode::ArgPad) continue;
    const bool inPrologue = i == 2 && instructions_[0].opcode == Opcode::GetArg && instructions_[0].operand == 1 &&
                            instructions_[1].opcode == Opcode::Add2;
    if (!inPrologue) reject("argument padding outside the prologue");
    prologueLength_ = 3;
    argumentSlots_ = static_cast<uint32_t>(std::max<int64_t>(2, instructions_[i].operand));
  }
  for (const Instruction& instruction : instructions_) checkOperands(instruction);
  walkDepths();

  CodeBody body;
  body.name = entry_.name;
  body.maxStack = static_cast<uint32_t>(maxDepth_);
  wordAt_.assign(code_.size() + 1, 0);
  for (const Instruction& instruction : instructions_) {
    wordAt_[instruction.offset] = static_cast<uint32_t>(body.words.size());
    body.words.push_back(static_cast<uint32_t>(instruction.opcode));
    if (operandEncoding(instruction.opcode) != OperandEncoding::None) body.words.push_back(0);
  }
  wordAt_[code_.size()] = static_cast<uint32_t>(body.words.size());
  body.words.push_back(static_cast<uint32_t>(Opcode::End));
  for (const Instruction& instruction : instructions_) {
    const uint32_t word = wordAt_[instruction.offset];
    switch (operandEncoding(instruction.opcode)) {
      case OperandEncoding::None:
        break;
      case OperandEncoding::Name:
        body.words[word + 1] =
            internals(engine_).constants[constants_.base + static_cast<size_t>(instruction.operand)].atom;
        break;
      case OperandEncoding::Const:
        body.words[word + 1] = static_cast<uint32_t>(constants_.base + static_cast<size_t>(instruction.operand));
        break;
      case OperandEncoding::Rel32: {
        const int64_t target = wordAt_[static_cast<size_t>(jumpTarget(instruction))];
        body.words[word + 1] = static_cast<uint32_t>(static_cast<int32_t>(target - word - 2));
        break;
      }
      default:
        body.words[word + 1] = static_cast<uint32_t>(static_cast<int32_t>(instruction.operand));
        break;
    }
  }
  fusePairs(body);
  addLines(lines, body);
  return body;
}

// Every fusable pair is fused, overlapping ones too: a fused handler steps
// over its second half's opcode word, so that word only matters to a jump
// that lands on it. The prologue, which no jump may enter, becomes one, and
// so do a switch's case test and a local's update or comparison, whose words
// stay intact the same way.
void FunctionLoader::fusePairs(CodeBody& body) const {
  for (size_t i = 0; i + 1 < instructions_.size(); ++i) {
    if (const auto number = fused::pairNumber(instructions_[i].opcode, instructions_[i + 1].opcode)) {
      body.words[wordAt_[instructions_[i].offset]] = *number;
    }
  }
  for (size_t i = 0; i + 3 < instructions_.size(); ++i) {
    if (const auto number = fused::caseTestNumber(instructions_[i].opcode, instructions_[i + 1].opcode,
                                                  instructions_[i + 2].opcode, instructions_[i + 3].opcode)) {
      body.words[wordAt_[instructions_[i].offset]] = *number;
    }
  }
  for (size_t i = 0; i + 3 < instructions_.size(); ++i) {
    const Instruction* four = &instructions_[i];
    auto number = fused::updateNumber(four[0].opcode, four[0].operand, four[1].opcode, four[2].opcode, four[3].opcode,
                                      four[3].operand);
    if (!number) number = fused::compareNumber(four[0].opcode, four[1].opcode, four[2].opcode, four[3].opcode);
    if (number) body.words[wordAt_[four[0].offset]] = *number;
  }
  if (prologueLength_ == 3) body.words[0] = static_cast<uint32_t>(fused::kPrologue);
}

void FunctionLoader::addLines(LineCursor& lines, CodeBody& body) const {
  LineRecord entry;
  while (lines.nextEntry(entry_.end, entry)) {
    if (entry.offset > entry_.begin) body.lines.emplace_back(wordAt_[entry.offset - entry_.begin], entry.line);
  }
  if (lines.failure() == DecodeFailure::UnknownKind) unimplemented(engine_);
  if (lines.failure() == DecodeFailure::CutShort) reject("truncated line table");
  body.sourceName = lines.sourceName().value_or(kUnknownSource);
}

}  // namespace

Value loadUnit(Engine& engine, const Unit& unit) {
  const uint32_t counter = internals(engine).anonymousFunctions;
  const ConstantRange constants{internals(engine).constants.size(), 0};
  loadConstants(engine, unit.section(SectionKind::Constants), counter);
  const ConstantRange unitConstants{constants.base, internals(engine).constants.size() - constants.base};

  const auto code = unit.section(SectionKind::Code);
  LineCursor lines(unit.section(SectionKind::Lines));
  const auto functions =
      readFunctionTable(engine, unit.section(SectionKind::Functions), static_cast<uint32_t>(code.size()));

  // Link everything before storing anything: a damaged unit changes no global.
  std::vector<std::pair<std::string, CodeBody>> linked;
  for (const FunctionEntry& entry : functions) {
    FunctionLoader loader(engine, entry, code.subspan(entry.begin, entry.end - entry.begin), unitConstants);
    linked.emplace_back(renameAnonymous(entry.name, counter), loader.link(lines));
  }
  std::optional<Value> main;
  for (size_t i = 0; i < linked.size(); ++i) {
    auto& [name, body] = linked[i];
    const Value function = newFunction(engine, newCodeRecord(engine, std::move(body)));
    if (name == ".main") {
      main = function;
      continue;
    }
    if (anonymousNumber(functions[i].name)) ++internals(engine).anonymousFunctions;
    engine.global(engine.intern(name)) = function;
  }
  if (!main) engine.raiseRuntimeError("malformed compiled script: no \".main\" function");
  return *main;
}

}  // namespace plumet::script
