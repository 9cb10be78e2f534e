// The types a native call passes, read from the type texts and struct
// descriptions that dllimport and struct declarations compile to, laid out
// as the platform's C compiler lays them out.
#pragma once

#include <ffi.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plumet::hostobjects {

struct StructLayout;

// The script language's sizes are those it was made with: "long" and "int"
// are 32 bits, "int64" 64; "Boolean" is a 32-bit truth value.
enum class NativeKind : uint8_t { Void, Char, Short, Long, Int64, Float, Double, Pointer, String, Boolean, Struct };

struct NativeType {
  NativeKind kind = NativeKind::Void;
  bool isUnsigned = false;
  bool pointer = false;                           // a "*" after the type: the address of one
  std::shared_ptr<const StructLayout> structure;  // for Struct

  // What goes in a register or a member: the type itself, or an address.
  size_t size() const;
  size_t alignment() const;
  ffi_type* ffi() const;
  // The type a pointer leads to.
  NativeType target() const;
};

struct StructMember {
  std::string name;
  NativeType type;
  uint32_t count = 0;  // 0: one value, not an array
  size_t offset = 0;
};

struct StructLayout {
  std::string name;
  std::vector<StructMember> members;
  size_t size = 0;
  size_t alignment = 1;
  // libffi's description of the same record, for passing it by value.
  ffi_type ffi{};
  std::vector<ffi_type*> elements;
};

// A struct's description text by its name; nullopt when none was declared.
using StructLookup = std::function<std::optional<std::string>(std::string_view name)>;

// A type text ("unsigned long*", "POINT", "void"); nullopt when it names no
// type, or a struct whose description cannot be read.
std::optional<NativeType> parseNativeType(std::string_view text, const StructLookup& structs);

// A struct description ("<POINT type=\"struct\">…</POINT>"), laid out;
// null when it is malformed, nests deeper than 32 levels or is larger
// than 16 MiB.
std::shared_ptr<const StructLayout> parseStructDescription(std::string_view description, const StructLookup& structs);

}  // namespace plumet::hostobjects
