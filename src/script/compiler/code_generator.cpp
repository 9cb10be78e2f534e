/*
 * Turns the parsed program into instruction lists: a Generator walks one function, or the ".main"
 * script a statement at a time, and emits opcodes with their source lines into an InstructionList,
 * reporting errors through Diagnostics. Expression and statement dispatch recurse once per tree
 * level under a Depth guard, while left-leaning binary chains are walked in a loop. Scopes, jump
 * targets, the slot counter, try/with depths and waiting-item peaks are reset when each function
 * or main begins. A LOCALS slot is reserved before the body and filled in at the end, once the
 * most local slots in use is known. generateUnit emits every program function first and then main,
 * through MainGenerator's order: construct, one statement() per top-level statement, then
 * finish().
 */
#include "script/compiler/code_generator.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "script/unit/unit_format.h"

namespace plumet::script {
namespace {

// Deeper trees than the parser's nesting allows come only from long
// left-leaning chains (a.b.c…, f()()…); binary chains are walked without
// recursion, so this limit is rarely met.
constexpr int kMaxGenerationDepth = 1000;
// With chunks of 254, emitCollapse(600) emits COLLAPSE 254, COLLAPSE 254 and COLLAPSE 92.
constexpr int kMaxU8Count = 254;     // COLLAPSE and POPN chunks: COLLAPSE n + POP becomes POPN n + 1
// Slot 0 holds "this" (GetArg 0) and slot 1 the argument count (GetArg 1), so 253 parameters end
// at slot 254 and every slot index fits one byte.
constexpr int kMaxParameters = 253;  // argument slots 2.. fit one byte
// declareLocal fails once a scope's next slot reaches this count.
constexpr int kMaxLocals = 32767;
// Arguments and array elements wait on the operand stack until their list
// is complete, next to the local slots. Everything else an expression or
// statement keeps there is a few items per nesting level.
constexpr int64_t kNestingHeadroom = 4096;
// The operand-stack budget left for waiting list items plus local slots; checkStackRoom compares
// the function's peak waiting items plus maxSlots_ against it.
constexpr int64_t kMaxWaitingItems = kMaxOperandDepth - kNestingHeadroom;
// Besides its items, a list keeps its count, callee or constructor and the
// object under construction.
constexpr int64_t kListOverhead = 3;
// Reported by checkStackRoom when an array literal held the peak of waiting items.
constexpr const char* kTooManyElements = "syntax error: too many items in an array literal";
// Reported by checkStackRoom when a call, construction or dllimport argument list held the peak.
constexpr const char* kTooManyArguments = "syntax error: too many arguments in a call";

// Chooses the instruction family: Argument bindings use GetArg/SetArg/DelArg, Local bindings
// GetLocal/SetLocal/DelLocal.
enum class SlotKind : uint8_t { Argument = 1, Local = 2 };

// A name bound to a slot; slot indexes the argument space for Argument and the local space for
// Local.
struct Binding {
  SlotKind kind;
  int slot;
  int line;
};

// The local names of one block; a child starts with its parent's slot
// counter, so siblings reuse the same slots.
struct Scope {
  // The next free local slot; pushScope copies it from the parent, so inner locals go above outer
  // ones and a popped scope's slots are handed out again.
  int nextSlot = 0;
  // Names declared in this block only; lookup searches innermost first, so an inner name shadows
  // an outer one.
  std::unordered_map<std::string, Binding> bindings;
};

// One entry per enclosing construct that a break or continue may name or leave: loops, switches,
// labelled statements, and unlabelled barriers for finally parts and catch clause lists. A switch
// has no continue label, and jump() selects a switch only for break.
struct JumpTarget {
  std::optional<LabelRef> breakLabel;
  std::optional<LabelRef> continueLabel;
  std::string labelName;  // labelled statements only
  bool isLoop = false;
  bool isSwitch = false;
  int stackItems = 0;  // values the construct keeps on the stack (switch value, for-in state)
  // A finally part keeps its flag on top, and under it the pending
  // exception when the flag is true: how much to drop is known only there.
  bool finallyFlag = false;
  // The try and with depths when the construct began; jump() leaves the difference with LeaveTry
  // and LeaveWith.
  int tryDepth = 0;
  int withDepth = 0;
};

// Maps an operator token to the opcode that computes it.
struct OperatorOpcode {
  TokenKind token;
  Opcode opcode;
};

// Binary operators and the compound assignments that share their opcode.
constexpr OperatorOpcode kOperatorOpcodes[] = {
    {charToken('*'), Opcode::Mul},
    {TokenKind::MultiplyAssign, Opcode::Mul},
    {charToken('/'), Opcode::Div},
    {TokenKind::DivideAssign, Opcode::Div},
    {charToken('%'), Opcode::Mod},
    {TokenKind::ModuloAssign, Opcode::Mod},
    {charToken('+'), Opcode::Add},
    {TokenKind::AddAssign, Opcode::Add},
    {charToken('-'), Opcode::Sub},
    {TokenKind::SubtractAssign, Opcode::Sub},
    {TokenKind::ShiftLeft, Opcode::Shl},
    {TokenKind::ShiftLeftAssign, Opcode::Shl},
    {TokenKind::ShiftRight, Opcode::Shr},
    {TokenKind::ShiftRightAssign, Opcode::Shr},
    {TokenKind::UnsignedShiftRight, Opcode::Ushr},
    {TokenKind::UnsignedShiftRightAssign, Opcode::Ushr},
    {charToken('&'), Opcode::BitAnd},
    {TokenKind::AndAssign, Opcode::BitAnd},
    {charToken('^'), Opcode::BitXor},
    {TokenKind::XorAssign, Opcode::BitXor},
    {charToken('|'), Opcode::BitOr},
    {TokenKind::OrAssign, Opcode::BitOr},
    {charToken('<'), Opcode::Lt},
    {charToken('>'), Opcode::Gt},
    {TokenKind::LessEqual, Opcode::Le},
    {TokenKind::GreaterEqual, Opcode::Ge},
    {TokenKind::Equal, Opcode::Eq},
    {TokenKind::NotEqual, Opcode::Ne},
    {TokenKind::StrictEqual, Opcode::StrictEq},
    {TokenKind::StrictNotEqual, Opcode::StrictNe},
};

// A linear search over the table; any token not in it yields Nop, so for example "+=" and "+" both
// give Add and plain "=" never reaches here.
Opcode binaryOpcode(TokenKind op) {
  for (const auto& entry : kOperatorOpcodes) {
    if (entry.token == op) return entry.opcode;
  }
  return Opcode::Nop;
}

// Bitwise through Additive are tested as one range, so every NodeKind declared between them
// (Equality, Relational, Shift, Multiplicative) counts as a chain link.
bool isBinaryChain(NodeKind kind) {
  return kind == NodeKind::Comma || kind == NodeKind::Logical ||
         (kind >= NodeKind::Bitwise && kind <= NodeKind::Additive);
}

// Only these kinds are default targets of an unlabelled continue, and of an unlabelled break
// besides a switch.
bool isLoop(NodeKind kind) {
  return kind == NodeKind::While || kind == NodeKind::DoWhile || kind == NodeKind::For || kind == NodeKind::ForIn;
}

// Holds the state of the function being generated; generateFunction makes a fresh one per
// function, while MainGenerator keeps one across all main statements.
class Generator {
 public:
  // Keeps references only, so list and diagnostics must outlive the generator.
  Generator(InstructionList& list, Diagnostics& diagnostics) : list_(list), diagnostics_(diagnostics) {}

