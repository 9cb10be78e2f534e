// The hosts' small tables keyed by a name compared without case: 17 buckets
// chosen by the name hash of the folded name. A walk goes bucket by bucket,
// each in the order its entries came, and an entry stays where it is until it
// is erased.
#pragma once

#include <array>
#include <list>
#include <string>
#include <string_view>

#include "base/text.h"
#include "script/compiler/name_hash.h"

namespace plumet::script {

template <typename T>
class NameTable {
 public:
  static constexpr size_t kBuckets = 17;

  struct Entry {
    std::string name;
    T value{};
  };

  T* find(std::string_view name) {
    for (Entry& entry : bucketOf(name)) {
      if (text::equalsIgnoringCase(entry.name, name)) return &entry.value;
    }
    return nullptr;
  }

  // The entry of `name`, made holding T{} when there was none.
  T& insert(std::string_view name) {
    if (T* found = find(name)) return *found;
    return bucketOf(name).emplace_back(Entry{std::string(name), T{}}).value;
  }

  bool erase(std::string_view name) {
    return bucketOf(name).remove_if([&](const Entry& entry) { return text::equalsIgnoringCase(entry.name, name); }) > 0;
  }

  void clear() {
    for (auto& bucket : buckets_) bucket.clear();
  }

  // visit(const std::string& name, T& value)
  template <typename Visit>
  void forEach(Visit&& visit) {
    for (auto& bucket : buckets_) {
      for (Entry& entry : bucket) visit(entry.name, entry.value);
    }
  }
  template <typename Visit>
  void forEach(Visit&& visit) const {
    for (const auto& bucket : buckets_) {
      for (const Entry& entry : bucket) visit(entry.name, entry.value);
    }
  }

 private:
  std::list<Entry>& bucketOf(std::string_view name) {
    std::u16string units = text::ansiToUtf16(name);
    for (char16_t& unit : units) unit = text::foldCase(unit);
    return buckets_[nameHash(text::utf16ToAnsi(units)) % kBuckets];
  }

  std::array<std::list<Entry>, kBuckets> buckets_;
};

}  // namespace plumet::script
