/*
 * Maps identifier text to a keyword token kind through a table built entirely at compile time. A
 * cheap filter on first byte and length rejects most identifiers before any hashing. Survivors are
 * hashed with nameHash into one of 32 buckets. The bucket's keywords are then compared exactly and
 * case-sensitively.
 */
#include "script/compiler/keywords.h"

#include <array>
#include <cstdint>
#include <utility>

#include "script/compiler/name_hash.h"

namespace plumet::script {
namespace {

struct Keyword {
  std::string_view text;
  TokenKind kind;
};

constexpr Keyword kKeywords[] = {
    {"break", TokenKind::Break},
    {"continue", TokenKind::Continue},
    {"delete", TokenKind::Delete},
    {"else", TokenKind::Else},
    {"for", TokenKind::For},
    {"function", TokenKind::Function},
    {"if", TokenKind::If},
    {"in", TokenKind::In},
    {"new", TokenKind::New},
    {"return", TokenKind::Return},
    {"this", TokenKind::This},
    {"typeof", TokenKind::Typeof},
    {"var", TokenKind::Var},
    {"void", TokenKind::Void},
    {"while", TokenKind::While},
    {"with", TokenKind::With},
    {"case", TokenKind::Case},
    {"catch", TokenKind::Catch},
    {"class", TokenKind::Class},
    {"const", TokenKind::Const},
    {"debugger", TokenKind::Debugger},
    {"default", TokenKind::Default},
    {"do", TokenKind::Do},
    {"enum", TokenKind::Enum},
    {"export", TokenKind::Export},
    {"extends", TokenKind::Extends},
    {"finally", TokenKind::Finally},
    {"import", TokenKind::Import},
    {"super", TokenKind::Super},
    {"switch", TokenKind::Switch},
    {"throw", TokenKind::Throw},
    {"try", TokenKind::Try},
    {"null", TokenKind::Null},
    {"true", TokenKind::True},
    {"false", TokenKind::False},
    {"undefined", TokenKind::Undefined},
    {"struct", TokenKind::Struct},
    {"dllimport", TokenKind::DllImport},
    {"as", TokenKind::As},
};

// Must stay a power of two, since bucketOf masks with kBuckets - 1.
constexpr size_t kBuckets = 32;
constexpr size_t kKeywordCount = std::size(kKeywords);

constexpr size_t bucketOf(std::string_view text) {
  return nameHash(text) & (kBuckets - 1);
}

// The keywords ordered by bucket, with each bucket's first index: a chained
// hash table laid out flat at compile time.
struct Table {
  std::array<Keyword, kKeywordCount> entries{};
  // One more entry than buckets: firsts[b] through firsts[b + 1] bound bucket b, and the final
  // entry is the total. uint8_t indices suffice while the list has fewer than 256 keywords.
  std::array<uint8_t, kBuckets + 1> firsts{};
};

// Scans every keyword once per bucket. That is quadratic, but it runs during compilation, and it
// needs nameHash to be usable in constant expressions.
constexpr Table buildTable() {
  Table table;
  size_t next = 0;
  for (size_t bucket = 0; bucket < kBuckets; ++bucket) {
    table.firsts[bucket] = static_cast<uint8_t>(next);
    for (const Keyword& keyword : kKeywords) {
      // Keywords land in bucket order, keeping their list order within a bucket, so each bucket is
      // one contiguous run.
      if (bucketOf(keyword.text) == bucket) table.entries[next++] = keyword;
    }
  }
  table.firsts[kBuckets] = static_cast<uint8_t>(next);
  return table;
}

constexpr Table kTable = buildTable();

// Per first byte, a bit for each length some keyword of that first byte has:
// most identifiers fail this test and skip the hash.
constexpr size_t kMaxFilteredLength = 15;
// Bit n of an entry is set when some keyword with that first byte has length n. For 'd', the
// keywords do, delete, default, debugger and dllimport set bits 2, 6, 7, 8 and 9, so a five-letter
// name starting with 'd' is rejected here.
constexpr auto kLengthsByFirst = [] {
  std::array<uint16_t, 256> lengths{};
  for (const Keyword& keyword : kKeywords) {
    // A throw in a constant expression stops the build, so a keyword longer than 15 cannot
    // silently slip past the 16-bit masks.
    if (keyword.text.size() > kMaxFilteredLength) throw "a keyword is longer than the filter";
    lengths[static_cast<uint8_t>(keyword.text[0])] |= static_cast<uint16_t>(1u << keyword.text.size());
  }
  return lengths;
}();

constexpr bool mayBeKeyword(std::string_view text) {
  // Empty text is rejected before text[0] is read, and lengths above 15 are rejected before the
  // shift.
  return !text.empty() && text.size() <= kMaxFilteredLength &&
         (kLengthsByFirst[static_cast<uint8_t>(text[0])] >> text.size() & 1) != 0;
}

}  // namespace

TokenKind keywordKind(std::string_view text) {
  // End means no keyword, matching what readIdentifier tests for.
  if (!mayBeKeyword(text)) return TokenKind::End;
  const size_t bucket = bucketOf(text);
  for (size_t i = kTable.firsts[bucket]; i < kTable.firsts[bucket + 1]; ++i) {
    if (kTable.entries[i].text == text) return kTable.entries[i].kind;
  }
  return TokenKind::End;
}

}  // namespace plumet::script