  // Generates a complete function: prologue, optional arguments object, body, an implicit return
  // of undefined and the LOCALS count.
  void function(const Node* function);
  // ".main", a statement at a time.
  void beginMain();
  void mainStatement(const Node* node);
  void endMain();

 private:
  // Counts recursion depth for the lifetime of one expression or statement call.
  class Depth;
  // Counts a list's items as waiting on the stack for the lifetime of its generation.
  class WaitingItems;

  template <typename... Value>
  void emit(Opcode opcode, int line, Value&&... operand) {
    list_.emit(opcode, line, std::forward<Value>(operand)...);
  }
  void emitInteger(int64_t value, int line);
  // Pushes a list count; counts come from container sizes, so only the upper bound is tested, and
  // counts above 3 use PushInt where emitInteger uses PushConst.
  void emitCount(int64_t count, int line);
  void emitCollapse(int64_t count, int line);
  void emitPop(int64_t count, int line);
  // Declared not to return, so callers go on as if the check passed; jump() indexes targets_ right
  // after failing on a missing target.
  [[noreturn]] void fail(int line, const char* message);

  // Scopes.
  void pushScope();
  void popScope();
  const Binding* lookup(const std::string& name) const;
  int declareLocal(const std::string& name, int line);
  void declareArgument(const std::string& name, int slot, int line);
  void load(const std::string& name, int line);
  void store(const std::string& name, int line);

  // Expressions.
  void expression(const Node* node);
  [[gnu::noinline]] void chain(const Node* node);
  [[gnu::noinline]] void conditional(const Node* node);
  [[gnu::noinline]] void access(const Node* node);
  [[gnu::noinline]] void postfix(const Node* node);
  [[gnu::noinline]] void leaf(const Node* node);
  [[gnu::noinline]] void jumpIfFalse(const Node* condition, LabelRef target);
  void jumpIfTrue(const Node* condition, LabelRef target);
  [[gnu::noinline]] void loadTarget(const Node* target);
  [[gnu::noinline]] void storeTarget(const Node* target);
  [[gnu::noinline]] void assignment(const Node* node);
  [[gnu::noinline]] void unary(const Node* node);
  [[gnu::noinline]] void call(const Node* node);
  [[gnu::noinline]] void arguments(const std::vector<Node*>& items, int line);
  void checkStackRoom();
  [[gnu::noinline]] void arrayLiteral(const Node* node);
  [[gnu::noinline]] void objectLiteral(const Node* node);

  // Statements.
  void statement(const Node* node);
  void statements(const std::vector<Node*>& items);
  [[gnu::noinline]] void declaration(const Node* node);
  [[gnu::noinline]] void var(const Node* node);
  [[gnu::noinline]] void ifStatement(const Node* node);
  [[gnu::noinline]] void whileStatement(const Node* node);
  [[gnu::noinline]] void doWhile(const Node* node);
  [[gnu::noinline]] void forStatement(const Node* node);
  [[gnu::noinline]] void forIn(const Node* node);
  void jump(const Node* node);
  void leaveTargets(size_t outermost, int line);
  void dropFinallyFlag(int line);
  [[gnu::noinline]] void returnStatement(const Node* node);
  [[gnu::noinline]] void withStatement(const Node* node);
  [[gnu::noinline]] void tryStatement(const Node* node);
  void catchClauses(const Node* node, LabelRef finallyPart);
  [[gnu::noinline]] void switchStatement(const Node* node);
  [[gnu::noinline]] void labelled(const Node* node);
  JumpTarget& pushTarget(const Node* node);
  void argumentsObject(const Node* function, int slot);
  // LOCALS goes where the reserved node is, once the slot count is known.
  void finishLocals(InstructionList::Node reserved, int line);

  // Every emit and label goes to this list, in generation order.
  InstructionList& list_;
  Diagnostics& diagnostics_;
  // The node reserved for main's LOCALS, filled in by endMain.
  InstructionList::Node mainLocals_ = 0;
  // Kind and line of the last statement of ".main" (its tree may be gone by the end).
  std::optional<std::pair<NodeKind, int>> lastMainStatement_;
  // Scopes of the function being generated; the first is the function's own scope, holding its
  // parameters.
  std::vector<Scope> scopes_;  // innermost last
  // Enclosing break/continue targets, innermost last; entries are pushed and popped around each
  // construct's body.
  std::vector<JumpTarget> targets_;
  // The most local slots in use at once in this function, which becomes the LOCALS operand.
  int maxSlots_ = 0;
  // Items of the argument lists and array literals being generated, and the
  // most there were at once in this function, with the list that had them.
  int64_t waitingItems_ = 0;
  int64_t mostWaiting_ = 0;
  int mostWaitingLine_ = 0;
  const char* mostWaitingMessage_ = nullptr;
  // How many TRY handlers the code being emitted is inside; return leaves all of them, jumps leave
  // the difference from their target.
  int tryDepth_ = 0;
  // How many with bodies enclose the code being emitted; while it is above 0, unbound names use
  // the by-name opcodes.
  int withDepth_ = 0;
  // Current nesting of expression and statement calls, checked against kMaxGenerationDepth.
  int depth_ = 0;
};

// The limit is checked before the increment, so a failed construction leaves depth_ unchanged and
// its destructor never runs.
class Generator::Depth {
 public:
  Depth(Generator& generator, int line) : generator_(generator) {
    if (generator_.depth_ >= kMaxGenerationDepth) generator_.fail(line, "syntax error: nesting too deep");
    ++generator_.depth_;
  }
  ~Depth() { --generator_.depth_; }
  Depth(const Depth&) = delete;
  Depth& operator=(const Depth&) = delete;

 private:
  Generator& generator_;
};

// Adds the list's items plus kListOverhead to waitingItems_ while the list is generated; a call
// f(a, b) adds 5, and a call nested in one of its arguments adds its own items on top while the
// outer ones still count.
class Generator::WaitingItems {
 public:
  WaitingItems(Generator& generator, size_t items, int line, const char* message)
      : generator_(generator), items_(static_cast<int64_t>(items) + kListOverhead) {
    // The peak and the line and message of the list that set it are kept for checkStackRoom, which
    // may report it later.
    generator_.waitingItems_ += items_;
    if (generator_.waitingItems_ > generator_.mostWaiting_) {
      generator_.mostWaiting_ = generator_.waitingItems_;
      generator_.mostWaitingLine_ = line;
      generator_.mostWaitingMessage_ = message;
    }
    // Checked against the slots known so far; finishLocals checks again, since locals declared
    // after a list can still push the total over.
    generator_.checkStackRoom();
  }
  // Subtracts exactly what the constructor added, so waitingItems_ is back at 0 once every list
  // has ended.
  ~WaitingItems() { generator_.waitingItems_ -= items_; }
  WaitingItems(const WaitingItems&) = delete;
  WaitingItems& operator=(const WaitingItems&) = delete;

