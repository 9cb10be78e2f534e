#include "script/compiler/constant_pool.h"

#include <bit>

#include "base/text.h"
#include "script/compiler/instruction_list.h"

namespace plumet::script {
namespace {

void appendUtf16(ByteBuffer& out, std::string_view text) {
  const std::u16string units = text::ansiToUtf16(text);
  appendBig32(out, static_cast<uint32_t>(units.size() * 2));
  for (const char16_t unit : units) {
    out.push_back(static_cast<uint8_t>(unit));
    out.push_back(static_cast<uint8_t>(unit >> 8));
  }
}

}  // namespace

ConstantPool::Interned ConstantPool::intern(std::string_view key, ConstantKind kind) {
  Ids& ids = ids_[static_cast<size_t>(kind)];
  if (const auto found = ids.find(key); found != ids.end()) return {found->second, false};
  ids.emplace(key, nextId_);
  return {nextId_++, true};
}

uint32_t ConstantPool::identifier(std::string_view name) {
  const auto [id, isNew] = intern(name, ConstantKind::Identifier);
  if (isNew) {
    section_.push_back(static_cast<uint8_t>(ConstantKind::Identifier));
    appendBytes(section_, name);
    section_.push_back(0);
  }
  return id;
}

uint32_t ConstantPool::integer(int64_t value) {
  const auto [id, isNew] = intern(std::to_string(value), ConstantKind::Integer);
  if (isNew) {
    section_.push_back(static_cast<uint8_t>(ConstantKind::Integer));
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
    section_.push_back(flags);
    appendUtf16(section_, source);
  }
  return id;
}

}  // namespace plumet::script
