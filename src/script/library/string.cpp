// The String class: the constructor, `length`, the text methods and the HTML
// wrappers of the string value type. Strings are values of their own tag;
// this class sits in the engine's type-class slot for that tag and also
// answers for the class value `String`. The RegExp forms of match, replace,
// search and split are the RegExp class's.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cwctype>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "script/library/library.h"
#include "script/library/regexp.h"
#include "script/runtime/arrays.h"
#include "script/runtime/conversions.h"
#include "script/runtime/engine.h"
#include "script/runtime/native_class.h"
#include "script/runtime/property_table.h"
#include "script/runtime/strings.h"

namespace plumet::script {
namespace {

using Units = std::u16string_view;

constexpr int64_t kDefaultSplitLimit = 2147483647;

// Converting an argument may run script code, which may collect or even
// grow the receiver: arguments are converted into owned text first, and the
// receiver's units are looked at only afterwards.
std::u16string textOf(Engine& engine, const Value& value) {
  return std::u16string(unitsOf(toString(engine, value)));
}

// The forms that read text as a C string would: up to the first U+0000.
Units untilNul(Units units) {
  return units.substr(0, units.find(u'\0'));
}

int64_t lengthOf(Units units) {
  return static_cast<int64_t>(units.size());
}

Value emptyString(Engine& engine) {
  return newString(engine, u"");
}

// Units [first, last) of a receiver; the caller has put 0 <= first <= last <= n.
Value unitsBetween(Engine& engine, Units units, int64_t first, int64_t last) {
  return newString(engine, units.substr(static_cast<size_t>(first), static_cast<size_t>(last - first)));
}

// ---- single units ----

Value charAtMethod(Engine& engine, const Value& self, const Arguments& args) {
  const auto index = args.integer(1);
  const Units s = unitsOf(self);
  if (!index || *index < 0 || *index >= lengthOf(s)) return emptyString(engine);
  return unitsBetween(engine, s, *index, *index + 1);
}

// A negative index gives NaN like one past the end: it names no unit.
Value charCodeAtMethod(Engine&, const Value& self, const Arguments& args) {
  const Units s = unitsOf(self);
  const Value* given = args.at(1);
  const int64_t index = given == nullptr ? 0 : given->is(Tag::Integer) ? given->integer : lengthOf(s);
  if (index < 0 || index >= lengthOf(s)) return Value::nan();
  return Value::fromInteger(s[static_cast<size_t>(index)]);
}

// The C runtime's wide "atoi": blanks, a sign, decimal digits; a value
// beyond 32 bits stops at the nearest bound.
int32_t wideAtoi(Units text) {
  size_t at = 0;
  while (at < text.size() && std::iswspace(static_cast<wint_t>(text[at]))) ++at;
  const bool negative = at < text.size() && text[at] == u'-';
  if (at < text.size() && (text[at] == u'-' || text[at] == u'+')) ++at;
  int64_t value = 0;
  for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at) {
    value = std::min<int64_t>(value * 10 + (text[at] - u'0'), int64_t{1} << 32);
  }
  value = negative ? -value : value;
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// The low 16 bits of a Float's integer part; the infinities give 0.
char16_t unitOfFloat(double number) {
  if (!std::isfinite(number)) return 0;
  double low = std::fmod(std::trunc(number), 65536.0);
  if (low < 0) low += 65536.0;
  return static_cast<char16_t>(low);
}

char16_t unitOf(const Value& code) {
  switch (code.tag) {
    case Tag::Integer:
      return static_cast<char16_t>(code.integer & 0xFFFF);
    case Tag::String:
      return static_cast<char16_t>(static_cast<uint32_t>(wideAtoi(untilNul(unitsOf(code)))) & 0xFFFF);
    case Tag::Float:
      return unitOfFloat(code.number);
    default:
      return 0;
  }
}

Value fromCharCodes(Engine& engine, const Arguments& args) {
  std::u16string units;
  for (int64_t i = 1; i <= args.count(); ++i) units += unitOf(*args.at(i));
  return newString(engine, units);
}

// ---- joining and finding ----

Value concatMethod(Engine& engine, const Value& self, const Arguments& args) {
  std::u16string tail;
  for (int64_t i = 1; i <= args.count(); ++i) {
    const std::u16string piece = textOf(engine, *args.at(i));
    requireStringUnits(engine, tail.size() + piece.size());
    tail += piece;
  }
  requireStringUnits(engine, self.string->length + tail.size());
  return newString(engine, std::u16string(unitsOf(self)) + tail);
}

Value indexOfMethod(Engine& engine, const Value& self, const Arguments& args) {
  const Value* given = args.at(1);
  if (given == nullptr) return Value::fromInteger(-1);
  const std::u16string target = textOf(engine, *given);
  const Units s = unitsOf(self);
  const int64_t from = args.integer(2).value_or(0);
  const bool fits = lengthOf(target) <= lengthOf(s) && from >= 0 && from <= lengthOf(s) - lengthOf(target);
  if (!fits) return Value::fromInteger(-1);
  const size_t at = s.find(target, static_cast<size_t>(from));
  return Value::fromInteger(at == Units::npos ? -1 : static_cast<int64_t>(at));
}

Value lastIndexOfMethod(Engine& engine, const Value& self, const Arguments& args) {
  const Value* given = args.at(1);
  if (given == nullptr) return Value::fromInteger(-1);
  const std::u16string target = textOf(engine, *given);
  const Units s = unitsOf(self);
  if (target.size() > s.size()) return Value::fromInteger(-1);
  const int64_t highest = lengthOf(s) - lengthOf(target);
  const int64_t from = std::min(args.integer(2).value_or(highest), highest);
  if (from < 0) return Value::fromInteger(-1);
  const size_t at = s.rfind(target, static_cast<size_t>(from));
  return Value::fromInteger(at == Units::npos ? -1 : static_cast<int64_t>(at));
}

// ---- the pattern methods ----

RegExp* regExpArgument(const Arguments& args, int64_t i) {
  const Value* given = args.at(i);
  return given != nullptr ? regExpOf(*given) : nullptr;
}

Value matchMethod(Engine& engine, const Value& self, const Arguments& args) {
  RegExp* regExp = regExpArgument(args, 1);
  return regExp != nullptr ? matchRegExp(engine, *regExp, self) : newArray(engine);
}

Value searchMethod(Engine& engine, const Value& self, const Arguments& args) {
  if (RegExp* regExp = regExpArgument(args, 1)) return searchRegExp(engine, *regExp, unitsOf(self));
  const Value* pattern = args.at(1);
  if (pattern == nullptr || !pattern->is(Tag::String)) return Value::fromInteger(-1);
  const size_t at = untilNul(unitsOf(self)).find(untilNul(unitsOf(*pattern)));
  return Value::fromInteger(at == Units::npos ? -1 : static_cast<int64_t>(at));
}

// Every occurrence of `pattern` left to right, or only the first; the
// replacement is taken literally.
Value replaceText(Engine& engine, Units s, Units pattern, Units text, bool all) {
  if (pattern.empty()) return newString(engine, s);
  std::u16string out;
  size_t position = 0;
  for (size_t at = s.find(pattern); at != Units::npos; at = s.find(pattern, position)) {
    requireStringUnits(engine, out.size() + (at - position) + text.size());
    out.append(s.substr(position, at - position)).append(text);
    position = at + pattern.size();
    if (!all) break;
  }
  requireStringUnits(engine, out.size() + (s.size() - position));
  out.append(s.substr(position));
  return newString(engine, out);
}

Value replaceMethod(Engine& engine, const Value& self, const Arguments& args) {
  const Value* pattern = args.at(1);
  const Value* text = args.at(2);
  if (text == nullptr || !text->is(Tag::String)) return emptyString(engine);
  // With a second argument there is a first.
  if (RegExp* regExp = regExpOf(*pattern)) return replaceRegExp(engine, *regExp, unitsOf(self), unitsOf(*text));
  if (!pattern->is(Tag::String)) return emptyString(engine);
  const Value* all = args.at(3);
  return replaceText(engine, untilNul(unitsOf(self)), untilNul(unitsOf(*pattern)), untilNul(unitsOf(*text)),
                     all != nullptr && toBoolean(*all));
}

Value splitIntoUnits(Engine& engine, Units s, int64_t limit) {
  const Value made = newArray(engine);
  for (int64_t i = 0; i < lengthOf(s) && i < limit; ++i) {
    setElement(engine, *made.array, i, unitsBetween(engine, s, i, i + 1));
  }
  return made;
}

Value splitByText(Engine& engine, Units s, Units separator, int64_t limit) {
  const Value made = newArray(engine);
  int64_t count = 0;
  size_t pieceStart = 0;
  for (size_t at = s.find(separator); count < limit && at != Units::npos; at = s.find(separator, pieceStart)) {
    setElement(engine, *made.array, count++, newString(engine, s.substr(pieceStart, at - pieceStart)));
    pieceStart = at + separator.size();
  }
  if (count < limit) setElement(engine, *made.array, count, newString(engine, s.substr(pieceStart)));
  return made;
}

Value splitMethod(Engine& engine, const Value& self, const Arguments& args) {
  const Value* separator = args.at(1);
  const int64_t limit = args.integer(2).value_or(kDefaultSplitLimit);
  if (RegExp* regExp = regExpArgument(args, 1)) return splitRegExp(engine, *regExp, unitsOf(self), limit);
  if (separator == nullptr || !separator->is(Tag::String)) {
    const Value made = newArray(engine);
    setElement(engine, *made.array, 0, self);
    return made;
  }
  if (unitsOf(*separator).empty()) return splitIntoUnits(engine, unitsOf(self), limit);
  return splitByText(engine, unitsOf(self), unitsOf(*separator), limit);
}

// ---- pieces ----

// A negative position counts from the end and stops at 0; none passes the end.
int64_t positionFrom(int64_t position, int64_t length) {
  if (position < 0) position = std::max<int64_t>(position + length, 0);
  return std::min(position, length);
}

Value sliceMethod(Engine& engine, const Value& self, const Arguments& args) {
  const auto start = args.integer(1);
  const Value* end = args.at(2);
  if (!start || (end != nullptr && !end->is(Tag::Integer))) return emptyString(engine);
  const Units s = unitsOf(self);
  const int64_t first = positionFrom(*start, lengthOf(s));
  const int64_t last = positionFrom(end != nullptr ? end->integer : lengthOf(s), lengthOf(s));
  return last < first ? emptyString(engine) : unitsBetween(engine, s, first, last);
}

Value substrMethod(Engine& engine, const Value& self, const Arguments& args) {
  const auto start = args.integer(1);
  if (!start) return emptyString(engine);
  const Units s = unitsOf(self);
  const int64_t first = positionFrom(*start, lengthOf(s));
  const int64_t count = std::clamp<int64_t>(args.integer(2).value_or(lengthOf(s)), 0, lengthOf(s) - first);
  return unitsBetween(engine, s, first, first + count);
}

// The bounds are not swapped: a start beyond the end gives the empty string.
Value substringMethod(Engine& engine, const Value& self, const Arguments& args) {
  const auto start = args.integer(1);
  if (!start) return emptyString(engine);
  const Units s = unitsOf(self);
  const int64_t first = std::max<int64_t>(*start, 0);
  const int64_t last = std::min(args.integer(2).value_or(lengthOf(s)), lengthOf(s));
  return first <= last ? unitsBetween(engine, s, first, last) : emptyString(engine);
}

// ---- case ----

// The "C" locale's mappings: only the ASCII letters change.
template <char16_t From, char16_t To>
Value mapLetters(Engine& engine, const Value& self) {
  std::u16string units(unitsOf(self));
  for (char16_t& unit : units) {
    if (unit >= From && unit < From + 26) unit = static_cast<char16_t>(unit - From + To);
  }
  return newString(engine, units);
}

Value toLowerCaseMethod(Engine& engine, const Value& self, const Arguments&) {
  return mapLetters<u'A', u'a'>(engine, self);
}
Value toUpperCaseMethod(Engine& engine, const Value& self, const Arguments&) {
  return mapLetters<u'a', u'A'>(engine, self);
}

Value itselfMethod(Engine&, const Value& self, const Arguments&) {
  return self;
}

// ---- HTML wrappers ----

struct HtmlTemplate {
  std::string_view name;
  Units text;  // "%s" stands for the argument when there is one, then the string
  bool takesArgument;
};

constexpr std::array kHtmlTemplates = {
    HtmlTemplate{"anchor", u"<A NAME=\"%s\">%s</A>", true},
    HtmlTemplate{"big", u"<BIG>%s</BIG>", false},
    HtmlTemplate{"blink", u"<BLINK>%s</BLINK>", false},
    HtmlTemplate{"bold", u"<B>%s</B>", false},
    HtmlTemplate{"fixed", u"<TT>%s</TT>", false},
    HtmlTemplate{"fontColor", u"<FONT COLOR=\"%s\">%s</FONT>", true},
    HtmlTemplate{"fontSize", u"<FONT SIZE=\"%s\">%s</FONT>", true},
    HtmlTemplate{"italics", u"<I>%s</I>", false},
    HtmlTemplate{"link", u"<A HREF=\"%s\">%s</A>", true},
    HtmlTemplate{"small", u"<SMALL>%s</SMALL>", false},
    HtmlTemplate{"strike", u"<STRIKE>%s</STRIKE>", false},
    HtmlTemplate{"sub", u"<SUB>%s</SUB>", false},
    HtmlTemplate{"sup", u"<SUP>%s</SUP>", false},
};

// The texts are formatted as C strings, so each ends at a U+0000; the
// result grows to whatever length they need.
Value wrapInHtml(Engine& engine, const HtmlTemplate& html, const Value& self, const Arguments& args) {
  std::u16string attribute;
  if (html.takesArgument) {
    const Value* given = args.at(1);
    if (given != nullptr) attribute = textOf(engine, *given);
  }
  const std::array<Units, 2> texts = {untilNul(attribute), untilNul(unitsOf(self))};
  size_t next = html.takesArgument ? 0 : 1;
  std::u16string out;
  for (Units rest = html.text; !rest.empty();) {
    const size_t mark = rest.find(u"%s");
    out.append(rest.substr(0, mark));
    if (mark == Units::npos) break;
    requireStringUnits(engine, out.size() + texts[next].size() + rest.size());
    out.append(texts[next++]);
    rest.remove_prefix(mark + 2);
  }
  return newString(engine, out);
}

// ---- the class ----

using StringMethod = Value (*)(Engine&, const Value& self, const Arguments& args);

// The receiver is read before the result is written: they may share a slot.
template <StringMethod method>
void onString(NativeCall& call) {
  const Value self = call.receiver();
  call.result = method(call.engine, self, call.args);
}

template <size_t html>
Value htmlMethod(Engine& engine, const Value& self, const Arguments& args) {
  return wrapInHtml(engine, kHtmlTemplates[html], self, args);
}

void classFromCharCode(NativeCall& call) {
  call.result = fromCharCodes(call.engine, call.args);
}

void classToString(NativeCall& call) {
  call.result = staticString(call.engine, u"[Object String]");
}

// `length` is read on a string; writes to it are accepted and ignored. The
// class value has no properties of its own.
void getLength(NativeCall& call) {
  call.result = Value::fromInteger(call.receiver().string->length);
}

Value stringFromArguments(Engine& engine, const Arguments& args) {
  const Value* first = args.at(1);
  return first != nullptr ? toString(engine, *first) : emptyString(engine);
}

void callString(NativeCall& call) {
  call.result = stringFromArguments(call.engine, call.args);
}

// `new String(x)` gives a string value, not an object: a fresh copy that
// carries its own member table, so members can be stored on it.
void constructString(NativeCall& call) {
  Engine& engine = call.engine;
  const Value made = newString(engine, unitsOf(stringFromArguments(engine, call.args)));
  made.string->properties = newObjectWithPrototype(engine, call.cls.prototype);
  call.result = made;
}

template <size_t... html>
constexpr std::array<MethodEntry, sizeof...(html)> htmlMethods(std::index_sequence<html...>) {
  return {MethodEntry{kHtmlTemplates[html].name, onString<htmlMethod<html>>}...};
}

constexpr std::array kTextMethods = {
    MethodEntry{"charAt", onString<charAtMethod>},
    MethodEntry{"charCodeAt", onString<charCodeAtMethod>},
    MethodEntry{"concat", onString<concatMethod>},
    MethodEntry{"fromCharCode", classFromCharCode},
    MethodEntry{"indexOf", onString<indexOfMethod>},
    MethodEntry{"lastIndexOf", onString<lastIndexOfMethod>},
    MethodEntry{"match", onString<matchMethod>},
    MethodEntry{"replace", onString<replaceMethod>},
    MethodEntry{"search", onString<searchMethod>},
    MethodEntry{"slice", onString<sliceMethod>},
    MethodEntry{"split", onString<splitMethod>},
    MethodEntry{"substr", onString<substrMethod>},
    MethodEntry{"substring", onString<substringMethod>},
    MethodEntry{"toLowerCase", onString<toLowerCaseMethod>},
    MethodEntry{"toUpperCase", onString<toUpperCaseMethod>},
    MethodEntry{"toString", onString<itselfMethod>},
    MethodEntry{"valueOf", valueOfReceiver},
};
constexpr auto kHtmlMethods = htmlMethods(std::make_index_sequence<kHtmlTemplates.size()>());
constexpr auto kMethods = concatenated(kTextMethods, kHtmlMethods);

constexpr Tag kValueTags[] = {Tag::String};
constexpr MethodEntry kClassMethods[] = {
    {"fromCharCode", classFromCharCode}, {"toString", classToString}, {"valueOf", valueOfReceiver}};
constexpr PropertyEntry kProperties[] = {{"length", getLength}};

constexpr NativeClass kStringClass{
    .name = "String",
    .valueTags = kValueTags,
    .methods = kMethods,
    .classMethods = kClassMethods,
    .properties = kProperties,
    .call = callString,
    .construct = constructString,
};

}  // namespace

void registerStringClass(Engine& engine) {
  registerNativeClass(engine, kStringClass);
}

}  // namespace plumet::script