 private:
  Generator& generator_;
  int64_t items_;
};

// Called as lists begin and once the function's locals are all known, so
// that no unit needs a deeper stack than the loader allows.
void Generator::checkStackRoom() {
  // Uses the peak rather than the current count, so a deep list early in a function still fails
  // once later locals are known.
  if (mostWaiting_ + maxSlots_ > kMaxWaitingItems) fail(mostWaitingLine_, mostWaitingMessage_);
}

void Generator::fail(int line, const char* message) {
  // The message goes in as a "%s" argument, never as the format itself.
  diagnostics_.error(line, "%s", message);
}

// 0 to 3 take their one-byte push opcodes; everything else, negatives included, becomes a
// PushConst, so -1 emits PushConst -1.
void Generator::emitInteger(int64_t value, int line) {
  static constexpr Opcode kSmall[] = {Opcode::Push0, Opcode::Push1, Opcode::Push2, Opcode::Push3};
  if (value >= 0 && value <= 3) {
    emit(kSmall[value], line);
  } else {
    emit(Opcode::PushConst, line, value);
  }
}

void Generator::emitCount(int64_t count, int line) {
  static constexpr Opcode kSmall[] = {Opcode::Push0, Opcode::Push1, Opcode::Push2, Opcode::Push3};
  if (count <= 3) {
    emit(kSmall[count], line);
  } else {
    emit(Opcode::PushInt, line, count);
  }
}

// The operand is one byte: larger counts are split, and no piece exceeds 254
// so that COLLAPSE + POP can still become one POPN.
void Generator::emitCollapse(int64_t count, int line) {
  // COLLAPSE takes a one-byte operand, so larger counts are split into several instructions.
  for (; count > kMaxU8Count; count -= kMaxU8Count) emit(Opcode::Collapse, line, int64_t{kMaxU8Count});
  emit(Opcode::Collapse, line, count);
}

// A count of 1 is a plain POP, 0 emits nothing, and larger counts go out in pieces of at most 255:
// 300 becomes POPN 255 and POPN 45.
void Generator::emitPop(int64_t count, int line) {
  if (count == 1) {
    emit(Opcode::Pop, line);
    return;
  }
  for (; count > 255; count -= 255) emit(Opcode::PopN, line, int64_t{255});
  if (count > 0) emit(Opcode::PopN, line, count);
}

// ---- scopes ----

void Generator::pushScope() {
  // The first scope of a function starts at slot 0; any other starts where its parent's next slot
  // is.
  const int nextSlot = scopes_.empty() ? 0 : scopes_.back().nextSlot;
  scopes_.emplace_back().nextSlot = nextSlot;
}

// The popped scope's slots can be reused by the next sibling; maxSlots_ keeps the peak.
void Generator::popScope() {
  scopes_.pop_back();
}

// A null result means the name is neither an argument nor a local, so load and store fall back to
// name or global access.
const Binding* Generator::lookup(const std::string& name) const {
  for (auto scope = scopes_.rbegin(); scope != scopes_.rend(); ++scope) {
    const auto found = scope->bindings.find(name);
    if (found != scope->bindings.end()) return &found->second;
  }
  return nullptr;
}

// Declaring a local twice in one scope returns the existing slot (var x; var x; uses one slot). A
// parameter of the same name in the function scope is replaced by a new local binding, and a name
// from an outer scope is shadowed by a new slot.
int Generator::declareLocal(const std::string& name, int line) {
  Scope& scope = scopes_.back();
  const auto found = scope.bindings.find(name);
  if (found != scope.bindings.end() && found->second.kind == SlotKind::Local) return found->second.slot;
  if (scope.nextSlot >= kMaxLocals) fail(line, "syntax error: too many local variables");
  const int slot = scope.nextSlot++;
  // Raised here and never lowered, since popScope frees slots only for reuse.
  maxSlots_ = std::max(maxSlots_, scope.nextSlot);
  scope.bindings.insert_or_assign(name, Binding{SlotKind::Local, slot, line});
  return slot;
}

// A repeated parameter keeps its first slot: in f(a, a) the name a stays bound to slot 2.
void Generator::declareArgument(const std::string& name, int slot, int line) {
  auto& bindings = scopes_.back().bindings;
  const auto found = bindings.find(name);
  if (found == bindings.end() || found->second.kind != SlotKind::Argument) {
    bindings.insert_or_assign(name, Binding{SlotKind::Argument, slot, line});
  }
}

// Arguments and locals are read by slot; an unbound name is read by name inside a with body and as
// a global elsewhere.
void Generator::load(const std::string& name, int line) {
  if (const Binding* binding = lookup(name)) {
    if (binding->kind == SlotKind::Argument) {
      emit(Opcode::GetArg, line, int64_t{binding->slot});
    } else {
      emit(Opcode::GetLocal, line, int64_t{binding->slot});
    }
  } else {
    emit(withDepth_ > 0 ? Opcode::GetName : Opcode::GetGlobal, line, name);
  }
}

// Mirrors load: arguments and locals by slot, unbound names by name inside a with body, otherwise
// as globals.
void Generator::store(const std::string& name, int line) {
  if (const Binding* binding = lookup(name)) {
    if (binding->kind == SlotKind::Argument) {
      emit(Opcode::SetArg, line, int64_t{binding->slot});
    } else {
      emit(Opcode::SetLocal, line, int64_t{binding->slot});
    }
  } else {
    emit(withDepth_ > 0 ? Opcode::SetName : Opcode::SetGlobal, line, name);
  }
}

// ---- expressions ----

void Generator::jumpIfFalse(const Node* condition, LabelRef target) {
  emit(condition->type == StaticType::Boolean ? Opcode::JFalseB : Opcode::JFalse, condition->line, target);
}

void Generator::jumpIfTrue(const Node* condition, LabelRef target) {
  emit(condition->type == StaticType::Boolean ? Opcode::JTrueB : Opcode::JTrue, condition->line, target);
}

// Only dispatch happens here: this function recurses once per tree level,
// so its frame stays small and every case lives in its own function.
void Generator::expression(const Node* node) {
  // Every expression level passes through this guard, whichever case handles it.
  Depth depth(*this, node->line);
  switch (node->kind) {
    case NodeKind::Comma:
    case NodeKind::Logical:
    case NodeKind::Bitwise:
    case NodeKind::Equality:
    case NodeKind::Relational:
    case NodeKind::Shift:
    case NodeKind::Multiplicative:
    case NodeKind::Additive:
      return chain(node);
    case NodeKind::Assign:
      return assignment(node);
    case NodeKind::Conditional:
      return conditional(node);
    case NodeKind::Call:
      return call(node);
    case NodeKind::Member:
    case NodeKind::Index:
    case NodeKind::New:
      return access(node);
    case NodeKind::Postfix:
      return postfix(node);
    case NodeKind::Unary:
      return unary(node);
    case NodeKind::Array:
      return arrayLiteral(node);
    case NodeKind::Object:
      return objectLiteral(node);
    default:
      return leaf(node);
  }
}

// Both branches leave exactly one value, so the end label sees the same stack height either way.
void Generator::conditional(const Node* node) {
  const int line = node->line;
  const LabelRef otherwise = list_.newLabel(), end = list_.newLabel();
  expression(node->condition());
  jumpIfFalse(node->condition(), otherwise);
  expression(node->thenBranch());
  emit(Opcode::Goto, line, end);
  list_.placeLabel(otherwise, line);
  expression(node->elseBranch());
  list_.placeLabel(end, line);
}

// A construction pushes its arguments and count, then the constructor, and ends with COLLAPSE n +
// 2 to drop the list under the result; new F(a, b) ends with COLLAPSE 4.
void Generator::access(const Node* node) {
  const int line = node->line;
  if (node->kind == NodeKind::Member) {
    expression(node->object());
    emit(Opcode::GetProp, line, node->text);
  } else if (node->kind == NodeKind::Index) {
    expression(node->object());
    expression(node->key());
    emit(Opcode::GetElem, line);
  } else {
    arguments(node->arguments(), line);
    expression(node->callee());
    emit(Opcode::Construct, line);
    emit(Opcode::Swap, line);
    emitCollapse(static_cast<int64_t>(node->arguments().size()) + 2, line);
  }
}

// The old value is duplicated before the increment; storeTarget consumes the new value, so the old
// one stays as the expression's result. A member or index operand has its object evaluated twice,
// once by loadTarget and once by storeTarget.
void Generator::postfix(const Node* node) {
  const int line = node->line;
  loadTarget(node->operand());
  emit(Opcode::Dup, line);
  emit(Opcode::Push1, line);
  emit(node->op == TokenKind::Increment ? Opcode::Add : Opcode::Sub, line);
  storeTarget(node->operand());
}

// Handles every expression kind expression() has no case for; any kind not listed here fails as an
// invalid expression.
void Generator::leaf(const Node* node) {
  const int line = node->line;
  switch (node->kind) {
    case NodeKind::This:
      // "this" lives in argument slot 0.
      emit(Opcode::GetArg, line, int64_t{0});
      return;
    case NodeKind::Null:
      emit(Opcode::PushNull, line);
      return;
    case NodeKind::True:
      emit(Opcode::PushTrue, line);
      return;
    case NodeKind::False:
      emit(Opcode::PushFalse, line);
      return;
    case NodeKind::Undefined:
      emit(Opcode::PushUndef, line);
      return;
    case NodeKind::Identifier:
      // A GlobalReference identifier always reads the global, even when a local or argument of
      // that name is in scope or inside a with body.
      if (node->has(NodeFlag::GlobalReference)) {
        emit(Opcode::GetGlobal, line, node->text);
      } else {
        load(node->text, line);
      }
      return;
    case NodeKind::Double:
      emit(Opcode::PushConst, line, node->number);
      return;
    case NodeKind::Integer:
      emitInteger(node->integer, line);
      return;
    case NodeKind::String:
      emit(Opcode::PushConst, line, node->text);
      return;
    case NodeKind::RegExp:
      emit(Opcode::PushConst, line, RegExpOperand{node->text, node->regExpFlags()});
      return;
    default:
      fail(line, "syntax error: invalid expression");
  }
}

// Binary operators and commas lean left; their left spine is walked in a
// loop so that "a + b + c + …" of any length needs no recursion.
void Generator::chain(const Node* node) {
  // For a - b - c the spine holds (a - b) - c and a - b; a is emitted first, then the links from
  // the innermost out: b and SUB, then c and SUB. Only left children are followed in the loop;
  // right children recurse through expression.
  std::vector<const Node*> spine;
  for (; isBinaryChain(node->kind); node = node->left()) spine.push_back(node);
  expression(node);
  for (auto it = spine.rbegin(); it != spine.rend(); ++it) {
    const Node* link = *it;
    const int line = link->line;
    switch (link->kind) {
      case NodeKind::Comma:
        emit(Opcode::Pop, line);
        expression(link->right());
        break;
      // The left value is duplicated for the test; when the test ends the chain, that copy is the
      // result, otherwise it is popped and the right value replaces it, so "a || b" gives a when a
      // is true.
      case NodeKind::Logical: {
        const LabelRef end = list_.newLabel();
        emit(Opcode::Dup, line);
        if (link->op == TokenKind::LogicalAnd) {
          jumpIfFalse(link->left(), end);
        } else {
          jumpIfTrue(link->left(), end);
        }
        emit(Opcode::Pop, line);
        expression(link->right());
        list_.placeLabel(end, line);
        break;
      }
      default:
        expression(link->right());
        emit(binaryOpcode(link->op), line);
    }
  }
}

// Identifier targets go straight to load; other targets are evaluated as ordinary expressions.
void Generator::loadTarget(const Node* target) {
  if (target->kind == NodeKind::Identifier) {
    load(target->text, target->line);
  } else {
    expression(target);
  }
}

// The value to store is on the stack; member and index targets evaluate
// their object (and key) again.
void Generator::storeTarget(const Node* target) {
  const int line = target->line;
  switch (target->kind) {
    case NodeKind::Identifier:
      store(target->text, line);
      return;
    case NodeKind::Member:
      expression(target->object());
      emit(Opcode::SetProp, line, target->text);
      return;
    default:
      expression(target->object());
      expression(target->key());
      emit(Opcode::SetElem, line);
  }
}

// A compound assignment loads the target and applies the operator's opcode before storing: "x +=
// 1" emits a load of x, PUSH1, ADD, DUP and a store of x. The DUP leaves the stored value as the
// expression's result, since the store consumes one copy.
void Generator::assignment(const Node* node) {
  const Node* target = node->target();
  if (node->op == charToken('=')) {
    expression(node->value());
  } else {
    loadTarget(target);
    expression(node->value());
    emit(binaryOpcode(node->op), node->line);
  }
  emit(Opcode::Dup, node->line);
  storeTarget(target);
}

// Prefix ++ and -- store the new value and leave it as the result; delete has one form per operand
// kind; void keeps only the operand's effects.
void Generator::unary(const Node* node) {
  const int line = node->line;
  const Node* operand = node->operand();
  switch (node->op) {
    case TokenKind::Increment:
    case TokenKind::Decrement:
      loadTarget(operand);
      emit(Opcode::Push1, line);
      emit(node->op == TokenKind::Increment ? Opcode::Add : Opcode::Sub, line);
      emit(Opcode::Dup, line);
      storeTarget(operand);
      return;
    case TokenKind::Delete:
      if (operand->kind == NodeKind::Member) {
        expression(operand->object());
        emit(Opcode::DelProp, line, operand->text);
      } else if (operand->kind == NodeKind::Index) {
        expression(operand->object());
        expression(operand->key());
        emit(Opcode::DelElem, line);
      } else if (operand->kind == NodeKind::Identifier) {
        emit(Opcode::PushNull, line);
        // A GlobalReference identifier is deleted as a global (or by name in a with body) even
        // when a local of that name exists.
        const Binding* binding = operand->has(NodeFlag::GlobalReference) ? nullptr : lookup(operand->text);
        if (binding == nullptr) {
          emit(withDepth_ > 0 ? Opcode::DelName : Opcode::DelGlobal, line, operand->text);
        } else if (binding->kind == SlotKind::Argument) {
          emit(Opcode::DelArg, line, int64_t{binding->slot});
        } else {
          emit(Opcode::DelLocal, line, int64_t{binding->slot});
        }
      } else {
        // Nothing to delete: the operand is evaluated for its effects.
        expression(operand);
        emit(Opcode::Pop, line);
        emit(Opcode::PushUndef, line);
      }
      return;
    case TokenKind::Void:
      expression(operand);
      emit(Opcode::Pop, line);
      emit(Opcode::PushUndef, line);
      return;
    default:
      break;
  }
  expression(operand);
  if (node->op == charToken('!')) {
    emit(Opcode::Not, line);
  } else if (node->op == charToken('-')) {
    emit(Opcode::Neg, line);
  } else if (node->op == charToken('~')) {
    // Bitwise not is computed as XOR with -1: ~5 becomes 5 ^ -1 = -6.
    emit(Opcode::PushConst, line, int64_t{-1});
    emit(Opcode::BitXor, line);
  } else if (node->op == TokenKind::Typeof) {
    emit(Opcode::TypeOf, line);
  }
  // Unary + leaves the value as it is.
}

// Arguments are evaluated from the last to the first, so that the first
// lands in argument slot 2.
void Generator::arguments(const std::vector<Node*>& items, int line) {
  // The items count as waiting only while this list is generated, and the count is pushed above
  // them last: f(a, b, c) pushes c, b, a, then PUSH3.
  const WaitingItems waiting(*this, items.size(), line, kTooManyArguments);
  for (auto it = items.rbegin(); it != items.rend(); ++it) expression(*it);
  emitCount(static_cast<int64_t>(items.size()), line);
}

// A method call takes the object as its receiver; inside a with body an unbound callee name is
// looked up and called by name; any other callee is evaluated and called. Every form ends with
// COLLAPSE n + 2.
void Generator::call(const Node* node) {
  const int line = node->line;
  const Node* callee = node->callee();
  arguments(node->arguments(), line);
  if (callee->kind == NodeKind::Member) {
    expression(callee->object());
    emit(Opcode::CallMethod, line, callee->text);
  } else if (callee->kind == NodeKind::Identifier && !callee->has(NodeFlag::GlobalReference) && withDepth_ > 0 &&
             lookup(callee->text) == nullptr) {
    emit(Opcode::GetName, callee->line, callee->text);
    emit(Opcode::CallName, line, callee->text);
  } else {
    expression(callee);
    emit(Opcode::Call, line);
  }
  emitCollapse(static_cast<int64_t>(node->arguments().size()) + 2, line);
}

// The negative count tells the Array constructor that the values are
// elements, so that [5] is no array of length 5.
void Generator::arrayLiteral(const Node* node) {
  const int line = node->line;
  const auto& elements = node->elements();
  const WaitingItems waiting(*this, elements.size(), line, kTooManyElements);
  for (auto it = elements.rbegin(); it != elements.rend(); ++it) expression(*it);
  const auto count = static_cast<int64_t>(elements.size());
  emit(Opcode::PushInt, line, -count);
  emit(Opcode::GetGlobal, line, std::string("Array"));
  emit(Opcode::Construct, line);
  emit(Opcode::Swap, line);
  emitCollapse(count + 2, line);
}

// Properties are stored from the last to the first, so with a repeated key
// the first one written wins.
void Generator::objectLiteral(const Node* node) {
  // The object is made by the Object constructor with no arguments, and stays on the stack as the
  // result.
  const int line = node->line;
  emit(Opcode::Push0, line);
  emit(Opcode::GetGlobal, line, std::string("Object"));
  emit(Opcode::Construct, line);
  emit(Opcode::Swap, line);
  emit(Opcode::Collapse, line, int64_t{2});
  const auto& properties = node->properties();
  for (auto it = properties.rbegin(); it != properties.rend(); ++it) {
    const Node* property = *it;
    const int propertyLine = property->line;
    // DUP and SWAP arrange value, object (then the key, if any) in the order storeTarget uses, so
    // each property's store consumes them and leaves the object on top.
    emit(Opcode::Dup, propertyLine);
    expression(property->value());
    emit(Opcode::Swap, propertyLine);
    if (property->has(NodeFlag::IntegerKey)) {
      emitInteger(property->integer, propertyLine);
      emit(Opcode::SetElem, propertyLine);
    } else if (property->has(NodeFlag::StringKey)) {
      emit(Opcode::PushConst, propertyLine, property->text);
      emit(Opcode::SetElem, propertyLine);
    } else {
      emit(Opcode::SetProp, propertyLine, property->text);
    }
  }
}

// ---- statements ----

void Generator::statements(const std::vector<Node*>& items) {
  // Statements run in order within the current scope; blocks push their own scope in statement().
  for (const Node* item : items) statement(item);
}

// The reference points into targets_, which nested pushes may reallocate, so every caller sets its
// fields before generating the construct's body.
JumpTarget& Generator::pushTarget(const Node* node) {
  JumpTarget& target = targets_.emplace_back();
  target.tryDepth = tryDepth_;
  target.withDepth = withDepth_;
  // Barriers and labelled statements pass no node and so are never loops.
  target.isLoop = node != nullptr && isLoop(node->kind);
  return target;
}

void Generator::statement(const Node* node) {
  // Every statement level counts toward the same depth limit as expressions.
  Depth depth(*this, node->line);
  switch (node->kind) {
    case NodeKind::Block:
      pushScope();
      statements(node->statements());
      popScope();
      return;
    case NodeKind::NestedFunction:
    case NodeKind::Struct:
    case NodeKind::DllImport:
      declaration(node);
      return;
    case NodeKind::Var:
      var(node);
      return;
    case NodeKind::Empty:
      return;
    case NodeKind::ExpressionStatement:
      expression(node->expression());
      // An expression statement leaves no value; endMain removes this last POP to keep the
      // script's result.
      emit(Opcode::Pop, node->line);
      return;
    case NodeKind::If:
      ifStatement(node);
      return;
    case NodeKind::While:
      whileStatement(node);
      return;
    case NodeKind::DoWhile:
      doWhile(node);
      return;
    case NodeKind::For:
      forStatement(node);
      return;
    case NodeKind::ForIn:
      forIn(node);
      return;
    case NodeKind::Continue:
    case NodeKind::Break:
      jump(node);
      return;
    case NodeKind::Return:
      returnStatement(node);
      return;
    case NodeKind::With:
      withStatement(node);
      return;
    case NodeKind::Try:
      tryStatement(node);
      return;
    case NodeKind::Throw:
      expression(node->value());
      emit(Opcode::Throw, node->line);
      return;
    case NodeKind::Switch:
      switchStatement(node);
      return;
    case NodeKind::Labelled:
      labelled(node);
      return;
    default:
      fail(node->line, "syntax error: invalid statement");
  }
}

// Statements that store one value: a nested function as a property of its
// enclosing function, a struct description, a dllimport registration.
void Generator::declaration(const Node* node) {
  const int line = node->line;
  if (node->kind == NodeKind::NestedFunction) {
    emit(Opcode::GetGlobal, line, node->text);
    emit(Opcode::GetGlobal, line, node->names->enclosingName);
    emit(Opcode::SetProp, line, node->names->declaredName);
  } else if (node->kind == NodeKind::Struct) {
    emit(Opcode::PushConst, line, node->names->declaredName);
    emit(Opcode::Dup, line);
    emit(Opcode::SetGlobal, line, node->text);
    emit(Opcode::Pop, line);
  } else {
    arguments(node->arguments(), line);
    emit(Opcode::GetGlobal, line, std::string("Dll"));
    emit(Opcode::CallMethod, line, std::string("registerFunction"));
    emitCollapse(static_cast<int64_t>(node->arguments().size()) + 2, line);
    emit(Opcode::Pop, line);
  }
}

// A variable without an initializer emits nothing; top-level vars become globals stored with
// SetGlobal, others get a local slot in the current scope.
void Generator::var(const Node* node) {
  for (const Node* name : node->variables()) {
    const Node* initializer = name->initializer();
    if (initializer != nullptr) expression(initializer);
    if (node->has(NodeFlag::TopLevelVar)) {
      if (initializer != nullptr) emit(Opcode::SetGlobal, name->line, name->text);
      continue;
    }
    const int slot = declareLocal(name->text, name->line);
    if (initializer != nullptr) emit(Opcode::SetLocal, name->line, int64_t{slot});
  }
}

// Without an else branch the false jump lands right after the then branch.
void Generator::ifStatement(const Node* node) {
  const LabelRef otherwise = list_.newLabel();
  expression(node->condition());
  jumpIfFalse(node->condition(), otherwise);
  statement(node->thenBranch());
  if (node->elseBranch() == nullptr) {
    list_.placeLabel(otherwise, node->line);
    return;
  }
  const LabelRef end = list_.newLabel();
  emit(Opcode::Goto, node->line, end);
  list_.placeLabel(otherwise, node->line);
  statement(node->elseBranch());
  list_.placeLabel(end, node->line);
}

// Continue goes back to the condition; break goes past the loop.
void Generator::whileStatement(const Node* node) {
  const LabelRef start = list_.newLabel(), end = list_.newLabel();
  JumpTarget& target = pushTarget(node);
  target.breakLabel = end;
  target.continueLabel = start;
  list_.placeLabel(start, node->line);
  expression(node->condition());
  jumpIfFalse(node->condition(), end);
  statement(node->body());
  emit(Opcode::Goto, node->line, start);
  list_.placeLabel(end, node->line);
  targets_.pop_back();
}

// Continue goes to the condition, not to the body's start, so the test runs before another round.
void Generator::doWhile(const Node* node) {
  const LabelRef start = list_.newLabel(), next = list_.newLabel(), end = list_.newLabel();
  JumpTarget& target = pushTarget(node);
  target.breakLabel = end;
  target.continueLabel = next;
  list_.placeLabel(start, node->line);
  statement(node->body());
  list_.placeLabel(next, node->line);
  expression(node->condition());
  jumpIfTrue(node->condition(), start);
  list_.placeLabel(end, node->line);
  targets_.pop_back();
}

// Only a declaring initializer opens a scope, so its variables end with the loop; an expression
// initializer is evaluated and its value popped.
void Generator::forStatement(const Node* node) {
  const int line = node->line;
  const bool scoped = node->has(NodeFlag::DeclaresVar);
  if (scoped) pushScope();
  if (const Node* init = node->initializer()) {
    if (scoped) {
      var(init);
    } else {
      expression(init);
      emit(Opcode::Pop, line);
    }
  }
  const LabelRef start = list_.newLabel(), next = list_.newLabel(), end = list_.newLabel();
  JumpTarget& target = pushTarget(node);
  target.breakLabel = end;
  target.continueLabel = next;
  list_.placeLabel(start, line);
  if (const Node* test = node->condition()) {
    expression(test);
    jumpIfFalse(test, end);
  } else {
    // An absent test is a constant true with JFALSEB, a jump that is never taken.
    emit(Opcode::PushTrue, line);
    emit(Opcode::JFalseB, line, end);
  }
  statement(node->body());
  list_.placeLabel(next, line);
  if (const Node* update = node->update()) {
    expression(update);
    emit(Opcode::Pop, line);
  }
  emit(Opcode::Goto, line, start);
  list_.placeLabel(end, line);
  targets_.pop_back();
  if (scoped) popScope();
}

// The loop keeps the collection and the position on the stack, twice at
// the head of each round: FORINNEXT consumes one pair.
void Generator::forIn(const Node* node) {
  const int line = node->line;
  const Node* variable = node->variable();
  const bool scoped = node->has(NodeFlag::DeclaresVar);
  if (scoped) {
    pushScope();
    const int slot = declareLocal(variable->text, variable->line);
    if (const Node* initializer = variable->initializer()) {
      expression(initializer);
      emit(Opcode::SetLocal, variable->line, int64_t{slot});
    }
  }
  const LabelRef loop = list_.newLabel(), next = list_.newLabel(), exit = list_.newLabel(), end = list_.newLabel();
  expression(node->collection());
  emit(Opcode::Dup, line);
  emit(Opcode::Push0, line);
  emit(Opcode::Swap, line);
  emit(Opcode::Push0, line);
  JumpTarget& target = pushTarget(node);
  target.breakLabel = end;
  target.continueLabel = next;
  // The remaining pair is what a jump out of the body must drop; a break to this loop itself lands
  // on the POPN 2 at end.
  target.stackItems = 2;
  list_.placeLabel(loop, line);
  emit(Opcode::ForInNext, line);
  emit(Opcode::JFalseB, line, exit);
  store(variable->text, variable->line);
  statement(node->body());
  list_.placeLabel(next, line);
  emit(Opcode::Push1, line);
  emit(Opcode::Add, line);
  emit(Opcode::Dup, line);
  emit(Opcode::Rot, line, int64_t{-3});
  emit(Opcode::Dup, line);
  emit(Opcode::Rot, line, int64_t{4});
  emit(Opcode::Swap, line);
  emit(Opcode::Goto, line, loop);
  // The exit path holds one more item than a break does, so it pops that item first and both then
  // share POPN 2.
  list_.placeLabel(exit, line);
  emit(Opcode::Pop, line);
  list_.placeLabel(end, line);
  emit(Opcode::PopN, line, int64_t{2});
  targets_.pop_back();
  if (scoped) popScope();
}

// Targets are searched from the innermost out: a labelled break or continue matches only its
// label, an unlabelled one skips labelled targets and takes the nearest loop, or a switch for
// break. A break inside a with and a try within a loop emits LEAVEWITH 1 and LEAVETRY 1 before the
// jump.
void Generator::jump(const Node* node) {
  const bool isBreak = node->kind == NodeKind::Break;
  int found = -1;
  for (int i = static_cast<int>(targets_.size()) - 1; i >= 0 && found < 0; --i) {
    const JumpTarget& target = targets_[i];
    if (!node->text.empty()) {
      // A label's continue target is the start of the labelled statement:
      // on a loop, continue L runs it again from its initialiser.
      if (target.labelName == node->text) found = i;
    } else if (target.labelName.empty() && (target.isLoop || (isBreak && target.isSwitch))) {
      found = i;
    }
  }
  if (found < 0) fail(node->line, isBreak ? "invalid break" : "invalid continue");
  const JumpTarget& target = targets_[found];
  const int line = node->line;
  if (withDepth_ > target.withDepth) emit(Opcode::LeaveWith, line, int64_t{withDepth_ - target.withDepth});
  if (tryDepth_ > target.tryDepth) emit(Opcode::LeaveTry, line, int64_t{tryDepth_ - target.tryDepth});
  // The found target's own stack items are left in place: its break label drops them and its
  // continue label expects them.
  leaveTargets(found + 1, line);
  emit(Opcode::Goto, line, isBreak ? *target.breakLabel : *target.continueLabel);
}

// Drops what the constructs from the innermost out to targets_[outermost]
// keep on the stack, innermost first.
void Generator::leaveTargets(size_t outermost, int line) {
  int stackItems = 0;
  for (size_t i = targets_.size(); i-- > outermost;) {
    stackItems += targets_[i].stackItems;
    if (!targets_[i].finallyFlag) continue;
    emitPop(stackItems, line);
    stackItems = 0;
    dropFinallyFlag(line);
  }
  emitPop(stackItems, line);
}

// Leaving a finally part by a jump drops the pending exception with the flag.
void Generator::dropFinallyFlag(int line) {
  const LabelRef dropped = list_.newLabel();
  emit(Opcode::JFalseB, line, dropped);
  emit(Opcode::Pop, line);
  list_.placeLabel(dropped, line);
}

// Every open TRY level of the function is left, then the value, or undefined when there is none,
// is returned.
void Generator::returnStatement(const Node* node) {
  if (tryDepth_ > 0) emit(Opcode::LeaveTry, node->line, int64_t{tryDepth_});
  if (const Node* value = node->value()) {
    expression(value);
  } else {
    emit(Opcode::PushUndef, node->line);
  }
  emit(Opcode::Return, node->line);
}

// The object is consumed by ENTERWITH; while withDepth_ is raised, unbound names in the body use
// the by-name opcodes.
void Generator::withStatement(const Node* node) {
  expression(node->object());
  emit(Opcode::EnterWith, node->line);
  ++withDepth_;
  statement(node->body());
  --withDepth_;
  emit(Opcode::LeaveWith, node->line, int64_t{1});
}

// The finally part finds either "false" (nothing pending) or an exception
// under "true" (pending: rethrown after the finally statement).
void Generator::tryStatement(const Node* node) {
  const int line = node->line;
  const LabelRef handler = list_.newLabel(), finallyPart = list_.newLabel(), end = list_.newLabel();
  emit(Opcode::Try, line, handler);
  // Raised only around the body, so the LEAVETRY after it and the handler code are outside this
  // handler.
  ++tryDepth_;
  statement(node->body());
  --tryDepth_;
  emit(Opcode::LeaveTry, line, int64_t{1});
  emit(Opcode::PushFalse, line);
  emit(Opcode::Goto, line, finallyPart);
  list_.placeLabel(handler, line);
  if (node->catchClauses().empty()) {
    emit(Opcode::PushTrue, line);
  } else {
    catchClauses(node, finallyPart);
  }
  list_.placeLabel(finallyPart, line);
  if (const Node* finallyBody = node->finallyBody()) {
    // The barrier makes a jump out of the finally statement drop the flag and any pending
    // exception.
    pushTarget(nullptr).finallyFlag = true;
    statement(finallyBody);
    targets_.pop_back();
  }
  emit(Opcode::JFalseB, line, end);
  emit(Opcode::Throw, line);
  list_.placeLabel(end, line);
}

// Entered with the exception on the stack. A clause that matched sets the
// flag under the exception to "handled" and, once its body is done, leaves
// the clause list.
void Generator::catchClauses(const Node* node, LabelRef finallyPart) {
  const int line = node->line;
  const LabelRef inner = list_.newLabel(), done = list_.newLabel(), handled = list_.newLabel();
  emit(Opcode::PushFalse, line);
  emit(Opcode::Swap, line);
  emit(Opcode::Try, line, inner);
  // Counts the TRY at INNER, which covers every clause's guard and body.
  ++tryDepth_;
  // A jump out of a clause body leaves the flag and the exception behind.
  JumpTarget& barrier = pushTarget(nullptr);
  barrier.stackItems = 2;
  for (const Node* clause : node->catchClauses()) {
    const int clauseLine = clause->line;
    const LabelRef next = list_.newLabel();
    pushScope();
    // Each clause binds its name in its own scope to a copy of the exception.
    const int slot = declareLocal(clause->text, clauseLine);
    emit(Opcode::Dup, clauseLine);
    emit(Opcode::SetLocal, clauseLine, int64_t{slot});
    if (const Node* guard = clause->guard()) {
      // A guard that throws counts as false; its exception is dropped.
      const LabelRef failed = list_.newLabel(), tested = list_.newLabel();
      emit(Opcode::Try, clauseLine, failed);
      expression(guard);
      emit(Opcode::LeaveTry, clauseLine, int64_t{1});
      emit(Opcode::Goto, clauseLine, tested);
      list_.placeLabel(failed, clauseLine);
      emit(Opcode::Pop, clauseLine);
      emit(Opcode::PushFalse, clauseLine);
      list_.placeLabel(tested, clauseLine);
      jumpIfFalse(guard, next);
    }
    // Turns false, E into true, E: the flag under the exception now marks it handled.
    emit(Opcode::Swap, clauseLine);
    emit(Opcode::Pop, clauseLine);
    emit(Opcode::PushTrue, clauseLine);
    emit(Opcode::Swap, clauseLine);
    statement(clause->body());
    emit(Opcode::Goto, clauseLine, done);
    popScope();
    list_.placeLabel(next, clauseLine);
  }
  targets_.pop_back();
  --tryDepth_;
  list_.placeLabel(done, line);
  emit(Opcode::LeaveTry, line, int64_t{1});
  emit(Opcode::Swap, line);
  emit(Opcode::JTrueB, line, handled);
  emit(Opcode::PushTrue, line);
  emit(Opcode::Goto, line, finallyPart);
  list_.placeLabel(handled, line);
  emit(Opcode::Pop, line);
  emit(Opcode::PushFalse, line);
  emit(Opcode::Goto, line, finallyPart);
  list_.placeLabel(inner, line);
  emit(Opcode::Collapse, line, int64_t{2});
  emit(Opcode::PushTrue, line);
}

// Tests and clause bodies alternate; a body falls through to the next body
// over the next clause's test.
void Generator::switchStatement(const Node* node) {
  const int line = node->line;
  const LabelRef end = list_.newLabel(), defaultLabel = list_.newLabel();
  LabelRef test = list_.newLabel();
  bool hasDefault = false;
  expression(node->value());
  JumpTarget& target = pushTarget(node);
  target.breakLabel = end;
  target.isSwitch = true;
  // The switch value stays on the stack for the whole statement; a break to this switch lands on
  // the POP at end.
  target.stackItems = 1;
  const auto& clauses = node->clauses();
  // A default as the first clause must not run first, so control jumps over it to the first test.
  if (!clauses.empty() && clauses.front()->caseValue() == nullptr) emit(Opcode::Goto, line, test);
  bool first = true;
  for (const Node* clause : clauses) {
    const int clauseLine = clause->line;
    if (const Node* value = clause->caseValue()) {
      const LabelRef body = list_.newLabel();
      // A previous body falls through here and must skip this clause's test.
      if (!first) emit(Opcode::Goto, clauseLine, body);
      list_.placeLabel(test, clauseLine);
      test = list_.newLabel();
      emit(Opcode::Dup, clauseLine);
      expression(value);
      emit(Opcode::StrictEq, clauseLine);
      emit(Opcode::JFalseB, clauseLine, test);
      list_.placeLabel(body, clauseLine);
    } else {
      hasDefault = true;
      list_.placeLabel(defaultLabel, clauseLine);
    }
    first = false;
    statements(clause->statements());
  }
  emit(Opcode::Goto, line, end);
  list_.placeLabel(test, line);
  // Reached when no case matched: to the default clause if there is one, else past the switch.
  emit(Opcode::Goto, line, hasDefault ? defaultLabel : end);
  list_.placeLabel(end, line);
  emit(Opcode::Pop, line);
  targets_.pop_back();
}

// A labelled statement is a break target that ends after its body and a continue target that
// starts it again.
void Generator::labelled(const Node* node) {
  const LabelRef start = list_.newLabel(), end = list_.newLabel();
  list_.placeLabel(start, node->line);
  JumpTarget& target = pushTarget(nullptr);
  target.breakLabel = end;
  target.continueLabel = start;
  target.labelName = node->text;
  statement(node->body());
  targets_.pop_back();
  list_.placeLabel(end, node->line);
}

// ---- functions ----

// "arguments" is an Object holding the actual arguments by position, their
// count as "length" and the function itself as "callee".
void Generator::argumentsObject(const Node* function, int slot) {
  const int line = function->line;
  const LabelRef loop = list_.newLabel(), done = list_.newLabel();
  emit(Opcode::Push0, line);
  emit(Opcode::GetGlobal, line, std::string("Object"));
  emit(Opcode::Construct, line);
  emit(Opcode::Swap, line);
  emit(Opcode::Collapse, line, int64_t{2});
  emit(Opcode::SetLocal, line, int64_t{slot});
  emit(Opcode::Push0, line);
  list_.placeLabel(loop, line);
  emit(Opcode::Dup, line);
  emit(Opcode::GetArg, line, int64_t{1});
  emit(Opcode::Lt, line);
  emit(Opcode::JFalseB, line, done);
  emit(Opcode::Dup, line);
  emit(Opcode::Dup, line);
  emit(Opcode::Push2, line);
  emit(Opcode::Add, line);
  emit(Opcode::GetSlot, line);
  emit(Opcode::Swap, line);
  emit(Opcode::GetLocal, line, int64_t{slot});
  emit(Opcode::Swap, line);
  emit(Opcode::SetElem, line);
  emit(Opcode::Inc, line);
  emit(Opcode::Goto, line, loop);
  list_.placeLabel(done, line);
  emit(Opcode::Pop, line);
  emit(Opcode::GetArg, line, int64_t{1});
  emit(Opcode::GetLocal, line, int64_t{slot});
  emit(Opcode::SetProp, line, std::string("length"));
  emit(Opcode::GetGlobal, line, function->text);
  emit(Opcode::GetLocal, line, int64_t{slot});
  emit(Opcode::SetProp, line, std::string("callee"));
}

// Runs after the body so that the stack-room check and the LOCALS operand see the final maxSlots_;
// a function with no locals keeps the reserved node as reserve left it.
void Generator::finishLocals(InstructionList::Node reserved, int line) {
  checkStackRoom();
  if (maxSlots_ == 0) return;
  Instruction& locals = list_.nodes()[reserved];
  locals.opcode = Opcode::Locals;
  locals.line = line;
  locals.operand = int64_t{maxSlots_};
}

// Per-function state is reset first, so nothing from an earlier function carries over;
// waitingItems_ is already back at 0 since every list ended.
void Generator::function(const Node* function) {
  const int line = function->line;
  if (function->names->parameters.size() > kMaxParameters) fail(line, "syntax error: too many formal parameters");
  list_.functionStart(function->text, line);
  scopes_.clear();
  targets_.clear();
  maxSlots_ = tryDepth_ = withDepth_ = 0;
  mostWaiting_ = 0;
  pushScope();
  for (size_t i = 0; i < function->names->parameters.size(); ++i) {
    declareArgument(function->names->parameters[i], static_cast<int>(i) + 2, line);
  }
  // The prologue adds 2 to the actual count in argument slot 1 and hands ArgPad the slots the
  // parameters need, n + 2: f(a, b, c) gives ArgPad 5.
  emit(Opcode::GetArg, line, int64_t{1});
  emit(Opcode::Add2, line);
  emit(Opcode::ArgPad, line, static_cast<int64_t>(function->names->parameters.size()) + 2);
  // Reserved before the body, filled by finishLocals once every local of the function is declared.
  const auto locals = list_.reserve(line);
  // The "arguments" object takes a local slot and is built before any body statement runs.
  if (function->has(NodeFlag::UsesArguments)) argumentsObject(function, declareLocal("arguments", line));
  statements(function->statements());
  const int endLine = function->endLine();
  // A body that falls off its end returns undefined, with the function's end line.
  emit(Opcode::PushUndef, endLine);
  emit(Opcode::Return, endLine);
  finishLocals(locals, line);
  popScope();
}

// Resets the same state as function(); main's LOCALS node is reserved at once and kept until
// endMain.
void Generator::beginMain() {
  list_.functionStart(".main", 0);
  mainLocals_ = list_.reserve();
  scopes_.clear();
  targets_.clear();
  maxSlots_ = tryDepth_ = withDepth_ = 0;
  mostWaiting_ = 0;
  pushScope();
}

void Generator::mainStatement(const Node* node) {
  statement(node);
  // Only the kind and line are kept, after the statement has been generated.
  lastMainStatement_.emplace(node->kind, node->line);
}

// The value of a closing expression statement is the script's result. A
// switch also ends in a POP (of its value), which must stay.
void Generator::endMain() {
  const auto kind = lastMainStatement_ ? lastMainStatement_->first : NodeKind::Empty;
  const bool endsInExpression =
      kind == NodeKind::ExpressionStatement || kind == NodeKind::Struct || kind == NodeKind::DllImport;
  if (endsInExpression && list_.nodes().back().opcode == Opcode::Pop) {
    list_.nodes().pop_back();
  } else {
    emit(Opcode::PushUndef, lastMainStatement_ ? lastMainStatement_->second : 0);
  }
  finishLocals(mainLocals_, 0);
  popScope();
}

}  // namespace

// Gives the header's State type the Generator implementation, so MainGenerator keeps one generator
// across all main statements.
class MainGenerator::State : public Generator {
 public:
  using Generator::Generator;
};

// Constructing the object starts the ".main" function in the list, so the list must hold every
// function by then.
MainGenerator::MainGenerator(InstructionList& list, Diagnostics& diagnostics)
    : state_(std::make_unique<State>(list, diagnostics)) {
  state_->beginMain();
}

MainGenerator::~MainGenerator() = default;

// Each statement is generated at once; MainGenerator keeps no statement tree.
void MainGenerator::statement(const Node& statement) {
  state_->mainStatement(&statement);
}

// Must come after the last statement: it sets the script's result and fills in LOCALS.
void MainGenerator::finish() {
  state_->endMain();
}

// A fresh generator per function, so no scope, target or slot count is shared between functions.
void generateFunction(const Node& function, InstructionList& list, Diagnostics& diagnostics) {
  Generator(list, diagnostics).function(&function);
}

// Every function is generated before main, so ".main" is the last function in the list.
void generateUnit(const Program& program, InstructionList& list, Diagnostics& diagnostics) {
  for (const Node* function : program.functions) generateFunction(*function, list, diagnostics);
  MainGenerator main(list, diagnostics);
  for (const Node* statement : program.main) main.statement(*statement);
  main.finish();
}

}  // namespace plumet::script
