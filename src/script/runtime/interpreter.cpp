#include "script/runtime/interpreter.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "script/compiler/opcodes.h"
#include "script/runtime/arrays.h"
#include "script/runtime/conversions.h"
#include "script/runtime/engine.h"
#include "script/runtime/frames.h"
#include "script/runtime/functions.h"
#include "script/runtime/host.h"
#include "script/runtime/members.h"
#include "script/runtime/property_table.h"
#include "script/runtime/strings.h"

namespace plumet::script {

namespace {

// Frame slots below the frame pointer (the link slot).
constexpr int kCountsSlot = -1;
constexpr int kWithSlot = -2;
constexpr int kReturnSlot = -3;
constexpr int kFrameSlots = 4;

Value frameMark(FrameSlot kind, const void* pointer) {
  Value v = Value::withTag(Tag::FrameMark);
  v.frameSlot = static_cast<uint32_t>(kind);
  v.pointer = const_cast<void*>(pointer);
  return v;
}

// The counts slot keeps the running function's code alive (the callee slot
// is overwritten by `this`) and what argument padding did: the original
// count in the upper 24 bits, the slots added in the lower 8.
Value frameCounts(CodeRecord* code) {
  Value v = Value::withTag(Tag::FrameCounts);
  v.pointer = code;
  return v;
}
uint32_t paddedSlots(const Value* fp) {
  return fp[kCountsSlot].frameSlot & 0xFF;
}
uint32_t countBeforePadding(const Value* fp) {
  return fp[kCountsSlot].frameSlot >> 8;
}

BitOperation bitOperation(Opcode opcode) {
  switch (opcode) {
    case Opcode::BitAnd:
      return BitOperation::And;
    case Opcode::BitOr:
      return BitOperation::Or;
    case Opcode::BitXor:
      return BitOperation::Xor;
    case Opcode::Shl:
      return BitOperation::ShiftLeft;
    case Opcode::Shr:
      return BitOperation::ShiftRight;
    default:
      return BitOperation::UnsignedShiftRight;
  }
}

// Strings, arrays and functions with named members of their own.
const PropertyTable* ownTable(const Value& v) {
  switch (v.tag) {
    case Tag::String:
      return v.string->properties;
    case Tag::Array:
      return v.array->properties;
    case Tag::Function:
      return v.function->properties;
    default:
      return nullptr;
  }
}

// Both operands numbers, at least one of them a Float: their double values.
inline bool numberOperands(const Value& a, const Value& b, double& x, double& y) {
  if (a.tag == Tag::Float) {
    x = a.number;
  } else if (a.tag == Tag::Integer) {
    x = static_cast<double>(a.integer);
  } else {
    return false;
  }
  if (b.tag == Tag::Float) {
    y = b.number;
  } else if (b.tag == Tag::Integer) {
    y = static_cast<double>(b.integer);
  } else {
    return false;
  }
  return true;
}

inline Value floatOrNaN(double number) {
  return std::isnan(number) ? Value::nan() : Value::fromFloat(number);
}

// Arithmetic on two plain numbers without leaving the loop, with the same
// results as the general rules; false sends every other pair there.
inline bool numericFastPath(Opcode opcode, Value& a, const Value& b) {
  if (a.tag == Tag::Integer && b.tag == Tag::Integer) {
    const auto x = static_cast<uint64_t>(a.integer), y = static_cast<uint64_t>(b.integer);
    switch (opcode) {
      case Opcode::Add:
        a.integer = static_cast<int64_t>(x + y);
        return true;
      case Opcode::Sub:
        a.integer = static_cast<int64_t>(x - y);
        return true;
      case Opcode::Mul:
        a.integer = static_cast<int64_t>(x * y);
        return true;
      case Opcode::Mod:
        if (b.integer == 0 || b.integer == -1) return false;  // NaN, and the INT64_MIN % -1 trap
        a.integer %= b.integer;
        return true;
      default:
        return false;  // division gives a Float
    }
  }
  double x, y;
  if (!numberOperands(a, b, x, y)) return false;
  switch (opcode) {
    case Opcode::Add:
      a = floatOrNaN(x + y);
      return true;
    case Opcode::Sub:
      a = floatOrNaN(x - y);
      return true;
    case Opcode::Mul:
      a = floatOrNaN(x * y);
      return true;
    case Opcode::Div:
      if (std::isinf(x) && y == 0) return false;  // infinity over zero keeps the infinity's sign
      a = floatOrNaN(x / y);
      return true;
    default:
      return false;
  }
}

Value arithmetic(Engine& engine, Opcode opcode, const Value& a, const Value& b) {
  switch (opcode) {
    case Opcode::Add:
      return add(engine, a, b);
    case Opcode::Sub:
      return subtract(engine, a, b);
    case Opcode::Mul:
      return multiply(engine, a, b);
    case Opcode::Div:
      return divide(engine, a, b);
    default:
      return remainder(engine, a, b);
  }
}

Relation relationOf(Opcode opcode) {
  switch (opcode) {
    case Opcode::Lt:
      return Relation::Less;
    case Opcode::Le:
      return Relation::LessOrEqual;
    case Opcode::Gt:
      return Relation::Greater;
    default:
      return Relation::GreaterOrEqual;
  }
}

template <typename Number>
bool holds(Opcode opcode, Number a, Number b) {
  switch (opcode) {
    case Opcode::Lt:
      return a < b;
    case Opcode::Le:
      return a <= b;
    case Opcode::Gt:
      return a > b;
    default:
      return a >= b;
  }
}

int32_t operand(const uint32_t*& pc) {
  return static_cast<int32_t>(*pc++);
}

bool conditionalJumpTaken(Opcode opcode, const Value& v) {
  switch (opcode) {
    case Opcode::JTrueB:
      return v.integer != 0;
    case Opcode::JFalseB:
      return v.integer == 0;
    case Opcode::JTrue:
      return toBoolean(v);
    default:
      return !toBoolean(v);
  }
}

class Machine {
 public:
  Machine(Engine& engine) : e_(engine) {}
  // Runs until the outermost frame returns; the result is on top.
  void run();

