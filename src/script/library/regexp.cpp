// The RegExp class: the values regular-expression literals load as, compiled
// and matched through Boost.Regex's POSIX-style wide interface. The class has
// no constructor, methods or properties of its own; scripts match through the
// String methods, whose RegExp forms live here.
#include "script/library/regexp.h"

#include <algorithm>
#include <array>
#include <boost/cregex.hpp>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/text.h"
#include "script/library/library.h"
#include "script/runtime/arrays.h"
#include "script/runtime/engine.h"
#include "script/runtime/members.h"
#include "script/runtime/native_class.h"
#include "script/runtime/property_table.h"
#include "script/runtime/strings.h"
#include "script/unit/regexp_flags.h"

namespace plumet::script {

using boost::regmatch_t;

namespace {

constexpr std::string_view kErrorPrefix = "RegExp runtime error: ";
constexpr std::string_view kGaveUp = "matching gave up on a pattern too complex for its text";
// The compile error line had a buffer of this many units, terminator included.
constexpr size_t kErrorLineUnits = 256;
constexpr size_t kSlotCount = 256;
constexpr uint8_t kKnownFlags = kRegExpGlobal | kRegExpIgnoreCase | kRegExpMultiline;

// A subject as the matcher reads it: units copied one to one into wide
// characters (32-bit here), so offsets stay in UTF-16 code units.
class Subject {
 public:
  void assign(std::u16string_view units) {
    text_.assign(units.begin(), units.end());
    text_.push_back(L'\0');
    length_ = units.size();
    scannedFrom_ = 0;
    nul_ = firstNulFrom(0);
  }
  size_t length() const { return length_; }
  const wchar_t* data() const { return text_.data(); }

  // The matcher reads the text from `from` as a C string would, up to the
  // first U+0000. Positions mostly grow during one operation, so the NUL
  // found last serves until the position passes it.
  size_t endFrom(size_t from) {
    if (from < scannedFrom_ || from > nul_) {
      scannedFrom_ = from;
      nul_ = firstNulFrom(from);
    }
    return nul_;
  }

 private:
  size_t firstNulFrom(size_t from) const {
    return static_cast<size_t>(std::find(text_.begin() + static_cast<ptrdiff_t>(from), text_.end(), L'\0') -
                               text_.begin());
  }

  std::vector<wchar_t> text_;
  size_t length_ = 0;
  size_t scannedFrom_ = 0;
  size_t nul_ = 0;
};

using Slots = std::array<regmatch_t, kSlotCount>;

// One engine's match state, shared by every RegExp value: the subject of the
// last match, search or replace and the slots it left.
struct MatchState {
  Subject input;
  Slots slots;

  void begin(std::u16string_view subject) {
    input.assign(subject);
    slots.fill(regmatch_t{-1, -1});
  }
};

struct RegExpClass {
  MatchState state;
  Atom index;
  Atom input;
};

// Owns one compiled expression; Boost frees a failed compilation itself.
class CompiledPattern {
 public:
  CompiledPattern() = default;
  CompiledPattern(const CompiledPattern&) = delete;
  CompiledPattern& operator=(const CompiledPattern&) = delete;
  ~CompiledPattern() {
    if (compiled_) boost::regfreeW(&expression_);
  }

  // 0 on success, else the library's error code.
  int compile(const std::wstring& pattern, int flags) {
    const int code = boost::regcompW(&expression_, pattern.c_str(), flags);
    compiled_ = code == 0;
    return code;
  }
  const boost::regex_tW* get() const { return &expression_; }

 private:
  boost::regex_tW expression_{};
  bool compiled_ = false;
};

}  // namespace

// The payload of a RegExp value.
struct RegExp {
  std::u16string pattern;  // an empty pattern is kept as "^"
  uint8_t flags = 0;
  CompiledPattern compiled;
  size_t lastIndex = 0;
  RegExpClass* owner = nullptr;

