// The 16-byte script value: a type tag and an 8-byte payload. Copies share
// the heap record the payload points at; the collector decides lifetime.
#pragma once

#include <cstdint>

namespace plumet::script {

enum class Tag : uint32_t {
  Undefined = 0,
  Null = 1,
  Boolean = 2,
  Integer = 3,
  String = 4,
  Float = 5,
  Array = 6,
  Object = 7,
  Reserved8 = 8,
  Reserved9 = 9,
  Name = 10,
  HostObject = 11,
  Function = 12,
  NaN = 13,
  FrameMark = 14,
  FrameCounts = 15,
};

inline constexpr int kTypeClassCount = 15;  // type-class slots for tags 0..14

using Atom = uint32_t;

struct StringRecord;
struct ArrayRecord;
struct PropertyTable;
struct HostInstance;
struct FunctionRecord;
struct WithScopeList;

// What a FrameMark slot points at; only the collector and the interpreter look.
enum class FrameSlot : uint32_t { Link, ReturnPosition, WithScopes };

struct Value {
  Tag tag = Tag::Undefined;
  // FrameMark: a FrameSlot. FrameCounts: the argument count before padding
  // (upper 24 bits) and the slots padding added (lower 8).
  uint32_t frameSlot = 0;
  union {
    int64_t integer = 0;  // Integer; Boolean 0 or 1
    double number;
    StringRecord* string;
    ArrayRecord* array;
    PropertyTable* object;
    HostInstance* host;
    FunctionRecord* function;
    Atom atom;
    void* pointer;  // FrameMark: what its FrameSlot says; FrameCounts: the running code record
  };

  static Value undefined() { return {}; }
  static Value null() { return withTag(Tag::Null); }
  static Value nan() { return withTag(Tag::NaN); }
  static Value boolean(bool b) {
    Value v = withTag(Tag::Boolean);
    v.integer = b ? 1 : 0;
    return v;
  }
  static Value fromInteger(int64_t i) {
    Value v = withTag(Tag::Integer);
    v.integer = i;
    return v;
  }
  static Value fromFloat(double d) {
    Value v = withTag(Tag::Float);
    v.number = d;
    return v;
  }
  static Value fromString(StringRecord* s) {
    Value v = withTag(Tag::String);
    v.string = s;
    return v;
  }
  static Value fromArray(ArrayRecord* a) {
    Value v = withTag(Tag::Array);
    v.array = a;
    return v;
  }
  static Value fromObject(PropertyTable* t) {
    Value v = withTag(Tag::Object);
    v.object = t;
    return v;
  }
  static Value fromHost(HostInstance* h) {
    Value v = withTag(Tag::HostObject);
    v.host = h;
    return v;
  }
  static Value fromFunction(FunctionRecord* f) {
    Value v = withTag(Tag::Function);
    v.function = f;
    return v;
  }
  static Value fromAtom(Atom a) {
    Value v = withTag(Tag::Name);
    v.integer = 0;
    v.atom = a;
    return v;
  }
  static Value withTag(Tag t) {
    Value v;
    v.tag = t;
    return v;
  }

  bool is(Tag t) const { return tag == t; }
  bool isNumber() const { return tag == Tag::Integer || tag == Tag::Float || tag == Tag::NaN; }
  // Tags 0 to 5 and NaN: what toPrimitive hands back unchanged.
  bool isPrimitive() const { return static_cast<uint32_t>(tag) <= 5 || tag == Tag::NaN; }
};

static_assert(sizeof(Value) == 16);

}  // namespace plumet::script