 private:
  void save() {
    e_.stackTop = sp_;
    e_.position = pc_;
    e_.framePointer = fp_;
  }
  void push(const Value& v) { *--sp_ = v; }
  void collectionPoint() {
    if (e_.heap.collectionDue()) {
      save();
      e_.collectNow();
    }
  }
  void warn(std::string_view text) {
    save();
    e_.warning(text);
  }
  void warnAtom(const char* format, Atom atom);

  // Calls: the argument vector starts at the count just under the callee.
  // Hosts also accept the negative count of an array literal's elements.
  void checkArgumentCount(const Value& callee);
  void enterFunction(const Value& function);
  bool returnFrom(const Value& result);
  void call(Opcode opcode, Atom atom);
  void callValue(const Value& self);
  bool callHostMethod(ClassRecord* cls, void* data, Atom method);
  void callMethod(Atom method);
  void callName(Atom name);
  void construct();
  void argumentPadding(int64_t declared);

  // with bodies.
  WithScopeList* withScopes() const { return static_cast<WithScopeList*>(fp_[kWithSlot].pointer); }
  void enterWith(const Value& object);
  void leaveWith(uint32_t count);
  Value getName(Atom name);
  void setName(Atom name, const Value& value);
  void deleteName(Atom name);

  Value getGlobal(Atom name);
  void forInNext();
  void halt();
  void throwTop();