  bool global() const { return flags & kRegExpGlobal; }
};

namespace {

// Text conversion gives the literal's form; there is no other method.
void toStringMethod(NativeCall& call) {
  const auto& regExp = call.instance<RegExp>();
  const std::u16string flags = text::ansiToUtf16(regExpFlagLetters(regExp.flags));
  call.result = newString(call.engine, u"/" + regExp.pattern + u"/" + flags);
}

constexpr MethodEntry kMethods[] = {{"toString", toStringMethod}};

constexpr NativeClass kRegExpClass{.name = "RegExp", .methods = kMethods};

RegExpClass& classData(ClassRecord& cls) {
  return *static_cast<RegExpClass*>(cls.classData);
}

// The class bound to the global `RegExp`, while that is still this class.
ClassRecord* boundClass(Engine& engine) {
  const auto atom = engine.findAtom("RegExp");
  if (!atom) return nullptr;
  const Value& global = engine.global(*atom);
  return global.is(Tag::HostObject) && global.host->cls->declaration == &kRegExpClass ? global.host->cls : nullptr;
}

int compileFlags(uint8_t flags) {
  int bits = boost::REG_EXTENDED | boost::REG_NOCOLLATE | boost::REG_ESCAPE_IN_LISTS;
  if (flags & kRegExpIgnoreCase) bits |= boost::REG_ICASE;
  if (flags & kRegExpMultiline) bits |= boost::REG_NEWLINE;
  return bits;
}

void traceError(Engine& engine, std::string_view reason) {
  std::string line(kErrorPrefix);
  line.append(reason.substr(0, kErrorLineUnits - 1 - line.size()));
  engine.trace(line);
}

// The library's text for a compile error, asked for at its full size (a
// buffer too small gets nothing at all).
void traceCompileError(Engine& engine, int code) {
  const size_t size = boost::regerrorW(code, nullptr, nullptr, 0);
  std::wstring message(std::max<size_t>(size, 1), L'\0');
  boost::regerrorW(code, nullptr, message.data(), message.size());
  message.resize(message.find(L'\0'));
  // The library's messages are ASCII.
  traceError(engine, std::string(message.begin(), message.end()));
}

// Searches the subject's text from `from`; the slots come back as offsets in
// the whole subject. A matcher that gives up (complexity or memory bounds)
// counts as no match. A position past the end matches nothing, so loops
// that step past an empty match at the end stop there.
bool searchFrom(Engine& engine, const RegExp& regExp, Subject& subject, size_t from, std::span<regmatch_t> slots) {
  if (from > subject.length()) return false;
  // REG_STARTEND gives the end once, where a plain call would measure the
  // rest of the subject again on every step of a loop.
  slots[0] = regmatch_t{static_cast<boost::regoff_t>(from), static_cast<boost::regoff_t>(subject.endFrom(from))};
  const int code =
      boost::regexecW(regExp.compiled.get(), subject.data(), slots.size(), slots.data(), boost::REG_STARTEND);
  if (code == 0) return true;
  std::ranges::fill(slots, regmatch_t{-1, -1});
  if (code != static_cast<int>(boost::REG_NOMATCH)) traceError(engine, kGaveUp);
  return false;
}

// One match from the last index into the engine's slots; a global
// expression's last index follows the match end, or returns to 0.
bool execute(Engine& engine, RegExp& regExp) {
  MatchState& state = regExp.owner->state;
  const bool found = searchFrom(engine, regExp, state.input, regExp.lastIndex, state.slots);
  if (regExp.global()) regExp.lastIndex = found ? static_cast<size_t>(state.slots[0].rm_eo) : 0;
  return found;
}

bool isSet(const regmatch_t& slot) {
  return slot.rm_so >= 0;
}

std::u16string_view slotText(std::u16string_view units, const regmatch_t& slot) {
  if (!isSet(slot)) return {};
  return units.substr(static_cast<size_t>(slot.rm_so), static_cast<size_t>(slot.rm_eo - slot.rm_so));
}

// The whole match and its groups up to the first group that took no part.
Value matchArray(Engine& engine, const RegExpClass& names, const Value& subject) {
  const Slots& slots = names.state.slots;
  const Value made = newArray(engine);
  for (size_t i = 0; i < slots.size() && isSet(slots[i]); ++i) {
    setElement(engine, *made.array, static_cast<int64_t>(i), newString(engine, slotText(unitsOf(subject), slots[i])));
  }
  setMember(engine, made, names.index, Value::fromInteger(slots[0].rm_so));
  setMember(engine, made, names.input, subject);
  return made;
}

// Every whole match, from the start; an empty match steps one unit on so the
// loop always advances.
Value allMatches(Engine& engine, RegExp& regExp, std::u16string_view units) {
  const Value made = newArray(engine);
  regExp.lastIndex = 0;
  for (int64_t count = 0;; ++count) {
    const size_t before = regExp.lastIndex;
    if (!execute(engine, regExp)) break;
    setElement(engine, *made.array, count, newString(engine, slotText(units, regExp.owner->state.slots[0])));
    if (regExp.lastIndex == before) ++regExp.lastIndex;
  }
  return made;
}

// ---- replace ----

// The text a "$" sequence stands for; empty when the character after "$"
// makes no sequence (then both are copied as they stand).
std::optional<std::u16string_view> substitution(char16_t code, std::u16string_view units, size_t position,
                                                const Slots& slots) {
  switch (code) {
    case u'$':
      return u"$";
    case u'&':
      return slotText(units, slots[0]);
    case u'`':
      return units.substr(position, static_cast<size_t>(slots[0].rm_so) - position);
    case u'\'':
      return units.substr(static_cast<size_t>(slots[0].rm_eo));
    case u'+': {
      const auto last = std::find_if(slots.rbegin(), slots.rend() - 1, isSet);
      return last != slots.rend() - 1 ? slotText(units, *last) : std::u16string_view();
    }
    default:
      if (code >= u'1' && code <= u'9') return slotText(units, slots[code - u'0']);
      return std::nullopt;
  }
}

void appendReplacement(std::u16string& out, std::u16string_view text, std::u16string_view units, size_t position,
                       const Slots& slots) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto piece =
        text[i] == u'$' && i + 1 < text.size() ? substitution(text[i + 1], units, position, slots) : std::nullopt;
    if (piece) {
      out.append(*piece);
      ++i;
    } else {
      out += text[i];
    }
  }
}

}  // namespace

