// The constant pool of one compilation: equal constants of one kind share an
// entry, ids come from one counter over all kinds, and each new entry is
// written to the constant section at once, so the section is in id order.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "script/unit/bytes.h"
#include "script/unit/unit_format.h"

namespace plumet::script {

class ConstantPool {
 public:
  struct Interned {
    uint32_t id;
    bool isNew;
  };

  // Looks the key text up among the entries of its kind, adding it when absent.
  // Writes nothing: the typed helpers below also write the payload.
  Interned intern(std::string_view key, ConstantKind kind);

  uint32_t identifier(std::string_view name);
  uint32_t integer(int64_t value);
  // UTF-8 source text, stored as UTF-16LE.
  uint32_t string(std::string_view text);
  uint32_t number(double value);
  uint32_t regExp(std::string_view source, uint8_t flags);

  const ByteBuffer& section() const { return section_; }
  uint32_t size() const { return nextId_; }

 private:
  struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
  };
  using Ids = std::unordered_map<std::string, uint32_t, KeyHash, std::equal_to<>>;
  static constexpr size_t kKinds = 14;  // kind bytes 0..13

  // Looked up without building a string: most lookups find an entry.
  std::array<Ids, kKinds> ids_;
  uint32_t nextId_ = 0;
  ByteBuffer section_;
};

}  // namespace plumet::script
