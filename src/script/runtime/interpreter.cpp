#include "script/runtime/interpreter.h"

#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "script/runtime/arrays.h"
#include "script/runtime/conversions.h"
#include "script/runtime/engine.h"
#include "script/runtime/engine_internals.h"
#include "script/runtime/frames.h"
#include "script/runtime/functions.h"
#include "script/runtime/host.h"
#include "script/runtime/members.h"
#include "script/runtime/property_table.h"
#include "script/runtime/strings.h"
#include "script/runtime/superinstructions.h"
#include "script/unit/opcodes.h"

namespace plumet::script {

namespace {

// Frame slots below the frame pointer (the link slot).
constexpr int kCountsSlot = -1;
constexpr int kWithSlot = -2;
constexpr int kReturnSlot = -3;
constexpr int kFrameSlots = 4;
// The counts slot records the slots ARGPAD added in 8 bits.
constexpr int64_t kMaxPaddedSlots = 0xFF;

Value frameMark(FrameSlot kind, const void* pointer) {
  Value v = Value::withTag(Tag::FrameMark);
  v.frameSlot = static_cast<uint32_t>(kind);
  v.pointer = const_cast<void*>(pointer);
  return v;
}

// The counts slot keeps the running function's code alive (the callee slot
// is overwritten by `this`) and what argument padding did: the original
// count in the upper 24 bits, the slots added in the lower 8.
Value frameCounts(CodeRecord* code, int64_t count) {
  Value v = Value::withTag(Tag::FrameCounts);
  v.frameSlot = static_cast<uint32_t>(count < 0 ? 0 : count) << 8;
  v.pointer = code;
  return v;
}
uint32_t paddedSlots(const Value* fp) {
  return fp[kCountsSlot].frameSlot & 0xFF;
}
uint32_t countBeforePadding(const Value* fp) {
  return fp[kCountsSlot].frameSlot >> 8;
}
WithScopeList* withScopes(const Value* fp) {
  return static_cast<WithScopeList*>(fp[kWithSlot].pointer);
}

// The slot where the atom was last found, if this table has it there. The
// guess is checked, and an atom names one slot of a table at most, so a hit
// is what the scan would find.
inline Value* guessedSlot(Engine& e, PropertyTable* table, Atom atom) {
  const uint8_t hint = internals(e).slotHints[atom & 0xFF];
  if (hint < table->count && table->slots[hint].atom == static_cast<int32_t>(atom)) return &table->slots[hint].value;
  return nullptr;
}

// findProperty, trying the guessed slot first.
inline Value* findHinted(Engine& e, PropertyTable* table, Atom atom) {
  if (Value* guessed = guessedSlot(e, table, atom)) return guessed;
  uint8_t& hint = internals(e).slotHints[atom & 0xFF];
  Value* found = findProperty(table, atom);
  const auto offset = reinterpret_cast<uintptr_t>(found) - reinterpret_cast<uintptr_t>(&table->slots[0].value);
  const uintptr_t slot = offset / sizeof(PropertySlot);
  if (found != nullptr && offset % sizeof(PropertySlot) == 0 && slot < table->count && slot <= 0xFF) {
    hint = static_cast<uint8_t>(slot);
  }
  return found;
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

// Both operands numbers other than NaN: their double values.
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

// Two Integers, a switch's usual case, without the call.
inline bool strictlyEqual(const Value& a, const Value& b) {
  if (a.tag == Tag::Integer && b.tag == Tag::Integer) return a.integer == b.integer;
  return strictEquals(a, b);
}

// Loose equality where Null or Undefined stands on either side, or two
// Integers: no conversion, so no engine. Null and Undefined equal only each
// other.
inline bool nothing(const Value& v) {
  return v.tag == Tag::Undefined || v.tag == Tag::Null;
}
inline bool looselyEqual(const Value& a, const Value& b, bool& equal) {
  if (nothing(a) || nothing(b)) {
    equal = nothing(a) && nothing(b);
    return true;
  }
  if (a.tag == Tag::Integer && b.tag == Tag::Integer) {
    equal = a.integer == b.integer;
    return true;
  }
  return false;
}

// Writes a whole slot in one 16-byte store. The next instruction reads the
// slot whole, and a read that spans several smaller stores cannot take its
// data from the store buffer: it waits until they all reach the cache.
inline void store(Value& slot, Tag tag, uint64_t payload) {
#if defined(__SSE2__)
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&slot),
                   _mm_set_epi64x(static_cast<int64_t>(payload), static_cast<int64_t>(tag)));
#else
  Value v = Value::withTag(tag);
  v.integer = static_cast<int64_t>(payload);
  slot = v;
#endif
}
inline void storeInteger(Value& slot, int64_t integer) {
  store(slot, Tag::Integer, static_cast<uint64_t>(integer));
}
inline void storeBoolean(Value& slot, bool b) {
  store(slot, Tag::Boolean, b ? 1 : 0);
}
inline void storeFloatOrNaN(Value& slot, double number) {
  if (std::isnan(number)) {
    store(slot, Tag::NaN, 0);
  } else {
    store(slot, Tag::Float, std::bit_cast<uint64_t>(number));
  }
}

inline int64_t wrapping(int64_t x, int64_t y, auto operation) {
  return static_cast<int64_t>(operation(static_cast<uint64_t>(x), static_cast<uint64_t>(y)));
}

int32_t operand(const uint32_t*& pc) {
  return static_cast<int32_t>(*pc++);
}

[[noreturn]] void unimplemented(Engine& e) {
  e.raiseRuntimeError(kUnimplementedBytecode);
}

void warnAbout(Engine& e, std::string_view format, Atom atom) {
  std::string text(format);
  text.replace(text.find("%s"), 2, e.atomText(atom));
  e.warning(text);
}

// What follows works on the engine's registers: the loop publishes its
// own before calling any of it, and reloads them after those that move.

// The one place a frame is built: `this` on top, the argument vector under
// it. An outermost frame has neither link nor return position.
__attribute__((always_inline)) inline void pushFrame(Engine& e, CodeRecord* code, const Value* callerFp,
                                                     const uint32_t* returnTo) {
  const CodeBody* body = code->body;
  e.requireStack(kFrameSlots + body->maxStack);
  Value* fp = internals(e).stackTop - 1;
  fp[0] = frameMark(FrameSlot::Link, callerFp);
  fp[kCountsSlot] = frameCounts(code, fp[2].integer);
  fp[kWithSlot] = frameMark(FrameSlot::WithScopes, nullptr);
  fp[kReturnSlot] = frameMark(FrameSlot::ReturnPosition, returnTo);
  internals(e).stackTop = fp + kReturnSlot;
  internals(e).framePointer = fp;
  internals(e).position = body->words.data();
}

// A Function callee known to be one: `self` takes the callee's slot.
void enterScript(Engine& e, const Value& function, const Value& self) {
  internals(e).stackTop[0] = self;
  pushFrame(e, function.function->code, internals(e).framePointer, internals(e).position);
}

enum class CallStart { ScriptFrame, HostResult, NotCallable };

// The one call dispatch, for the interpreter and for native callers alike.
// The callee's slot is on top with the argument vector under it: a Function
// gets `self` in that slot and its frame, a host class runs its call
// callback and the result goes on top.
__attribute__((always_inline)) inline CallStart startCall(Engine& e, const Value& callee, const Value& self,
                                                          bool outermost) {
  if (callee.tag == Tag::Function) {
    internals(e).stackTop[0] = self;
    pushFrame(e, callee.function->code, outermost ? nullptr : internals(e).framePointer,
              outermost ? nullptr : internals(e).position);
    return CallStart::ScriptFrame;
  }
  if (callee.tag == Tag::HostObject && callee.host->cls->call != nullptr) {
    ClassRecord& cls = *callee.host->cls;
    Value result;
    cls.call(e, cls, callee.host->data, internals(e).stackTop + 1, result);
    *--internals(e).stackTop = result;
    return CallStart::HostResult;
  }
  return CallStart::NotCallable;
}

// The count must be an Integer whose items lie inside the caller's own
// operand area: a damaged unit must not make a callee read another frame.
// Hosts also accept the negative count of an array literal's elements.
void checkArgumentCount(Engine& e, const Value& callee) {
  const Value* sp = internals(e).stackTop;
  const Value& count = sp[1];
  const int64_t room =
      internals(e).framePointer + kReturnSlot - (sp + 2);  // locals and operands lie below the frame slots
  const int64_t lowest = callee.tag == Tag::Function ? 0 : -room;
  if (count.tag != Tag::Integer || count.integer < lowest || count.integer > room) unimplemented(e);
}

void callValue(Engine& e, const Value& self) {
  const Value callee = internals(e).stackTop[0];
  checkArgumentCount(e, callee);
  if (startCall(e, callee, self, false) != CallStart::NotCallable) return;
  e.warning(kCallOfUndefined);
  *--internals(e).stackTop = Value::undefined();
}

bool callHostMethod(Engine& e, ClassRecord* cls, void* data, Atom method) {
  if (cls == nullptr || cls->method == nullptr) return false;
  Value result;
  if (!callClassMethod(e, *cls, data, method, internals(e).stackTop + 1, result)) return false;
  *--internals(e).stackTop = result;
  e.collectionPoint();
  return true;
}

// Method calls: the host's method callback first, then a Function member.
void callMethod(Engine& e, Atom method) {
  Value target = internals(e).stackTop[0];
  checkArgumentCount(e, Value::undefined());
  Value member;
  switch (target.tag) {
    case Tag::HostObject:
      if (callHostMethod(e, target.host->cls, target.host->data, method)) return;
      if (const Value* found = findProperty(
              target.host->properties != nullptr ? target.host->properties : target.host->cls->prototype, method)) {
        member = *found;
      }
      break;
    case Tag::Object:
      if (const Value* found = findHinted(e, target.object, method)) {
        member = *found;
      } else if (callHostMethod(e, typeClassOf(e, target), &target, method)) {
        return;
      }
      break;
    default:
      if (callHostMethod(e, typeClassOf(e, target), &target, method)) return;
      if (const PropertyTable* table = ownTable(target)) {
        if (const Value* found = findProperty(const_cast<PropertyTable*>(table), method)) member = *found;
      }
      break;
  }
  if (member.tag == Tag::Function) {
    enterScript(e, member, target);
    return;
  }
  warnAbout(e, "Warning: unknown method \"%s\"", method);
  *--internals(e).stackTop = Value::undefined();
}

// Calls by name search the with-scopes, outermost first, before the callee slot.
void callName(Engine& e, Atom name) {
  checkArgumentCount(e, Value::undefined());
  if (WithScopeList* scopes = withScopes(internals(e).framePointer)) {
    for (uint32_t i = 0; i < scopes->count; ++i) {
      Value entry = scopes->values()[i];
      if (entry.tag == Tag::Object) {
        const Value* member = findProperty(entry.object, name);
        if (member != nullptr && member->tag == Tag::Function) {
          enterScript(e, *member, entry);
          return;
        }
      } else if (entry.tag == Tag::HostObject) {
        if (callHostMethod(e, entry.host->cls, entry.host->data, name)) return;
      } else if (callHostMethod(e, typeClassOf(e, entry), &entry, name)) {
        return;
      }
    }
  }
  callValue(e, Value::null());
}

// `new` of a script function: a fresh object whose prototype is the
// function's own table becomes `this`.
void constructObject(Engine& e, const Value& callee) {
  FunctionRecord* function = callee.function;
  if (function->properties == nullptr) {
    ClassRecord* objectClass = internals(e).typeClasses[static_cast<uint32_t>(Tag::Object)];
    function->properties = objectClass != nullptr ? newObjectWithPrototype(e, objectClass->prototype) : newObject(e);
  }
  enterScript(e, callee, Value::fromObject(newObjectWithPrototype(e, function->properties)));
}

void construct(Engine& e) {
  const Value callee = internals(e).stackTop[0];
  checkArgumentCount(e, callee);
  if (callee.tag == Tag::Function) {
    constructObject(e, callee);
    return;
  }
  // Only classes construct: `new` on a plain number or string is no
  // constructor call, even though their type classes have one.
  ClassRecord* cls = callee.tag == Tag::HostObject ? callee.host->cls : nullptr;
  if (cls != nullptr && cls->construct != nullptr) {
    internals(e).stackTop[0] = constructWith(e, *callee.host, internals(e).stackTop + 1);
  } else {
    e.warning("Warning: invalid constructor");
    internals(e).stackTop[0] = Value::null();
  }
  *--internals(e).stackTop = Value::undefined();
  e.collectionPoint();
}

// ARGPAD: missing arguments become Undefined slots after the last one; the
// frame and everything under it move down to make room.
void padArguments(Engine& e, int64_t declared) {
  const int64_t have = internals(e).stackTop[0].integer;
  ++internals(e).stackTop;
  if (have >= declared) return;
  if (declared - have > kMaxPaddedSlots) unimplemented(e);
  const auto added = static_cast<uint32_t>(declared - have);
  Value*& sp = internals(e).stackTop;
  Value*& fp = internals(e).framePointer;
  e.requireStack(added + static_cast<CodeRecord*>(fp[kCountsSlot].pointer)->body->maxStack);
  Value* argumentsEnd = fp + 3 + countBeforePadding(fp);  // one past the last argument
  std::memmove(static_cast<void*>(sp - added), sp, static_cast<size_t>(argumentsEnd - sp) * sizeof(Value));
  sp -= added;
  fp -= added;
  for (Value* slot = argumentsEnd - added; slot < argumentsEnd; ++slot) *slot = Value::undefined();
  fp[kCountsSlot].frameSlot |= added;
}

// Returns true when the outermost frame of this execution returned.
bool returnFrom(Engine& e, const Value& result) {
  Value* fp = internals(e).framePointer;
  // Handlers of a try the function did not leave would resume in a dead frame.
  while (!internals(e).errorFrames.empty() && internals(e).errorFrames.back().kind == ErrorFrame::Kind::Try &&
         internals(e).errorFrames.back().framePointer == fp) {
    internals(e).errorFrames.pop_back();
  }
  const auto* caller = static_cast<Value*>(fp[0].pointer);
  if (caller == nullptr) {
    *internals(e).stackTop = result;
    return true;
  }
  internals(e).position = static_cast<const uint32_t*>(fp[kReturnSlot].pointer);
  if (const uint32_t added = paddedSlots(fp)) {
    // `this`, the count and the arguments go back where the caller put them.
    std::memmove(static_cast<void*>(fp + 1 + added), fp + 1, (size_t{countBeforePadding(fp)} + 2) * sizeof(Value));
    fp += added;
  }
  internals(e).stackTop = fp;
  *fp = result;
  internals(e).framePointer = const_cast<Value*>(caller);
  return false;
}

void enterWith(Engine& e, const Value& object) {
  WithScopeList* scopes = withScopes(internals(e).framePointer);
  const uint32_t count = scopes != nullptr ? scopes->count : 0;
  void* grown = internals(e).heap.resize(scopes, sizeof(WithScopeList) + (size_t{count} + 1) * sizeof(Value));
  scopes = static_cast<WithScopeList*>(grown);
  scopes->count = count + 1;
  scopes->values()[count] = object;
  internals(e).framePointer[kWithSlot].pointer = scopes;
}

void leaveWith(const Value* fp, uint32_t count) {
  if (WithScopeList* scopes = withScopes(fp)) scopes->count -= count < scopes->count ? count : scopes->count;
}

Value readGlobal(Engine& e, Atom name) {
  const Value value = internals(e).globals[name];
  if (value.tag == Tag::Undefined && (internals(e).options.flags & engine_option::kUndefinedVariableWarnings)) {
    warnAbout(e, "Warning: using undefined variable \"%s\"", name);
  }
  return value;
}

Value readName(Engine& e, Atom name) {
  if (WithScopeList* scopes = withScopes(internals(e).framePointer)) {
    for (uint32_t i = 0; i < scopes->count; ++i) {
      bool found;
      const Value value = readMember(e, scopes->values()[i], name, found);
      if (found) return value;
    }
  }
  return readGlobal(e, name);
}

// A with entry takes the store only when it already has the member.
void writeName(Engine& e, Atom name, const Value& value) {
  if (WithScopeList* scopes = withScopes(internals(e).framePointer)) {
    for (uint32_t i = 0; i < scopes->count; ++i) {
      const Value entry = scopes->values()[i];
      if (hasMember(e, entry, name)) {
        setMember(e, entry, name, value);
        return;
      }
      e.collectionPoint();
    }
  }
  internals(e).globals[name] = value;
}

void deleteName(Engine& e, Atom name) {
  if (WithScopeList* scopes = withScopes(internals(e).framePointer)) {
    for (uint32_t i = 0; i < scopes->count; ++i) {
      const Value entry = scopes->values()[i];
      if (entry.tag == Tag::Object && findProperty(entry.object, name) != nullptr) {
        deleteProperty(e, entry.object, name);
        return;
      }
    }
  }
  releaseVariable(e, internals(e).globals[name]);
}

// The item at position i of a string, array or object, and whether there was one.
void forInNext(Engine& e, Value* sp) {
  const Value collection = sp[1];
  const int64_t i = sp[0].tag == Tag::Integer ? sp[0].integer : -1;
  Value item;
  bool more = false;
  if (i >= 0) {
    if (collection.tag == Tag::String && i < collection.string->length) {
      item = Value::fromInteger(collection.string->units[i]);
      more = true;
    } else if (collection.tag == Tag::Array && i < collection.array->length) {
      item = getElement(e, collection, Value::fromInteger(i));
      more = true;
    } else if (collection.tag == Tag::Object && i <= UINT32_MAX) {
      if (const auto name = nameAt(e, collection.object, static_cast<uint32_t>(i))) {
        item = *name;
        more = true;
      }
    }
  }
  sp[1] = item;
  sp[0] = Value::boolean(more);
}

[[noreturn]] void halt(Engine& e) {
  if (internals(e).options.haltRaisesError)
    e.raiseRuntimeError("HALT instruction reached: the script stops here for ever");
  for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// The switch also takes the fused pairs' numbers, which lie beyond the
// opcodes the enumeration names.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wswitch"

// What the fusable first halves (and ADD2 of the prologue) do on the loop's
// registers; their plain cases and the fused instructions share these. A
// fused first half sees the position it would alone, so the tests and the arithmetic, which
// may call out or raise, publish the same registers as unfused.
#define FIRST_GetLocal() (*--sp = fp[-kFrameSlots - operand(pc)])
#define FIRST_GetArg() (*--sp = fp[1 + operand(pc)])
#define FIRST_PushConst() (*--sp = internals(e).constants[static_cast<uint32_t>(operand(pc))])
#define FIRST_PushInt() storeInteger(*--sp, operand(pc))
#define FIRST_Push0() storeInteger(*--sp, 0)
#define FIRST_Push1() storeInteger(*--sp, 1)
#define FIRST_Push2() storeInteger(*--sp, 2)
#define FIRST_Push3() storeInteger(*--sp, 3)
#define FIRST_Dup() (--sp, sp[0] = sp[1])
#define FIRST_Lt() order(std::less<>{}, Relation::Less)
#define FIRST_Le() order(std::less_equal<>{}, Relation::LessOrEqual)
#define FIRST_Gt() order(std::greater<>{}, Relation::Greater)
#define FIRST_Ge() order(std::greater_equal<>{}, Relation::GreaterOrEqual)
#define FIRST_StrictEq() (storeBoolean(sp[1], strictlyEqual(sp[1], sp[0])), ++sp)
#define FIRST_StrictNe() (storeBoolean(sp[1], !strictlyEqual(sp[1], sp[0])), ++sp)
// Only the general rule of ADD allocates (concatenation), so only it collects.
#define FIRST_Add() (arithmetic(std::plus<>{}, std::plus<>{}, add) ? collectIfDue() : void())
#define FIRST_Sub() arithmetic(std::minus<>{}, std::minus<>{}, subtract)
#define FIRST_Mul() arithmetic(std::multiplies<>{}, std::multiplies<>{}, multiply)
#define FIRST_Div() quotient()
#define FIRST_Mod() modulo()
#define FIRST_BitAnd() bits(BitOperation::And)
#define FIRST_BitOr() bits(BitOperation::Or)
#define FIRST_BitXor() bits(BitOperation::Xor)
#define FIRST_Shl() bits(BitOperation::ShiftLeft)
#define FIRST_Shr() bits(BitOperation::ShiftRight)
#define ADD2() (sp[0].integer = wrapping(sp[0].integer, 2, std::plus<>{}))

// What the pushes of a local's update or comparison push, read from their
// words at p, and how many words they take.
#define OPERAND_GetLocal(p) fp[-kFrameSlots - static_cast<int32_t>((p)[1])]
#define OPERAND_GetArg(p) fp[1 + static_cast<int32_t>((p)[1])]
#define OPERAND_PushConst(p) internals(e).constants[(p)[1]]
#define OPERAND_PushInt(p) Value::fromInteger(static_cast<int32_t>((p)[1]))
#define OPERAND_Push0(p) Value::fromInteger(0)
#define OPERAND_Push1(p) Value::fromInteger(1)
#define OPERAND_Push2(p) Value::fromInteger(2)
#define OPERAND_Push3(p) Value::fromInteger(3)
#define SIZE_GetLocal 2
#define SIZE_GetArg 2
#define SIZE_PushConst 2
#define SIZE_PushInt 2
#define SIZE_Push0 1
#define SIZE_Push1 1
#define SIZE_Push2 1
#define SIZE_Push3 1
// The operators on two Integers, and the divisors the remainder leaves to
// its general rule (see modulo below).
#define INTEGERS_Add(y) true
#define INTEGERS_Sub(y) true
#define INTEGERS_Mul(y) true
#define INTEGERS_Mod(y) ((y) != 0 && (y) != -1)
#define INTEGERS_BitAnd(y) true
#define INTEGERS_BitOr(y) true
#define INTEGERS_BitXor(y) true
#define INTEGERS_Shl(y) true
#define INTEGERS_Shr(y) true
#define INTEGER_Add(x, y) wrapping(x, y, std::plus<>{})
#define INTEGER_Sub(x, y) wrapping(x, y, std::minus<>{})
#define INTEGER_Mul(x, y) wrapping(x, y, std::multiplies<>{})
#define INTEGER_Mod(x, y) ((x) % (y))
#define INTEGER_BitAnd(x, y) integerBitwise(x, y, BitOperation::And)
#define INTEGER_BitOr(x, y) integerBitwise(x, y, BitOperation::Or)
#define INTEGER_BitXor(x, y) integerBitwise(x, y, BitOperation::Xor)
#define INTEGER_Shl(x, y) integerBitwise(x, y, BitOperation::ShiftLeft)
#define INTEGER_Shr(x, y) integerBitwise(x, y, BitOperation::ShiftRight)
#define HOLDS_Lt(x, y) ((x) < (y))
#define HOLDS_Le(x, y) ((x) <= (y))
#define HOLDS_Gt(x, y) ((x) > (y))
#define HOLDS_Ge(x, y) ((x) >= (y))

// The registers live in locals while the loop runs. They are published to
// the engine before anything that can call out, raise or collect, and
// reloaded after what moves them (calls, returns, padding).
#if defined(__GNUC__) && !defined(__clang__)
// GCC would pack the stack and frame pointers into one vector register, to
// publish them with one store, and pay for it on every instruction.
__attribute__((optimize("no-tree-slp-vectorize")))
#endif
void run(Engine& e) {
  const uint32_t* pc = internals(e).position;
  Value* sp = internals(e).stackTop;
  Value* fp = internals(e).framePointer;
  const auto publish = [&]() __attribute__((always_inline)) {
    internals(e).position = pc;
    internals(e).stackTop = sp;
    internals(e).framePointer = fp;
  };
  const auto protect = [&](auto&& work) __attribute__((always_inline)) {
    publish();
    work();
    pc = internals(e).position;
    sp = internals(e).stackTop;
    fp = internals(e).framePointer;
  };
  const auto collectIfDue = [&]() __attribute__((always_inline)) {
    if (internals(e).heap.collectionDue()) {
      publish();
      e.collectNow();
    }
  };
  // ADD, SUB and MUL: two Integers wrap, two numbers give a Float (or
  // NaN), anything else takes the general rule; true when it did.
  const auto arithmetic = [&](auto integers, auto floats, auto rule) __attribute__((always_inline)) {
    Value& a = sp[1];
    const Value& b = sp[0];
    double x, y;
    bool general = false;
    if (a.tag == Tag::Integer && b.tag == Tag::Integer) {
      storeInteger(a, wrapping(a.integer, b.integer, integers));
    } else if (numberOperands(a, b, x, y)) {
      storeFloatOrNaN(a, floats(x, y));
    } else {
      publish();
      a = rule(e, a, b);
      general = true;
    }
    ++sp;
    return general;
  };
  // NaN compares false both ways, as the rule wants.
  const auto order = [&](auto holds, Relation relation) __attribute__((always_inline)) {
    Value& a = sp[1];
    const Value& b = sp[0];
    double x, y;
    bool result;
    if (a.tag == Tag::Integer && b.tag == Tag::Integer) {
      result = holds(a.integer, b.integer);
    } else if (numberOperands(a, b, x, y)) {
      result = holds(x, y);
    } else {
      publish();
      result = compare(e, a, b, relation);
    }
    storeBoolean(a, result);
    ++sp;
  };
  const auto bits = [&](BitOperation operation) __attribute__((always_inline)) {
    if (sp[1].tag == Tag::Integer && sp[0].tag == Tag::Integer) {
      storeInteger(sp[1], integerBitwise(sp[1].integer, sp[0].integer, operation));
    } else {
      publish();
      sp[1] = bitwise(e, sp[1], sp[0], operation);
    }
    ++sp;
  };
  // Always a Float; an infinity over zero keeps the infinity's sign, which
  // IEEE division would not.
  const auto quotient = [&]() __attribute__((always_inline)) {
    double x, y;
    if (numberOperands(sp[1], sp[0], x, y) && !(std::isinf(x) && y == 0)) {
      storeFloatOrNaN(sp[1], x / y);
    } else {
      publish();
      sp[1] = divide(e, sp[1], sp[0]);
    }
    ++sp;
  };
  // A zero divisor gives NaN and INT64_MIN % -1 traps: both take the rule.
  const auto modulo = [&]() __attribute__((always_inline)) {
    if (sp[1].tag == Tag::Integer && sp[0].tag == Tag::Integer && sp[0].integer != 0 && sp[0].integer != -1) {
      storeInteger(sp[1], sp[1].integer % sp[0].integer);
    } else {
      publish();
      sp[1] = remainder(e, sp[1], sp[0]);
    }
    ++sp;
  };
  const auto jumpIf = [&](bool taken, int32_t displacement) __attribute__((always_inline)) {
    ++sp;
    if (taken) pc += displacement;
  };
  for (;;) {
    const auto opcode = static_cast<Opcode>(*pc++);
    switch (opcode) {
      case Opcode::PushInt:
      handlePushInt:
        FIRST_PushInt();
        break;
      case Opcode::Push1:
      handlePush1:
        FIRST_Push1();
        break;
      case Opcode::Push0:
      handlePush0:
        FIRST_Push0();
        break;
      case Opcode::Push2:
      handlePush2:
        FIRST_Push2();
        break;
      case Opcode::Push3:
      handlePush3:
        FIRST_Push3();
        break;
      case Opcode::PushUndef:
        *--sp = Value::undefined();
        break;
      case Opcode::PushFalse:
        *--sp = Value::boolean(false);
        break;
      case Opcode::PushTrue:
        *--sp = Value::boolean(true);
        break;
      case Opcode::PushNull:
        *--sp = Value::null();
        break;
      case Opcode::PushConst:
      handlePushConst:
        FIRST_PushConst();
        break;
      case Opcode::GetGlobal:
      handleGetGlobal : {
        const auto name = static_cast<Atom>(operand(pc));
        if (internals(e).globals[name].tag == Tag::Undefined) {
          publish();
          *--sp = readGlobal(e, name);
        } else {
          *--sp = internals(e).globals[name];
        }
        break;
      }
      case Opcode::SetGlobal:
        internals(e).globals[static_cast<Atom>(operand(pc))] = *sp++;
        break;
      case Opcode::GetLocal:
      handleGetLocal:
        FIRST_GetLocal();
        break;
      case Opcode::SetLocal:
      handleSetLocal:
        fp[-kFrameSlots - operand(pc)] = *sp++;
        break;
      case Opcode::GetArg:
      handleGetArg:
        FIRST_GetArg();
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
        publish();
        const Value value = readName(e, name);
        *--sp = value;
        break;
      }
      case Opcode::SetName: {
        const auto name = static_cast<Atom>(operand(pc));
        const Value value = *sp++;
        publish();
        writeName(e, name, value);
        break;
      }
      case Opcode::DelName: {
        const auto name = static_cast<Atom>(operand(pc));
        publish();
        deleteName(e, name);
        sp[0] = Value::undefined();
        break;
      }
      case Opcode::DelGlobal:
        publish();
        releaseVariable(e, internals(e).globals[static_cast<Atom>(operand(pc))]);
        sp[0] = Value::undefined();
        break;
      case Opcode::DelLocal:
        publish();
        releaseVariable(e, fp[-kFrameSlots - operand(pc)]);
        sp[0] = Value::undefined();
        break;
      case Opcode::DelArg:
        publish();
        releaseVariable(e, fp[1 + operand(pc)]);
        sp[0] = Value::undefined();
        break;
      case Opcode::GetProp:
      handleGetProp : {
        const auto name = static_cast<Atom>(operand(pc));
        // An object's member, found, needs nothing of the engine.
        if (sp[0].tag == Tag::Object) {
          if (const Value* member = findHinted(e, sp[0].object, name)) {
            sp[0] = *member;
            break;
          }
        }
        publish();
        sp[0] = getMember(e, sp[0], name);
        break;
      }
      case Opcode::SetProp:
      handleSetProp : {
        const auto name = static_cast<Atom>(operand(pc));
        // An object's own member takes the store as setProperty would.
        if (sp[0].tag == Tag::Object) {
          if (Value* member = guessedSlot(e, sp[0].object, name)) {
            *member = sp[1];
            sp += 2;
            collectIfDue();
            break;
          }
        }
        publish();
        setMember(e, sp[0], name, sp[1]);
        sp += 2;
        collectIfDue();
        break;
      }
      case Opcode::DelProp: {
        const auto name = static_cast<Atom>(operand(pc));
        publish();
        deleteMember(e, sp[0], name);
        sp[0] = Value::undefined();
        break;
      }
      case Opcode::GetElem:
      handleGetElem:
        publish();
        sp[1] = getElement(e, sp[1], sp[0]);
        ++sp;
        break;
      case Opcode::SetElem:
        publish();
        setElement(e, sp[1], sp[0], sp[2]);
        sp += 3;
        collectIfDue();
        break;
      case Opcode::DelElem:
        publish();
        deleteElement(e, sp[1], sp[0]);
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
        FIRST_Dup();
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
      // The counting steps trust the compiler: no tag check.
      case Opcode::Add2:
        ADD2();
        break;
      case Opcode::Inc:
        sp[0].integer = wrapping(sp[0].integer, 1, std::plus<>{});
        break;
      case Opcode::Goto:
        pc += operand(pc);
        break;
      case Opcode::JTrueB:
      handleJTrueB : {
        const int32_t displacement = operand(pc);
        jumpIf(sp[0].integer != 0, displacement);
        break;
      }
      case Opcode::JFalseB:
      handleJFalseB : {
        const int32_t displacement = operand(pc);
        jumpIf(sp[0].integer == 0, displacement);
        break;
      }
      case Opcode::JTrue: {
        const int32_t displacement = operand(pc);
        jumpIf(toBoolean(sp[0]), displacement);
        break;
      }
      case Opcode::JFalse: {
        const int32_t displacement = operand(pc);
        jumpIf(!toBoolean(sp[0]), displacement);
        break;
      }
      case Opcode::Add:
      handleAdd:
        FIRST_Add();
        break;
      case Opcode::Sub:
      handleSub:
        FIRST_Sub();
        break;
      case Opcode::Mul:
      handleMul:
        FIRST_Mul();
        break;
      case Opcode::Div:
      handleDiv:
        FIRST_Div();
        break;
      case Opcode::Mod:
      handleMod:
        FIRST_Mod();
        break;
      case Opcode::Neg:
        publish();
        sp[0] = negate(e, sp[0]);
        break;
      case Opcode::Not:
        storeBoolean(sp[0], !toBoolean(sp[0]));
        break;
      case Opcode::BitAnd:
      handleBitAnd:
        FIRST_BitAnd();
        break;
      case Opcode::BitOr:
      handleBitOr:
        FIRST_BitOr();
        break;
      case Opcode::BitXor:
      handleBitXor:
        FIRST_BitXor();
        break;
      case Opcode::Shl:
      handleShl:
        FIRST_Shl();
        break;
      case Opcode::Shr:
      handleShr:
        FIRST_Shr();
        break;
      case Opcode::Ushr:
        bits(BitOperation::UnsignedShiftRight);
        break;
      case Opcode::StrictEq:
      handleStrictEq:
        FIRST_StrictEq();
        break;
      case Opcode::StrictNe:
        FIRST_StrictNe();
        break;
      case Opcode::Eq:
      case Opcode::Ne: {
        bool equal;
        if (!looselyEqual(sp[1], sp[0], equal)) {
          publish();
          equal = looseEquals(e, sp[1], sp[0]);
        }
        storeBoolean(sp[1], equal == (opcode == Opcode::Eq));
        ++sp;
        break;
      }
      case Opcode::Lt:
      handleLt:
        FIRST_Lt();
        break;
      case Opcode::Le:
      handleLe:
        FIRST_Le();
        break;
      case Opcode::Gt:
      handleGt:
        FIRST_Gt();
        break;
      case Opcode::Ge:
      handleGe:
        FIRST_Ge();
        break;
      case Opcode::TypeOf:
        publish();
        sp[0] = typeOf(e, sp[0]);
        collectIfDue();
        break;
      case Opcode::Call:
        protect([&] { callValue(e, Value::null()); });
        break;
      case Opcode::CallMethod: {
        const auto method = static_cast<Atom>(operand(pc));
        protect([&] { callMethod(e, method); });
        break;
      }
      case Opcode::CallName: {
        const auto name = static_cast<Atom>(operand(pc));
        protect([&] { callName(e, name); });
        break;
      }
      case Opcode::Construct:
        protect([&] { construct(e); });
        break;
      case Opcode::ArgPad:
      handleArgPad : {
        const int32_t declared = operand(pc);
        if (sp[0].integer >= declared) {  // nothing to pad: what the call brought stays put
          ++sp;
          break;
        }
        protect([&] { padArguments(e, declared); });
        break;
      }
      case Opcode::Locals: {
        const int32_t n = operand(pc);
        publish();
        e.requireStack(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) *--sp = Value::undefined();
        break;
      }
      case Opcode::Return:
      case Opcode::End: {
        bool outermost = false;
        protect([&] { outermost = returnFrom(e, *sp); });
        if (outermost) return;
        break;
      }
      case Opcode::EnterWith: {
        const Value object = *sp++;
        publish();
        enterWith(e, object);
        break;
      }
      case Opcode::LeaveWith:
        leaveWith(fp, static_cast<uint32_t>(operand(pc)));
        break;
      case Opcode::Try: {
        const int32_t displacement = operand(pc);
        internals(e).errorFrames.push_back({ErrorFrame::Kind::Try, sp, fp, pc + displacement, {}});
        break;
      }
      case Opcode::LeaveTry:
        for (int32_t n = operand(pc); n > 0 && !internals(e).errorFrames.empty() &&
                                      internals(e).errorFrames.back().kind == ErrorFrame::Kind::Try;
             --n) {
          internals(e).errorFrames.pop_back();
        }
        break;
      case Opcode::Throw: {
        const Value thrown = *sp;
        publish();
        e.throwValue(thrown);
      }
      case Opcode::ForInNext:
        publish();
        forInNext(e, sp);
        break;
      case Opcode::Halt:
        publish();
        halt(e);
        // Fused pairs: the first half here, then straight on to the second.
#define EMBER_FUSED_CASE(first, second)            \
  case fused::pair(Opcode::first, Opcode::second): \
    FIRST_##first();                               \
    ++pc;                                          \
    goto handle##second;
#define EMBER_FUSED_ROW(first) EMBER_FUSED_SECONDS(EMBER_FUSED_CASE, first)
#define EMBER_FUSED_TEST_ROW(first) EMBER_FUSED_BRANCHES(EMBER_FUSED_CASE, first)
        EMBER_FUSED_FIRSTS(EMBER_FUSED_ROW)
        EMBER_FUSED_TESTS(EMBER_FUSED_TEST_ROW)
#undef EMBER_FUSED_ROW
#undef EMBER_FUSED_TEST_ROW
#undef EMBER_FUSED_CASE
        // Case tests: each step over the next instruction's opcode word.
#define EMBER_CASE_TEST(push)         \
  case fused::caseTest(Opcode::push): \
    FIRST_Dup();                      \
    ++pc;                             \
    FIRST_##push();                   \
    ++pc;                             \
    FIRST_StrictEq();                 \
    ++pc;                             \
    goto handleJFalseB;
        EMBER_CASE_PUSHES(EMBER_CASE_TEST)
#undef EMBER_CASE_TEST
        // A local's update or comparison: pc is on a's operand, the push
        // of b follows.
#define EMBER_UPDATE_CASE(push, operation)                                                       \
  case fused::update(Opcode::push, Opcode::operation): {                                         \
    Value& local = fp[-kFrameSlots - static_cast<int32_t>(pc[0])];                               \
    const Value b = OPERAND_##push(pc + 1);                                                      \
    if (local.tag == Tag::Integer && b.tag == Tag::Integer && INTEGERS_##operation(b.integer)) { \
      storeInteger(local, INTEGER_##operation(local.integer, b.integer));                        \
      pc += 1 + SIZE_##push + 1 + 2;                                                             \
      break;                                                                                     \
    }                                                                                            \
    FIRST_GetLocal();                                                                            \
    ++pc;                                                                                        \
    goto handle##push;                                                                           \
  }
#define EMBER_COMPARE_CASE(push, test, branch)                                             \
  case fused::compare(Opcode::push, Opcode::test, Opcode::branch): {                       \
    const Value& a = fp[-kFrameSlots - static_cast<int32_t>(pc[0])];                       \
    const Value b = OPERAND_##push(pc + 1);                                                \
    if (a.tag == Tag::Integer && b.tag == Tag::Integer) {                                  \
      const bool holds = HOLDS_##test(a.integer, b.integer);                               \
      pc += 1 + SIZE_##push + 1 + 2;                                                       \
      if (holds == (Opcode::branch == Opcode::JTrueB)) pc += static_cast<int32_t>(pc[-1]); \
      break;                                                                               \
    }                                                                                      \
    FIRST_GetLocal();                                                                      \
    ++pc;                                                                                  \
    goto handle##push;                                                                     \
  }
#define EMBER_UPDATE_ROW(push) EMBER_UPDATE_OPERATORS(EMBER_UPDATE_CASE, push)
#define EMBER_COMPARE_ROW(push) EMBER_COMPARE_TESTS(EMBER_COMPARE_CASE, push)
        EMBER_OPERAND_PUSHES(EMBER_UPDATE_ROW)
        EMBER_OPERAND_PUSHES(EMBER_COMPARE_ROW)
#undef EMBER_UPDATE_ROW
#undef EMBER_COMPARE_ROW
#undef EMBER_UPDATE_CASE
#undef EMBER_COMPARE_CASE
      case fused::kPrologue:  // GETARG 1, ADD2, ARGPAD n
        FIRST_GetArg();
        ++pc;
        ADD2();
        ++pc;
        goto handleArgPad;
      default:
        publish();
        unimplemented(e);
    }
  }
}

#undef FIRST_GetLocal
#undef FIRST_GetArg
#undef FIRST_PushConst
#undef FIRST_PushInt
#undef FIRST_Push0
#undef FIRST_Push1
#undef FIRST_Push2
#undef FIRST_Push3
#undef FIRST_Dup
#undef FIRST_Lt
#undef FIRST_Le
#undef FIRST_Gt
#undef FIRST_Ge
#undef FIRST_StrictEq
#undef FIRST_StrictNe
#undef FIRST_Add
#undef FIRST_Sub
#undef FIRST_Mul
#undef FIRST_Div
#undef FIRST_Mod
#undef FIRST_BitAnd
#undef FIRST_BitOr
#undef FIRST_BitXor
#undef FIRST_Shl
#undef FIRST_Shr
#undef ADD2
#undef OPERAND_GetLocal
#undef OPERAND_GetArg
#undef OPERAND_PushConst
#undef OPERAND_PushInt
#undef OPERAND_Push0
#undef OPERAND_Push1
#undef OPERAND_Push2
#undef OPERAND_Push3
#undef SIZE_GetLocal
#undef SIZE_GetArg
#undef SIZE_PushConst
#undef SIZE_PushInt
#undef SIZE_Push0
#undef SIZE_Push1
#undef SIZE_Push2
#undef SIZE_Push3
#undef INTEGERS_Add
#undef INTEGERS_Sub
#undef INTEGERS_Mul
#undef INTEGERS_Mod
#undef INTEGERS_BitAnd
#undef INTEGERS_BitOr
#undef INTEGERS_BitXor
#undef INTEGERS_Shl
#undef INTEGERS_Shr
#undef INTEGER_Add
#undef INTEGER_Sub
#undef INTEGER_Mul
#undef INTEGER_Mod
#undef INTEGER_BitAnd
#undef INTEGER_BitOr
#undef INTEGER_BitXor
#undef INTEGER_Shl
#undef INTEGER_Shr
#undef HOLDS_Lt
#undef HOLDS_Le
#undef HOLDS_Gt
#undef HOLDS_Ge
#pragma GCC diagnostic pop

// A throw or runtime error that reaches a try handler of this execution
// resumes there; anything else goes on to the entry point.
bool resumeAtHandler(Engine& engine) {
  if (internals(engine).errorFrames.empty() || internals(engine).errorFrames.back().kind != ErrorFrame::Kind::Try)
    return false;
  const ErrorFrame frame = internals(engine).errorFrames.back();
  internals(engine).errorFrames.pop_back();
  internals(engine).stackTop = frame.stackTop - 1;
  *internals(engine).stackTop = frame.thrown;
  internals(engine).framePointer = frame.framePointer;
  internals(engine).position = frame.resume;
  return true;
}

// Runs the outermost frame just pushed until it returns, its result on top.
void runToReturn(Engine& engine) {
  const size_t frames = internals(engine).errorFrames.size();
  ++internals(engine).executeDepth;
  struct DepthGuard {
    Engine& engine;
    ~DepthGuard() { --internals(engine).executeDepth; }
  } guard{engine};
  for (;;) {
    try {
      run(engine);
      break;
    } catch (const ScriptUnwind&) {
      if (internals(engine).errorFrames.size() <= frames || !resumeAtHandler(engine)) throw;
    }
  }
  // Only the execution the host started ends with a full collection: the
  // nested ones (callbacks of sort and the like) return to native code.
  if (internals(engine).executeDepth == 1) engine.fullCollection();
}

}  // namespace

bool callFromNative(Engine& engine, const Value& callee, const Value& self, std::span<const Value> argv) {
  Value* const stackTop = internals(engine).stackTop;
  Value* const framePointer = internals(engine).framePointer;
  const uint32_t* const position = internals(engine).position;
  engine.requireStack(argv.size() + 2);
  // The deepest copy of a Function keeps its name findable while it runs.
  engine.push(callee);
  for (size_t i = argv.size(); i-- > 0;) engine.push(argv[i]);
  engine.push(callee);
  const CallStart start = startCall(engine, callee, self, true);
  if (start == CallStart::ScriptFrame) runToReturn(engine);
  if (start != CallStart::NotCallable) internals(engine).result = *internals(engine).stackTop;
  internals(engine).stackTop = stackTop;
  internals(engine).framePointer = framePointer;
  internals(engine).position = position;
  return start != CallStart::NotCallable;
}

Value constructWith(Engine& engine, HostInstance& classValue, Value* argv) {
  ClassRecord& cls = *classValue.cls;
  Value result;
  cls.construct(engine, cls, classValue.data, argv, result);
  return result;
}

}  // namespace plumet::script