Value createRegExp(Engine& engine, std::u16string_view pattern, uint8_t flags) {
  ClassRecord* cls = boundClass(engine);
  if (cls == nullptr) {
    traceError(engine, "the global RegExp no longer holds the RegExp class");
    return Value::null();
  }
  auto regExp = std::make_unique<RegExp>();
  regExp->pattern = pattern.empty() ? u"^" : pattern;
  regExp->flags = flags & kKnownFlags;
  const std::wstring wide(regExp->pattern.begin(), regExp->pattern.end());
  if (const int code = regExp->compiled.compile(wide, compileFlags(regExp->flags)); code != 0) {
    traceCompileError(engine, code);
    return Value::null();
  }
  regExp->owner = &classData(*cls);
  Value made;
  makeInstance(engine, *cls, owned(std::move(regExp)), made);
  return made;
}

RegExp* regExpOf(const Value& value) {
  return instanceOf<RegExp>(value, kRegExpClass);
}

Value matchRegExp(Engine& engine, RegExp& regExp, const Value& subject) {
  regExp.owner->state.begin(unitsOf(subject));
  if (regExp.global()) return allMatches(engine, regExp, unitsOf(subject));
  return execute(engine, regExp) ? matchArray(engine, *regExp.owner, subject) : Value::null();
}

Value searchRegExp(Engine& engine, RegExp& regExp, std::u16string_view subject) {
  regExp.owner->state.begin(subject);
  return Value::fromInteger(execute(engine, regExp) ? regExp.owner->state.slots[0].rm_so : -1);
}

// A match of length zero inserts nothing: the unit at it is kept and the
// scan steps past it. Every match is sought in the text from the current
// position on, which is where "^" matches.
Value replaceRegExp(Engine& engine, RegExp& regExp, std::u16string_view subject, std::u16string_view text) {
  MatchState& state = regExp.owner->state;
  state.begin(subject);
  std::u16string out;
  // A non-global expression's last index is always 0; a global one starts
  // from the beginning too.
  size_t position = 0;
  while (position < subject.size() && searchFrom(engine, regExp, state.input, position, state.slots)) {
    const auto start = static_cast<size_t>(state.slots[0].rm_so);
    const auto end = static_cast<size_t>(state.slots[0].rm_eo);
    out.append(subject.substr(position, start - position));
    if (start == end) {
      if (start < subject.size()) out += subject[start];
      position = start + 1;
    } else {
      appendReplacement(out, text, subject, position, state.slots);
      position = end;
    }
    // Each replacement is checked once made: its size depends on the groups.
    requireStringUnits(engine, out.size());
    if (!regExp.global()) break;
  }
  if (position < subject.size()) out.append(subject.substr(position));
  if (regExp.global()) regExp.lastIndex = 0;
  return newString(engine, out);
}

// Groups are not added to the pieces, and the engine's slots are left alone.
Value splitRegExp(Engine& engine, RegExp& regExp, std::u16string_view subject, int64_t limit) {
  Subject input;
  input.assign(subject);
  std::array<regmatch_t, 1> slot;
  const Value made = newArray(engine);
  int64_t count = 0;
  size_t pieceStart = 0;
  for (size_t from = 0; from <= subject.size() && count < limit && searchFrom(engine, regExp, input, from, slot);) {
    const auto start = static_cast<size_t>(slot[0].rm_so);
    const auto end = static_cast<size_t>(slot[0].rm_eo);
    setElement(engine, *made.array, count++, newString(engine, subject.substr(pieceStart, start - pieceStart)));
    pieceStart = end;
    from = end == from ? from + 1 : end;
  }
  if (count < limit) setElement(engine, *made.array, count, newString(engine, subject.substr(pieceStart)));
  return made;
}

void registerRegExpClass(Engine& engine) {
  auto data = std::make_unique<RegExpClass>();
  data->index = engine.intern("index");
  data->input = engine.intern("input");
  registerNativeClass(engine, kRegExpClass, owned(std::move(data)));
  engine.setRegExpConstantFactory(createRegExp);
}

}  // namespace plumet::script
