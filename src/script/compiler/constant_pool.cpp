/*
 * Interns script constants so each distinct value of a kind gets one id, and writes each new value
 * into the constant section the moment it is first seen. Each typed entry point builds a key text
 * for its value and passes it to intern. intern looks the key up in that kind's open-addressing
 * table and takes a fresh id from the shared counter only on a miss. Only on a miss does the
 * caller append the kind byte and payload, so section entries stay in id order. Strings and
 * regular-expression sources are stored as a 32-bit byte count followed by 16-bit units.
 */
#include "script/compiler/constant_pool.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "base/text.h"
#include "script/compiler/instruction_list.h"
#include "script/compiler/name_hash.h"

namespace plumet::script {
namespace {

// The length written is a byte count, not a unit count: three units give 6. Each unit then goes
// low byte first, after conversion by text::ansiToUtf16.
void appendUtf16(ByteBuffer& out, std::string_view text) {
  const std::u16string units = text::ansiToUtf16(text);
  appendBig32(out, static_cast<uint32_t>(units.size() * 2));
  for (const char16_t unit : units) {
    out.push_back(static_cast<uint8_t>(unit));
    out.push_back(static_cast<uint8_t>(unit >> 8));
  }
}

}  // namespace

// Linear probing over a power-of-two table. The id argument is only stored when the key is new; on
// a hit the stored id comes back and the argument is ignored.
ConstantPool::Interned ConstantPool::Ids::findOrAdd(std::string_view key, uint32_t id) {
  // Grows before inserting, so at most half the slots are ever in use and the probe loop below
  // always reaches an empty slot. The first call finds no slots (2 > 0) and allocates 16; with 16
  // slots, the ninth insert (2*9 > 16) doubles to 32.
  if (2 * (count_ + 1) > slots_.size()) grow();
  const uint32_t hash = nameHash(key);
  // The mask wraps the probe from the last slot back to slot 0.
  for (size_t i = slotOf(hash);; i = (i + 1) & (slots_.size() - 1)) {
    Slot& slot = slots_[i];
    if (slot.id == kEmpty) {
      // A slot keeps an offset and length into keys_ rather than a view, since appending to keys_
      // may move its buffer.
      slot = Slot{hash, id, keys_.size(), key.size()};
      keys_.append(key);
      ++count_;
      return {id, true};
    }
    // The stored hash is compared first, so most mismatching slots are rejected without comparing
    // text.
    if (slot.hash == hash && std::string_view(keys_).substr(slot.keyStart, slot.keyLength) == key) {
      return {slot.id, false};
    }
  }
}

void ConstantPool::Ids::grow() {
  // Sizes stay powers of two (16, 32, 64, ...), which the masks in slotOf and the probe loops
  // need. keys_ is left as is because slots hold only offsets into it.
  std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(std::max<size_t>(16, slots_.size() * 2)));
  for (const Slot& slot : old) {
    if (slot.id == kEmpty) continue;
    size_t i = slotOf(slot.hash);
    while (slots_[i].id != kEmpty) i = (i + 1) & (slots_.size() - 1);
    slots_[i] = slot;
  }
}

ConstantPool::Interned ConstantPool::intern(std::string_view key, ConstantKind kind) {
  // Each kind has its own table, so the integer 1 and the string "1", both keyed "1", get separate
  // ids. The counter advances only on a new entry: identifier x gets 0, integer 5 gets 1, and
  // identifier x again gets 0.
  const Interned interned = ids_[static_cast<size_t>(kind)].findOrAdd(key, nextId_);
  if (interned.isNew) ++nextId_;
  return interned;
}

uint32_t ConstantPool::identifier(std::string_view name) {
  const auto [id, isNew] = intern(name, ConstantKind::Identifier);
  if (isNew) {
    // Payload: kind byte, the name's bytes, then a 0 terminator.
    section_.push_back(static_cast<uint8_t>(ConstantKind::Identifier));
    appendBytes(section_, name);
    section_.push_back(0);
  }
  return id;
}

uint32_t ConstantPool::integer(int64_t value) {
  // Keyed by the decimal text, so each int64_t value has exactly one key.
  const auto [id, isNew] = intern(std::to_string(value), ConstantKind::Integer);
  if (isNew) {
    section_.push_back(static_cast<uint8_t>(ConstantKind::Integer));
    // The payload is the value's two's-complement 64 bits.
    appendBig64(section_, static_cast<uint64_t>(value));
  }
  return id;
}

uint32_t ConstantPool::string(std::string_view text) {
  const auto [id, isNew] = intern(text, ConstantKind::String);
  if (isNew) {
    section_.push_back(static_cast<uint8_t>(ConstantKind::String));
    appendUtf16(section_, text);
  }
  return id;
}

uint32_t ConstantPool::number(double value) {
  // Keyed by the bit pattern: -0.0 must stay apart from 0.0 (1/x tells them
  // apart), and a NaN then shares an entry only with the identical NaN.
  const auto bits = std::bit_cast<uint64_t>(value);
  // The key is the eight bytes appendBig64 writes for the bit pattern, viewed as characters.
  ByteBuffer key;
  appendBig64(key, bits);
  const auto [id, isNew] =
      intern(std::string_view(reinterpret_cast<const char*>(key.data()), key.size()), ConstantKind::Double);
  if (isNew) {
    section_.push_back(static_cast<uint8_t>(ConstantKind::Double));
    appendDouble(section_, value);
  }
  return id;
}

uint32_t ConstantPool::regExp(std::string_view source, uint8_t flags) {
  // The '/' keeps /ag/ apart from /a/g: the flag letters never hold one, so
  // the last '/' always ends the source.
  std::string key(source);
  key += '/';
  key += regExpFlagLetters(flags);
  const auto [id, isNew] = intern(key, ConstantKind::RegExp);
  if (isNew) {
    section_.push_back(static_cast<uint8_t>(ConstantKind::RegExp));
    // Payload: kind byte, flags byte, then the source as UTF-16; the flags are not repeated as
    // letters.
    section_.push_back(flags);
    appendUtf16(section_, source);
  }
  return id;
}

}  // namespace plumet::script