  Engine& e_;
  const uint32_t* pc_ = nullptr;
  Value* sp_ = nullptr;
  Value* fp_ = nullptr;
};

void Machine::warnAtom(const char* format, Atom atom) {
  std::string text = format;
  text.replace(text.find("%s"), 2, e_.atomText(atom));
  warn(text);
}

// The count must be an Integer whose items lie inside the caller's own
// operand area: a damaged unit must not make a callee read another frame.
void Machine::checkArgumentCount(const Value& callee) {
  const Value& count = sp_[1];
  const int64_t room = fp_ + kReturnSlot - (sp_ + 2);  // locals and operands lie below the frame slots
  const int64_t lowest = callee.tag == Tag::Function ? 0 : -room;
  if (count.tag != Tag::Integer || count.integer < lowest || count.integer > room) {
    save();
    e_.raiseRuntimeError("Unimplemented Ember Script bytecode");
  }
}

void Machine::enterFunction(const Value& function) {
  CodeRecord* code = function.function->code;
  const CodeBody* body = code->body;
  save();
  e_.requireStack(kFrameSlots + body->maxStack);
  const Value* callerFp = fp_;
  fp_ = sp_ - 1;
  push(frameMark(FrameSlot::Link, callerFp));
  push(frameCounts(code));
  fp_[kCountsSlot].frameSlot = static_cast<uint32_t>(fp_[2].integer) << 8;
  push(frameMark(FrameSlot::WithScopes, nullptr));
  push(frameMark(FrameSlot::ReturnPosition, pc_));
  pc_ = body->words.data();
}

// ARGPAD: missing arguments become Undefined slots after the last one; the
// frame and everything under it move down to make room.
void Machine::argumentPadding(int64_t declared) {
  const int64_t have = sp_[0].integer;
  ++sp_;
  if (have >= declared) return;
  const auto added = static_cast<uint32_t>(declared - have);
  const uint32_t count = countBeforePadding(fp_);
  save();
  e_.requireStack(added + static_cast<CodeRecord*>(fp_[kCountsSlot].pointer)->body->maxStack);
  Value* argumentsEnd = fp_ + 3 + count;  // one past the last argument
  std::memmove(static_cast<void*>(sp_ - added), sp_, static_cast<size_t>(argumentsEnd - sp_) * sizeof(Value));
  sp_ -= added;
  fp_ -= added;
  for (Value* slot = argumentsEnd - added; slot < argumentsEnd; ++slot) *slot = Value::undefined();
  fp_[kCountsSlot].frameSlot |= added;
}

// Returns true when the outermost frame of this execution returned.
bool Machine::returnFrom(const Value& result) {
  // Handlers of a try the function did not leave would resume in a dead frame.
  while (!e_.errorFrames.empty() && e_.errorFrames.back().kind == ErrorFrame::Kind::Try &&
         e_.errorFrames.back().framePointer == fp_) {
    e_.errorFrames.pop_back();
  }
  const auto* caller = static_cast<Value*>(fp_[0].pointer);
  if (caller == nullptr) {
    *sp_ = result;
    return true;
  }
  const uint32_t added = paddedSlots(fp_);
  const auto* resume = static_cast<const uint32_t*>(fp_[kReturnSlot].pointer);
  if (added != 0) {
    // `this`, the count and the arguments go back where the caller put them.
    const uint32_t count = countBeforePadding(fp_);
    std::memmove(static_cast<void*>(fp_ + 1 + added), fp_ + 1, (size_t{count} + 2) * sizeof(Value));
    fp_ += added;
  }
  sp_ = fp_;
  *sp_ = result;
  fp_ = const_cast<Value*>(caller);
  pc_ = resume;
  return false;
}

void Machine::callValue(const Value& self) {
  const Value callee = sp_[0];
  checkArgumentCount(callee);
  if (callee.tag == Tag::Function) {
    sp_[0] = self;
    enterFunction(callee);
    return;
  }
  if (callee.tag == Tag::HostObject && callee.host->cls->call != nullptr) {
    save();
    Value result;
    callee.host->cls->call(e_, *callee.host->cls, callee.host->data, sp_ + 1, result);
    push(result);
    return;
  }
  warn("Warning: call a undefined function");
  push(Value::undefined());
}

bool Machine::callHostMethod(ClassRecord* cls, void* data, Atom method) {
  if (cls == nullptr || cls->method == nullptr) return false;
  save();
  Value result;
  if (!cls->method(e_, *cls, data, method, sp_ + 1, result)) return false;
  push(result);
  collectionPoint();
  return true;
}

void Machine::callMethod(Atom method) {
  Value target = sp_[0];
  checkArgumentCount(Value::undefined());
  Value member;
  switch (target.tag) {
    case Tag::HostObject:
      if (callHostMethod(target.host->cls, target.host->data, method)) return;
      if (const Value* found = findProperty(
              target.host->properties != nullptr ? target.host->properties : target.host->cls->prototype, method)) {
        member = *found;
      }
      break;
    case Tag::Object:
      if (const Value* found = findProperty(target.object, method)) {
        member = *found;
      } else if (callHostMethod(typeClassOf(e_, target), &target, method)) {
        return;
      }
      break;
    default:
      if (callHostMethod(typeClassOf(e_, target), &target, method)) return;
      if (const PropertyTable* table = ownTable(target)) {
        if (const Value* found = findProperty(const_cast<PropertyTable*>(table), method)) member = *found;
      }
      break;
  }
  if (member.tag == Tag::Function) {
    sp_[0] = target;
    enterFunction(member);
    return;
  }
  warnAtom("Warning: unknown method \"%s\"", method);
  push(Value::undefined());
}

void Machine::callName(Atom name) {
  checkArgumentCount(Value::undefined());
  if (WithScopeList* scopes = withScopes()) {
    for (uint32_t i = 0; i < scopes->count; ++i) {
      Value entry = scopes->values()[i];
      if (entry.tag == Tag::Object) {
        const Value* member = findProperty(entry.object, name);
        if (member != nullptr && member->tag == Tag::Function) {
          const Value function = *member;
          sp_[0] = entry;
          enterFunction(function);
          return;
        }
      } else if (entry.tag == Tag::HostObject) {
        if (callHostMethod(entry.host->cls, entry.host->data, name)) return;
      } else if (callHostMethod(typeClassOf(e_, entry), &entry, name)) {
        return;
      }
    }
  }
  callValue(Value::null());
}

void Machine::construct() {
  const Value callee = sp_[0];
  checkArgumentCount(callee);
  save();
  if (callee.tag == Tag::Function) {
    FunctionRecord* function = callee.function;
    if (function->properties == nullptr) {
      ClassRecord* objectClass = e_.typeClasses[static_cast<uint32_t>(Tag::Object)];
      function->properties =
          objectClass != nullptr ? newObjectWithPrototype(e_, objectClass->prototype) : newObject(e_);
    }
    sp_[0] = Value::fromObject(newObjectWithPrototype(e_, function->properties));
    enterFunction(callee);
    return;
  }
  // Only classes construct: `new` on a plain number or string is no
  // constructor call, even though their type classes have one.
  ClassRecord* cls = callee.tag == Tag::HostObject ? callee.host->cls : nullptr;
  if (cls != nullptr && cls->construct != nullptr) {
    Value result;
    cls->construct(e_, *cls, callee.host->data, sp_ + 1, result);
    sp_[0] = result;
  } else {
    warn("Warning: invalid constructor");
    sp_[0] = Value::null();
  }
  push(Value::undefined());
  collectionPoint();
}

void Machine::enterWith(const Value& object) {
  WithScopeList* scopes = withScopes();
  const uint32_t count = scopes != nullptr ? scopes->count : 0;
  save();
  void* grown = e_.heap.resize(scopes, sizeof(WithScopeList) + (size_t{count} + 1) * sizeof(Value));
  scopes = static_cast<WithScopeList*>(grown);
  scopes->count = count + 1;
  scopes->values()[count] = object;
  fp_[kWithSlot].pointer = scopes;
}

void Machine::leaveWith(uint32_t count) {
  if (WithScopeList* scopes = withScopes()) scopes->count -= count < scopes->count ? count : scopes->count;
}

Value Machine::getGlobal(Atom name) {
  const Value& value = e_.globals[name];
  if (value.tag == Tag::Undefined && (e_.options.flags & engine_flag::kUndefinedVariableWarnings)) {
    warnAtom("Warning: using undefined variable \"%s\"", name);
  }
  return e_.globals[name];
}

Value Machine::getName(Atom name) {
  if (WithScopeList* scopes = withScopes()) {
    save();
    for (uint32_t i = 0; i < scopes->count; ++i) {
      bool found;
      const Value value = readMember(e_, scopes->values()[i], name, found);
      if (found) return value;
    }
  }
  return getGlobal(name);
}

void Machine::setName(Atom name, const Value& value) {
  if (WithScopeList* scopes = withScopes()) {
    for (uint32_t i = 0; i < scopes->count; ++i) {
      save();
      const Value entry = scopes->values()[i];
      if (hasMember(e_, entry, name)) {
        setMember(e_, entry, name, value);
        return;
      }
      collectionPoint();
    }
  }
  e_.globals[name] = value;
}

void Machine::deleteName(Atom name) {
  if (WithScopeList* scopes = withScopes()) {
    for (uint32_t i = 0; i < scopes->count; ++i) {
      const Value entry = scopes->values()[i];
      if (entry.tag == Tag::Object && findProperty(entry.object, name) != nullptr) {
        deleteProperty(e_, entry.object, name);
        return;
      }
    }
  }
  save();
  releaseVariable(e_, e_.globals[name]);
}

void Machine::forInNext() {
  const Value collection = sp_[1];
  const int64_t i = sp_[0].tag == Tag::Integer ? sp_[0].integer : -1;
  Value item;
  bool more = false;
  if (i >= 0) {
    save();
    if (collection.tag == Tag::String && i < collection.string->length) {
      item = Value::fromInteger(collection.string->units[i]);
      more = true;
    } else if (collection.tag == Tag::Array && i < collection.array->length) {
      item = getElement(e_, collection, Value::fromInteger(i));
      more = true;
    } else if (collection.tag == Tag::Object && i <= UINT32_MAX) {
      if (const auto name = nameAt(e_, collection.object, static_cast<uint32_t>(i))) {
        item = *name;
        more = true;
      }
    }
  }
  sp_[1] = item;
  sp_[0] = Value::boolean(more);
}

void Machine::halt() {
  save();
  if (e_.options.haltRaisesError) e_.raiseRuntimeError("HALT instruction reached: the script stops here for ever");
  for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void Machine::throwTop() {
  const Value thrown = *sp_;
  save();
  e_.throwValue(thrown);
}

// The registers live in locals while the loop runs. They go back to the
// members before a helper that works on them and to the engine before
// anything that can raise, collect or call out.
void Machine::run() {
  const uint32_t* pc = e_.position;
  Value* sp = e_.stackTop;
  Value* fp = e_.framePointer;
  const auto publish = [&]() __attribute__((always_inline)) {
    e_.position = pc;
    e_.stackTop = sp;
    e_.framePointer = fp;
  };
  const auto collectIfDue = [&]() __attribute__((always_inline)) {
    if (e_.heap.collectionDue()) {
      publish();
      e_.collectNow();
    }
  };
  const auto viaMembers = [&](auto&& helper) __attribute__((always_inline)) {
    pc_ = pc;
    sp_ = sp;
    fp_ = fp;
    helper();
    pc = pc_;
    sp = sp_;
    fp = fp_;
  };
  for (;;) {
    const auto opcode = static_cast<Opcode>(*pc++);
    switch (opcode) {
      case Opcode::PushInt:
        *--sp = Value::fromInteger(operand(pc));
        break;
      case Opcode::Push0:
      case Opcode::Push1:
      case Opcode::Push2:
      case Opcode::Push3:
        *--sp = Value::fromInteger(static_cast<int>(Opcode::Push0) - static_cast<int>(opcode));
        break;
      case Opcode::PushUndef:
        *--sp = Value::undefined();
        break;
      case Opcode::PushFalse:
      case Opcode::PushTrue:
        *--sp = Value::boolean(opcode == Opcode::PushTrue);
        break;
      case Opcode::PushNull:
        *--sp = Value::null();
        break;
      case Opcode::PushConst:
        *--sp = e_.constants[static_cast<uint32_t>(operand(pc))];
        break;
      case Opcode::GetGlobal: {
        const auto name = static_cast<Atom>(operand(pc));
        Value value;
        viaMembers([&] { value = getGlobal(name); });
        *--sp = value;
        break;
      }
      case Opcode::SetGlobal:
        e_.globals[static_cast<Atom>(operand(pc))] = *sp++;
        break;
      case Opcode::GetLocal:
        *--sp = fp[-kFrameSlots - operand(pc)];
        break;
      case Opcode::SetLocal:
        fp[-kFrameSlots - operand(pc)] = *sp++;
        break;
      case Opcode::GetArg:
        *--sp = fp[1 + operand(pc)];
        break;
      case Opcode::SetArg:
        fp[1 + operand(pc)] = *sp++;
        break;
      case Opcode::GetSlot: {
        const int64_t slot = sp[0].tag == Tag::Integer ? sp[0].integer : -1;
        const int64_t reachable = 2 + int64_t{countBeforePadding(fp)} + paddedSlots(fp);
        sp[0] = slot >= 0 && slot < reachable ? fp[1 + slot] : Value::undefined();
        break;
      }
      case Opcode::GetName: {
        const auto name = static_cast<Atom>(operand(pc));
        Value value;
        viaMembers([&] { value = getName(name); });
        *--sp = value;
        break;
      }
      case Opcode::SetName: {
        const auto name = static_cast<Atom>(operand(pc));
        const Value value = *sp++;
        viaMembers([&] { setName(name, value); });
        break;
      }
      case Opcode::DelName: {
        const auto name = static_cast<Atom>(operand(pc));
        viaMembers([&] { deleteName(name); });
        sp[0] = Value::undefined();
        break;
      }
      case Opcode::DelGlobal:
        publish();
        releaseVariable(e_, e_.globals[static_cast<Atom>(operand(pc))]);
        sp[0] = Value::undefined();
        break;
      case Opcode::DelLocal:
        publish();
        releaseVariable(e_, fp[-kFrameSlots - operand(pc)]);
        sp[0] = Value::undefined();
        break;
      case Opcode::DelArg:
        publish();
        releaseVariable(e_, fp[1 + operand(pc)]);
        sp[0] = Value::undefined();
        break;
      case Opcode::GetProp: {
        const auto name = static_cast<Atom>(operand(pc));
        publish();
        sp[0] = getMember(e_, sp[0], name);
        break;
      }
      case Opcode::SetProp: {
        const auto name = static_cast<Atom>(operand(pc));
        publish();
        setMember(e_, sp[0], name, sp[1]);
        sp += 2;
        collectIfDue();
        break;
      }
      case Opcode::DelProp: {
        const auto name = static_cast<Atom>(operand(pc));
        publish();
        deleteMember(e_, sp[0], name);
        sp[0] = Value::undefined();
        break;
      }
      case Opcode::GetElem:
        publish();
        sp[1] = getElement(e_, sp[1], sp[0]);
        ++sp;
        break;
      case Opcode::SetElem:
        publish();
        setElement(e_, sp[1], sp[0], sp[2]);
        sp += 3;
        collectIfDue();
        break;
      case Opcode::DelElem:
        publish();
        deleteElement(e_, sp[1], sp[0]);
        sp[1] = Value::undefined();
        ++sp;
        break;
      case Opcode::Pop:
        ++sp;
        break;
      case Opcode::PopN:
        sp += operand(pc);
        break;
      case Opcode::Dup:
        --sp;
        sp[0] = sp[1];
        break;
      case Opcode::Swap:
        std::swap(sp[0], sp[1]);
        break;
      case Opcode::Rot: {
        const int32_t n = operand(pc);
        if (n <= -2) {
          const Value moved = sp[-n - 1];
          std::memmove(static_cast<void*>(sp + 1), sp, static_cast<size_t>(-n - 1) * sizeof(Value));
          sp[0] = moved;
        } else if (n >= 2) {
          const Value moved = sp[0];
          std::memmove(static_cast<void*>(sp), sp + 1, static_cast<size_t>(n - 1) * sizeof(Value));
          sp[n - 1] = moved;
        }
        break;
      }
      case Opcode::Collapse: {
        const int32_t n = operand(pc);
        sp[n] = sp[0];
        sp += n;
        break;
      }
      case Opcode::Nop:
        break;
      case Opcode::Add2:
      case Opcode::Inc:
        sp[0].integer = static_cast<int64_t>(static_cast<uint64_t>(sp[0].integer) + (opcode == Opcode::Add2 ? 2 : 1));
        break;
      case Opcode::Goto:
        pc += operand(pc);
        break;
      case Opcode::JTrueB:
      case Opcode::JFalseB:
      case Opcode::JTrue:
      case Opcode::JFalse: {
        const int32_t displacement = operand(pc);
        const Value v = *sp++;
        if (conditionalJumpTaken(opcode, v)) pc += displacement;
        break;
      }
      case Opcode::Add:
      case Opcode::Sub:
      case Opcode::Mul:
      case Opcode::Div:
      case Opcode::Mod:
        if (!numericFastPath(opcode, sp[1], sp[0])) {
          publish();
          sp[1] = arithmetic(e_, opcode, sp[1], sp[0]);
          if (opcode == Opcode::Add) {
            ++sp;
            collectIfDue();
            break;
          }
        }
        ++sp;
        break;
      case Opcode::Neg:
        publish();
        sp[0] = negate(e_, sp[0]);
        break;
      case Opcode::Not:
        sp[0] = Value::boolean(!toBoolean(sp[0]));
        break;
      case Opcode::BitAnd:
      case Opcode::BitOr:
      case Opcode::BitXor:
      case Opcode::Shl:
      case Opcode::Shr:
      case Opcode::Ushr:
        if (sp[1].tag == Tag::Integer && sp[0].tag == Tag::Integer) {
          sp[1].integer = integerBitwise(sp[1].integer, sp[0].integer, bitOperation(opcode));
        } else {
          publish();
          sp[1] = bitwise(e_, sp[1], sp[0], bitOperation(opcode));
        }
        ++sp;
        break;
      case Opcode::StrictEq:
      case Opcode::StrictNe:
        sp[1] = Value::boolean(strictEquals(sp[1], sp[0]) == (opcode == Opcode::StrictEq));
        ++sp;
        break;
      case Opcode::Eq:
      case Opcode::Ne:
        publish();
        sp[1] = Value::boolean(looseEquals(e_, sp[1], sp[0]) == (opcode == Opcode::Eq));
        ++sp;
        break;
      case Opcode::Lt:
      case Opcode::Le:
      case Opcode::Gt:
      case Opcode::Ge: {
        double x, y;
        bool r;
        if (sp[1].tag == Tag::Integer && sp[0].tag == Tag::Integer) {
          r = holds(opcode, sp[1].integer, sp[0].integer);
        } else if (numberOperands(sp[1], sp[0], x, y)) {
          r = holds(opcode, x, y);  // false when either is NaN, as the rule wants
        } else {
          publish();
          r = compare(e_, sp[1], sp[0], relationOf(opcode));
        }
        sp[1] = Value::boolean(r);
        ++sp;
        break;
      }
      case Opcode::TypeOf:
        publish();
        sp[0] = typeOf(e_, sp[0]);
        collectIfDue();
        break;
      case Opcode::Call:
        viaMembers([&] { callValue(Value::null()); });
        break;
      case Opcode::CallMethod: {
        const auto method = static_cast<Atom>(operand(pc));
        viaMembers([&] { callMethod(method); });
        break;
      }
      case Opcode::CallName: {
        const auto name = static_cast<Atom>(operand(pc));
        viaMembers([&] { callName(name); });
        break;
      }
      case Opcode::Construct:
        viaMembers([&] { construct(); });
        break;
      case Opcode::ArgPad: {
        const int32_t declared = operand(pc);
        viaMembers([&] { argumentPadding(declared); });
        break;
      }
      case Opcode::Locals: {
        const int32_t n = operand(pc);
        publish();
        e_.requireStack(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) *--sp = Value::undefined();
        break;
      }
      case Opcode::Return:
      case Opcode::End: {
        const Value result = *sp;
        bool outermost = false;
        viaMembers([&] { outermost = returnFrom(result); });
        if (outermost) {
          publish();
          return;
        }
        break;
      }
      case Opcode::EnterWith: {
        const Value object = *sp++;
        viaMembers([&] { enterWith(object); });
        break;
      }
      case Opcode::LeaveWith: {
        const auto count = static_cast<uint32_t>(operand(pc));
        viaMembers([&] { leaveWith(count); });
        break;
      }
      case Opcode::Try: {
        const int32_t displacement = operand(pc);
        e_.errorFrames.push_back({ErrorFrame::Kind::Try, sp, fp, pc + displacement, {}});
        break;
      }
      case Opcode::LeaveTry:
        for (int32_t n = operand(pc);
             n > 0 && !e_.errorFrames.empty() && e_.errorFrames.back().kind == ErrorFrame::Kind::Try; --n) {
          e_.errorFrames.pop_back();
        }
        break;
      case Opcode::Throw:
        viaMembers([&] { throwTop(); });
        break;
      case Opcode::ForInNext:
        viaMembers([&] { forInNext(); });
        break;
      case Opcode::Halt:
        viaMembers([&] { halt(); });
        break;
      default:
        publish();
        e_.raiseRuntimeError("Unimplemented Ember Script bytecode");
    }
  }
}

// A throw or runtime error that reaches a try handler of this execution
// resumes there; anything else goes on to the entry point.
bool resumeAtHandler(Engine& engine) {
  if (engine.errorFrames.empty() || engine.errorFrames.back().kind != ErrorFrame::Kind::Try) return false;
  const ErrorFrame frame = engine.errorFrames.back();
  engine.errorFrames.pop_back();
  engine.stackTop = frame.stackTop - 1;
  *engine.stackTop = frame.thrown;
  engine.framePointer = frame.framePointer;
  engine.position = frame.resume;
  return true;
}

}  // namespace

void execute(Engine& engine, const Value& function, const Value& self, std::span<const Value> argv) {
  Value* const stackTop = engine.stackTop;
  Value* const framePointer = engine.framePointer;
  const uint32_t* const position = engine.position;
  const size_t frames = engine.errorFrames.size();

  const CodeBody* body = function.function->code->body;
  engine.requireStack(argv.size() + 2 + kFrameSlots + body->maxStack);
  engine.push(function);
  for (size_t i = argv.size(); i-- > 0;) engine.push(argv[i]);
  engine.push(self);
  Value* fp = engine.stackTop - 1;
  engine.push(frameMark(FrameSlot::Link, nullptr));
  engine.push(frameCounts(function.function->code));
  fp[kCountsSlot].frameSlot = static_cast<uint32_t>(argv[0].integer < 0 ? 0 : argv[0].integer) << 8;
  engine.push(frameMark(FrameSlot::WithScopes, nullptr));
  engine.push(frameMark(FrameSlot::ReturnPosition, nullptr));
  engine.framePointer = fp;
  engine.position = body->words.data();

  ++engine.executeDepth;
  struct DepthGuard {
    Engine& engine;
    ~DepthGuard() { --engine.executeDepth; }
  } guard{engine};
  for (;;) {
    try {
      Machine(engine).run();
      break;
    } catch (const ScriptUnwind&) {
      if (engine.errorFrames.size() <= frames || !resumeAtHandler(engine)) throw;
    }
  }
  // Only the execution the host started ends with a full collection: the
  // nested ones (callbacks of sort and the like) return to native code.
  if (engine.executeDepth == 1) engine.fullCollection();
  engine.result = *engine.stackTop;
  engine.stackTop = stackTop;
  engine.framePointer = framePointer;
  engine.position = position;
}

}  // namespace plumet::script
