// The constant pool of one compilation: equal constants of one kind share an
// entry, ids come from one counter over all kinds, and each new entry is
// written to the constant section at once, so the section is in id order.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
  // Key texts of one kind to ids, by open addressing: the writer looks up
  // every name and constant operand of a unit, and most lookups find an
  // entry. The texts lie one after another in one string.
  class Ids {
   public:
    // The id of key, or id after adding key; whether it was added.
    Interned findOrAdd(std::string_view key, uint32_t id);

   private:
    struct Slot {
      uint32_t hash = 0;
      uint32_t id = kEmpty;
      size_t keyStart = 0;
      size_t keyLength = 0;
    };
    static constexpr uint32_t kEmpty = UINT32_MAX;

    size_t slotOf(uint32_t hash) const { return (size_t{hash} * 0x9E3779B1u) & (slots_.size() - 1); }
    void grow();

    std::vector<Slot> slots_;
    size_t count_ = 0;
    std::string keys_;
  };
  static constexpr size_t kKinds = 14;  // kind bytes 0..13

  std::array<Ids, kKinds> ids_;
  uint32_t nextId_ = 0;
  ByteBuffer section_;
};

}  // namespace plumet::script
