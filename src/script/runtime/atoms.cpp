/*
 * Names are interned into dense ids through 256 hash chains threaded through next_. intern looks a
 * name up with find first. On a miss, it appends the text and pushes the new id onto the front of
 * its chain, so find checks newer names first.
 */
#include "script/runtime/atoms.h"

namespace plumet::script {

std::optional<Atom> AtomTable::find(std::string_view name) const {
  const size_t chain = atomHash(name) & (kChains - 1);
  for (int32_t at = heads_[chain]; at >= 0; at = next_[static_cast<size_t>(at)]) {
    if (texts_[static_cast<size_t>(at)] == name) return static_cast<Atom>(at);
  }
  return std::nullopt;
}

Atom AtomTable::intern(std::string_view name) {
  if (const auto found = find(name)) return *found;
  const size_t chain = atomHash(name) & (kChains - 1);
  const auto atom = static_cast<Atom>(texts_.size());
  texts_.emplace_back(name);
  next_.push_back(heads_[chain]);
  heads_[chain] = static_cast<int32_t>(atom);
  return atom;
}

std::string_view AtomTable::text(Atom atom) const {
  if (atom >= texts_.size()) return "???";
  return texts_[atom];
}

}  // namespace plumet::script
