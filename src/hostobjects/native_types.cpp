/*
 * Turns type texts and XML struct descriptions into NativeType values, and works out each struct's
 * size, alignment, member offsets and libffi element list. parseType strips an "unsigned " prefix
 * and one trailing "*", matches a scalar name in kKinds, and otherwise fetches a description
 * through the StructLookup and parses it with parseStruct. structFrom builds a member for each
 * element child through memberFrom, which either nests an inline struct or parses the member's
 * type text; layOut then places the members. One depth counter runs through all these recursions,
 * so a description that keeps leading back into itself fails once it passes kMaxNesting.
 */
#include "hostobjects/native_types.h"

#include <algorithm>
#include <array>
#include <pugixml.hpp>

namespace plumet::hostobjects {

namespace {

// Each step from parseType into a struct, and from a member into an inline struct, adds one level;
// past 32 levels the parse fails.
constexpr int kMaxNesting = 32;
// The 16 MiB cap applies to the running offset, and it is checked before a multiply can wrap
// size_t.
constexpr size_t kMaxStructSize = size_t{16} << 20;

struct KindName {
  std::string_view name;
  NativeKind kind;
  bool mayBeUnsigned;
};

// "int" is another name for the 32-bit Long, and only the integer kinds accept "unsigned".
constexpr std::array<KindName, 10> kKinds{{
    {"char", NativeKind::Char, true},
    {"short", NativeKind::Short, true},
    {"long", NativeKind::Long, true},
    {"int", NativeKind::Long, true},
    {"int64", NativeKind::Int64, true},
    {"float", NativeKind::Float, false},
    {"double", NativeKind::Double, false},
    {"pointer", NativeKind::Pointer, false},
    {"String", NativeKind::String, false},
    {"Boolean", NativeKind::Boolean, false},
}};

// These sizes also serve as alignments. String is passed as an address, so it takes 8 like
// Pointer.
size_t scalarSize(NativeKind kind) {
  switch (kind) {
    case NativeKind::Void:
      return 0;
    case NativeKind::Char:
      return 1;
    case NativeKind::Short:
      return 2;
    case NativeKind::Long:
    case NativeKind::Float:
    case NativeKind::Boolean:
      return 4;
    case NativeKind::Int64:
    case NativeKind::Double:
    case NativeKind::Pointer:
    case NativeKind::String:
    case NativeKind::Struct:
      return 8;
  }
  return 0;
}

// Boolean always passes as signed 32-bit. Float, double and the address kinds ignore isUnsigned,
// which parseType refuses for them anyway.
ffi_type* scalarFfi(NativeKind kind, bool isUnsigned) {
  switch (kind) {
    case NativeKind::Void:
      return &ffi_type_void;
    case NativeKind::Char:
      return isUnsigned ? &ffi_type_uint8 : &ffi_type_sint8;
    case NativeKind::Short:
      return isUnsigned ? &ffi_type_uint16 : &ffi_type_sint16;
    case NativeKind::Long:
      return isUnsigned ? &ffi_type_uint32 : &ffi_type_sint32;
    case NativeKind::Boolean:
      return &ffi_type_sint32;
    case NativeKind::Int64:
      return isUnsigned ? &ffi_type_uint64 : &ffi_type_sint64;
    case NativeKind::Float:
      return &ffi_type_float;
    case NativeKind::Double:
      return &ffi_type_double;
    case NativeKind::Pointer:
    case NativeKind::String:
    case NativeKind::Struct:
      return &ffi_type_pointer;
  }
  return &ffi_type_void;
}

std::optional<NativeType> parseType(std::string_view text, const StructLookup& structs, int depth);

// Lays out one record as the C compiler does: each member at the next
// multiple of its alignment, the whole a multiple of the largest.
bool layOut(StructLayout& layout) {
  // Example with members char, long, short: the char goes at 0, the long at (1+3)/4*4 = 4 and the
  // short at 8, so the offset ends at 10. Rounding to the largest alignment, 4, gives a size of
  // 12. A count of 0 lays out one value.
  size_t offset = 0;
  for (StructMember& member : layout.members) {
    const size_t alignment = member.type.alignment();
    const size_t count = std::max<size_t>(member.count, 1);
    offset = (offset + alignment - 1) / alignment * alignment;
    member.offset = offset;
    // Comparing against kMaxStructSize / count instead of multiplying means that size*count can
    // never overflow.
    if (member.type.size() > kMaxStructSize / count) return false;
    offset += member.type.size() * count;
    if (offset > kMaxStructSize) return false;
    layout.alignment = std::max(layout.alignment, alignment);
    // libffi has no array type, so each array element is listed as a separate element.
    for (size_t i = 0; i < count; ++i) layout.elements.push_back(member.type.ffi());
  }
  layout.size = std::max<size_t>((offset + layout.alignment - 1) / layout.alignment * layout.alignment, 1);
  // libffi fills size and alignment when a call is prepared; a record with
  // no members still passes as the one byte it takes.
  if (layout.members.empty()) layout.elements.push_back(&ffi_type_uint8);
  // libffi needs a null-terminated list. ffi.elements points into this vector's storage, so the
  // vector must not grow after this point.
  layout.elements.push_back(nullptr);
  layout.ffi.type = FFI_TYPE_STRUCT;
  layout.ffi.elements = layout.elements.data();
  return true;
}

// With no attribute the member is a single value (0). Only 1 to 9 decimal digits are accepted, so
// stoul stays below 1,000,000,000 and fits in 32 bits: "3" gives 3. An explicit "0", a sign or any
// other text fails.
std::optional<uint32_t> countOf(const pugi::xml_node& node) {
  const pugi::xml_attribute count = node.attribute("count");
  if (!count) return 0;
  const std::string_view text = count.value();
  if (text.empty() || text.size() > 9 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  const auto value = static_cast<uint32_t>(std::stoul(std::string(text)));
  return value == 0 ? std::nullopt : std::optional(value);
}

std::shared_ptr<StructLayout> structFrom(const pugi::xml_node& node, const StructLookup& structs, int depth);

// The element's tag is the member's name and its "type" attribute is the member's type. "struct"
// or "struct*" means the element's own children describe the record. Void in any form is refused
// as a member, because parseType rejects "void*" too.
std::optional<StructMember> memberFrom(const pugi::xml_node& node, const StructLookup& structs, int depth) {
  const std::string_view type = node.attribute("type").value();
  const auto count = countOf(node);
  if (!count) return std::nullopt;
  StructMember member{.name = node.name(), .type = {}, .count = *count};
  if (type == "struct" || type == "struct*") {
    const auto nested = structFrom(node, structs, depth + 1);
    if (!nested) return std::nullopt;
    // "struct*" keeps only an address in the record, but the pointed-to layout is still built in
    // full.
    member.type = {.kind = NativeKind::Struct, .pointer = type.back() == '*', .structure = nested};
    return member;
  }
  const auto parsed = parseType(type, structs, depth + 1);
  if (!parsed || parsed->kind == NativeKind::Void) return std::nullopt;
  member.type = *parsed;
  return member;
}

// Text and comment children are skipped. Any member that fails makes the whole struct fail.
std::shared_ptr<StructLayout> structFrom(const pugi::xml_node& node, const StructLookup& structs, int depth) {
  if (depth > kMaxNesting) return nullptr;
  auto layout = std::make_shared<StructLayout>();
  layout->name = node.name();
  for (const pugi::xml_node& child : node.children()) {
    if (child.type() != pugi::node_element) continue;
    auto member = memberFrom(child, structs, depth);
    if (!member) return nullptr;
    layout->members.push_back(std::move(*member));
  }
  return layOut(*layout) ? layout : nullptr;
}

std::shared_ptr<const StructLayout> parseStruct(std::string_view description, const StructLookup& structs, int depth) {
  pugi::xml_document document;
  // The descriptions hold no entities, so none are expanded.
  if (!document.load_buffer(description.data(), description.size(), pugi::parse_minimal)) return nullptr;
  const pugi::xml_node root = document.document_element();
  // The root's tag becomes the layout's name, and the root must carry type="struct".
  if (std::string_view(root.attribute("type").value()) != "struct") return nullptr;
  return structFrom(root, structs, depth);
}

// The prefix is stripped before the star, so "unsigned char*" parses. Only one star is removed:
// "char**" leaves "char*", which matches no kind and is then looked up as a struct name.
std::optional<NativeType> parseType(std::string_view text, const StructLookup& structs, int depth) {
  if (depth > kMaxNesting) return std::nullopt;
  NativeType type;
  constexpr std::string_view kUnsigned = "unsigned ";
  if (text.starts_with(kUnsigned)) {
    type.isUnsigned = true;
    text.remove_prefix(kUnsigned.size());
  }
  if (text.ends_with('*')) {
    type.pointer = true;
    text.remove_suffix(1);
  }
  // A bare "void" is allowed, for example as a return type.
  if (text == "void") {
    if (type.isUnsigned || type.pointer) return std::nullopt;
    return type;
  }
  for (const KindName& kind : kKinds) {
    if (kind.name != text) continue;
    if (type.isUnsigned && !kind.mayBeUnsigned) return std::nullopt;
    type.kind = kind.kind;
    return type;
  }
  if (type.isUnsigned) return std::nullopt;
  // For a struct name, and also for "POINT*", the whole description is parsed at the next depth.
  const auto description = structs(text);
  if (!description) return std::nullopt;
  type.kind = NativeKind::Struct;
  type.structure = parseStruct(*description, structs, depth + 1);
  if (!type.structure) return std::nullopt;
  return type;
}

}  // namespace

// A pointer takes the platform's pointer size whatever it leads to, while a struct takes the size
// of its layout.
size_t NativeType::size() const {
  if (pointer) return sizeof(void*);
  return kind == NativeKind::Struct ? structure->size : scalarSize(kind);
}

size_t NativeType::alignment() const {
  if (pointer) return alignof(void*);
  // The max with 1 gives Void a nonzero alignment, since layOut divides by it.
  return kind == NativeKind::Struct ? structure->alignment : std::max<size_t>(scalarSize(kind), 1);
}

ffi_type* NativeType::ffi() const {
  if (pointer) return &ffi_type_pointer;
  // libffi takes a non-const ffi_type*, and the layout's own record is what it reads for a
  // by-value struct.
  if (kind == NativeKind::Struct) return const_cast<ffi_type*>(&structure->ffi);
  return scalarFfi(kind, isUnsigned);
}

// Keeps the kind, sign and layout and drops only the address: "POINT*" becomes POINT.
NativeType NativeType::target() const {
  NativeType target = *this;
  target.pointer = false;
  return target;
}

// Both entry points start the shared depth counter at zero.
std::optional<NativeType> parseNativeType(std::string_view text, const StructLookup& structs) {
  return parseType(text, structs, 0);
}

std::shared_ptr<const StructLayout> parseStructDescription(std::string_view description, const StructLookup& structs) {
  return parseStruct(description, structs, 0);
}

}  // namespace plumet::hostobjects
