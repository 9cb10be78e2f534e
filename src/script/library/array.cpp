// The Array class: the constructor (also behind array literals), `length`
// and the methods of the array value type. Arrays are values of their own
// tag; this class sits in the engine's type-class slot for that tag.
#include <algorithm>
#include <array>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "script/library/library.h"
#include "script/runtime/arrays.h"
#include "script/runtime/conversions.h"
#include "script/runtime/engine.h"
#include "script/runtime/native_class.h"
#include "script/runtime/property_table.h"
#include "script/runtime/strings.h"

namespace plumet::script {
namespace {

// push stops below this length, as 32-bit lengths did.
constexpr int64_t kPushLimit = 0xFFFFFFFF;
// Arrays nested in arrays join recursively; deeper than this is refused.
constexpr size_t kMaxJoinDepth = 256;

struct ArrayClassData {
  // Arrays whose join is running: meeting one again is a cycle.
  std::vector<const ArrayRecord*> joining;
};

Value elementAt(const ArrayRecord& array, int64_t index) {
  const Value* element = findElement(array, index);
  return element != nullptr ? *element : Value::undefined();
}

// Values copied out of an array must stay reachable while script code runs
// (a comparator, an element's own toString) and may change the array: they
// go into a fresh array on the operand stack, which the caller pops.
ArrayRecord& keepOnStack(Engine& engine, std::span<const ArrayElement> elements) {
  const Value kept = newArray(engine);
  for (size_t i = 0; i < elements.size(); ++i)
    setElement(engine, *kept.array, static_cast<int64_t>(i), elements[i].value);
  engine.push(kept);
  return *kept.array;
}

bool isCallable(const Value& value) {
  return value.is(Tag::Function) || (value.is(Tag::HostObject) && value.host->cls->call != nullptr);
}

// A negative start counts from the end and stops at 0.
int64_t startFrom(const Arguments& args, int64_t length) {
  int64_t start = args.integer(1).value_or(0);
  if (start < 0) start = std::max<int64_t>(start + length, 0);
  return start;
}

// --- join and toString ---

class JoinGuard {
 public:
  JoinGuard(ArrayClassData& data, const ArrayRecord& array) : joining_(data.joining) { joining_.push_back(&array); }
  ~JoinGuard() { joining_.pop_back(); }
  JoinGuard(const JoinGuard&) = delete;
  JoinGuard& operator=(const JoinGuard&) = delete;

 private:
  std::vector<const ArrayRecord*>& joining_;
};

void appendChecked(Engine& engine, std::u16string& text, std::u16string_view units) {
  requireStringUnits(engine, text.size() + units.size());
  text.append(units);
}

void appendSeparators(Engine& engine, std::u16string& text, std::u16string_view separator, int64_t count) {
  if (separator.empty()) return;
  for (int64_t i = 0; i < count; ++i) appendChecked(engine, text, separator);
}

// Holes give nothing between their separators, so only the elements are
// visited: a long sparse array joins in time of its element count. An array
// met again inside its own join (a cycle) gives the empty string.
Value joinElements(Engine& engine, ArrayClassData& data, const ArrayRecord& array, std::u16string_view separator) {
  const int64_t length = array.length;
  if (length <= 0 || std::ranges::find(data.joining, &array) != data.joining.end()) return newString(engine, u"");
  if (data.joining.size() >= kMaxJoinDepth) engine.raiseRuntimeError("stack overflow");
  const auto separators = static_cast<uint64_t>(length - 1);
  requireStringUnits(engine, std::min(separators, kMaxStringUnits + 1) * separator.size());
  const std::vector<ArrayElement> elements = elementsInRange(array, 0, length);
  keepOnStack(engine, elements);
  const JoinGuard guard(data, array);
  std::u16string text;
  int64_t separatorsWritten = 0;
  for (const ArrayElement& element : elements) {
    appendSeparators(engine, text, separator, element.index - separatorsWritten);
    separatorsWritten = element.index;
    appendChecked(engine, text, unitsOf(toString(engine, element.value)));
  }
  appendSeparators(engine, text, separator, length - 1 - separatorsWritten);
  engine.pop(1);
  return newString(engine, text);
}

Value joinMethod(Engine& engine, ArrayClassData& data, const Value& self, const Arguments& args) {
  const Value* given = args.at(1);
  const std::u16string separator = given != nullptr ? std::u16string(unitsOf(toString(engine, *given))) : u",";
  return joinElements(engine, data, *self.array, separator);
}

Value toStringMethod(Engine& engine, ArrayClassData& data, const Value& self, const Arguments&) {
  return joinElements(engine, data, *self.array, u",");
}

// --- methods that add or remove at the ends ---

Value popMethod(Engine&, ArrayClassData&, const Value& self, const Arguments&) {
  ArrayRecord& array = *self.array;
  if (array.length <= 0) return Value::undefined();
  const int64_t last = array.length - 1;
  const Value popped = elementAt(array, last);
  removeElement(array, last);
  array.length = last;
  return popped;
}

Value pushMethod(Engine& engine, ArrayClassData&, const Value& self, const Arguments& args) {
  ArrayRecord& array = *self.array;
  for (int64_t i = 1; i <= args.count() && array.length < kPushLimit; ++i) {
    setElement(engine, array, array.length, *args.at(i));
  }
  return Value::fromInteger(array.length);
}

Value shiftMethod(Engine& engine, ArrayClassData&, const Value& self, const Arguments&) {
  ArrayRecord& array = *self.array;
  if (array.length <= 0) return Value::undefined();
  const Value shifted = elementAt(array, 0);
  removeElement(array, 0);
  moveElements(engine, array, INT64_MIN, -1);
  array.length -= 1;
  return shifted;
}

// The last argument lands at index 0 and the first at n-1. A length that
// would leave the 64-bit range leaves the array as it is.
Value unshiftMethod(Engine& engine, ArrayClassData&, const Value& self, const Arguments& args) {
  ArrayRecord& array = *self.array;
  const int64_t count = std::max<int64_t>(args.count(), 0);
  if (count == 0 || array.length > kMaxArrayLength - count) return Value::fromInteger(array.length);
  moveElements(engine, array, INT64_MIN, count);
  array.length += count;
  for (int64_t i = 0; i < count; ++i) setElement(engine, array, i, *args.at(count - i));
  return Value::fromInteger(array.length);
}

// --- methods that rearrange or copy ---

Value reverseMethod(Engine& engine, ArrayClassData&, const Value& self, const Arguments&) {
  ArrayRecord& array = *self.array;
  const int64_t length = array.length;
  const std::vector<ArrayElement> elements = elementsInRange(array, 0, length);
  for (const ArrayElement& element : elements) removeElement(array, element.index);
  for (auto it = elements.rbegin(); it != elements.rend(); ++it)
    setElement(engine, array, length - 1 - it->index, it->value);
  return Value::undefined();
}

// The bounds are ordered, so slice(3, 1) copies 1 and 2; the end is not
// clipped to the length.
Value sliceMethod(Engine& engine, ArrayClassData&, const Value& self, const Arguments& args) {
  const ArrayRecord& array = *self.array;
  const int64_t length = array.length;
  const int64_t start = startFrom(args, length);
  int64_t end = args.integer(2).value_or(length);
  if (end < 0) end = end + length < 0 ? start : end + length;
  const int64_t first = std::min(start, end);
  const int64_t last = std::max(start, end);
  const Value made = newArray(engine);
  made.array->length = last - first;
  for (const ArrayElement& element : elementsInRange(array, first, last)) {
    setElement(engine, *made.array, element.index - first, element.value);
  }
  return made;
}

Value concatMethod(Engine& engine, ArrayClassData&, const Value& self, const Arguments& args) {
  const ArrayRecord& array = *self.array;
  const Value made = newArray(engine);
  ArrayRecord& joined = *made.array;
  copyElements(engine, joined, array, 0);
  int64_t offset = array.length;
  for (int64_t i = 1; i <= args.count(); ++i) {
    const Value& item = *args.at(i);
    const int64_t width = item.is(Tag::Array) ? item.array->length : 1;
    if (offset > kMaxArrayLength - width) break;
    if (item.is(Tag::Array)) {
      copyElements(engine, joined, *item.array, offset);
    } else {
      setElement(engine, joined, offset, item);
    }
    offset += width;
  }
  joined.length = std::max(joined.length, offset);
  return made;
}

Value spliceMethod(Engine& engine, ArrayClassData&, const Value& self, const Arguments& args) {
  ArrayRecord& array = *self.array;
  const int64_t length = array.length;
  const int64_t start = startFrom(args, length);
  int64_t count = 0;
  int64_t newLength = start;
  if (start < length) {
    count = std::clamp<int64_t>(args.integer(2).value_or(length - start), 0, length - start);
    newLength = length - count;
  }
  const Value removed = newArray(engine);
  removed.array->length = count;
  for (const ArrayElement& element : elementsInRange(array, start, start + count)) {
    setElement(engine, *removed.array, element.index - start, element.value);
    removeElement(array, element.index);
  }
  const int64_t items = std::max<int64_t>(args.count() - 2, 0);
  array.length = newLength > kMaxArrayLength - items ? kMaxArrayLength : newLength + items;
  if (items != count) moveElements(engine, array, start + count, items - count);
  for (int64_t k = 0; k < items && start <= kMaxArrayLength - k; ++k)
    setElement(engine, array, start + k, *args.at(3 + k));
  return removed;
}

// --- sort ---

int signOf(const Value& result) {
  if (result.is(Tag::Integer)) return (result.integer > 0) - (result.integer < 0);
  if (result.is(Tag::Float)) return (result.number > 0) - (result.number < 0);
  return 0;  // any other result keeps the pair as it is
}

// A failing comparator ends the sort with the array untouched; its failure
// goes on to the script as the text the call left.
int callComparator(Engine& engine, const Value& comparator, const Value& left, const Value& right) {
  const Value argv[3] = {Value::fromInteger(2), left, right};
  if (!callFunctionValue(engine, Value::null(), comparator, argv)) {
    engine.throwValue(stringFromAnsi(engine, engine.messageBuffer()));
  }
  return signOf(engine.resultRegister());
}

// Undefined sorts after everything; the rest compare by their text, whose
// conversion is done once per element (it may run script code).
int compareKeys(const Value& left, const Value& right) {
  const bool leftUndefined = left.is(Tag::Undefined);
  const bool rightUndefined = right.is(Tag::Undefined);
  if (leftUndefined || rightUndefined) return leftUndefined - rightUndefined;
  const int order = unitsOf(left).compare(unitsOf(right));
  return (order > 0) - (order < 0);
}

// Top-down and stable: the right-hand item is taken only when the left one
// compares greater.
template <typename Compare>
void mergeSort(std::vector<size_t>& items, std::vector<size_t>& scratch, size_t lo, size_t hi, Compare& compare) {
  if (lo >= hi) return;
  const size_t mid = lo + (hi - lo) / 2;
  mergeSort(items, scratch, lo, mid, compare);
  mergeSort(items, scratch, mid + 1, hi, compare);
  std::copy(items.begin() + static_cast<ptrdiff_t>(lo), items.begin() + static_cast<ptrdiff_t>(hi) + 1,
            scratch.begin() + static_cast<ptrdiff_t>(lo));
  size_t left = lo;
  size_t right = mid + 1;
  for (size_t at = lo; at <= hi; ++at) {
    const bool takeRight = left > mid || (right <= hi && compare(scratch[left], scratch[right]) > 0);
    items[at] = takeRight ? scratch[right++] : scratch[left++];
  }
}

// Holes are dropped and the values get the indexes 0, 1, ... in sorted
// order; the length stays, so former holes end up at the top.
Value sortMethod(Engine& engine, ArrayClassData&, const Value& self, const Arguments& args) {
  const Value* given = args.at(1);
  const std::optional<Value> comparator = given != nullptr && isCallable(*given) ? std::optional(*given) : std::nullopt;
  const std::vector<ArrayElement> list = elementsInWalkOrder(*self.array);
  if (list.empty()) return Value::undefined();
  engine.push(self);
  ArrayRecord& kept = keepOnStack(engine, list);
  std::vector<size_t> order(list.size());
  std::iota(order.begin(), order.end(), 0);
  std::vector<size_t> scratch(list.size());
  if (comparator) {
    auto compare = [&](size_t a, size_t b) {
      return callComparator(engine, *comparator, list[a].value, list[b].value);
    };
    mergeSort(order, scratch, 0, list.size() - 1, compare);
  } else {
    std::vector<Value> keys(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
      if (list[i].value.is(Tag::Undefined)) continue;
      keys[i] = toString(engine, list[i].value);
      setElement(engine, kept, static_cast<int64_t>(list.size() + i), keys[i]);
    }
    auto compare = [&](size_t a, size_t b) { return compareKeys(keys[a], keys[b]); };
    mergeSort(order, scratch, 0, list.size() - 1, compare);
  }
  std::vector<Value> sorted;
  sorted.reserve(order.size());
  for (const size_t i : order) sorted.push_back(list[i].value);
  replaceElements(engine, *self.array, sorted);
  engine.pop(2);
  return Value::undefined();
}

// --- the class ---

using ArrayMethod = Value (*)(Engine&, ArrayClassData&, const Value& self, const Arguments& args);

// The receiver is read before the result is written: they may share a slot.
template <ArrayMethod method>
void onArray(NativeCall& call) {
  const Value self = call.receiver();
  call.result = method(call.engine, call.classData<ArrayClassData>(), self, call.args);
}

// A negative count comes from an array literal: its values are elements. The
// count is bounded by the stack so that a forged unit cannot read past it.
void constructArray(NativeCall& call) {
  Engine& engine = call.engine;
  const int64_t count = call.args.count();
  const Value* argv = call.args.base();
  const Value made = newArray(engine);
  if (count == 1 && argv[1].is(Tag::Integer)) {
    made.array->length = std::max<int64_t>(argv[1].integer, 0);
    call.result = made;
    return;
  }
  int64_t elements = count < 0 ? -std::max(count, -kMaxArrayLength) : count;
  elements = std::min<int64_t>(elements, engine.slotsAbove(argv));
  for (int64_t i = 0; i < elements; ++i) setElement(engine, *made.array, i, argv[i + 1]);
  made.array->length = std::max<int64_t>(elements, 0);
  call.result = made;
}

void classToString(NativeCall& call) {
  call.result = staticString(call.engine, u"[object Array]");
}

void getLength(NativeCall& call) {
  call.result = Value::fromInteger(call.receiver().array->length);
}

// A float length counts by its integer part; negative lengths and other
// values are ignored.
void setLength(NativeCall& call) {
  const Value& value = *call.args.at(1);
  std::optional<int64_t> length;
  if (value.is(Tag::Integer) && value.integer >= 0) length = value.integer;
  if (value.is(Tag::Float) && value.number >= 0 && value.number < 9.2233720368547758e18) {
    length = static_cast<int64_t>(value.number);
  }
  if (length) setArrayLength(*call.receiver().array, *length);
}

// On the class value itself `length` is 1 and cannot be written.
void classLength(NativeCall& call) {
  call.result = Value::fromInteger(1);
}

constexpr Tag kValueTags[] = {Tag::Array};
constexpr MethodEntry kMethods[] = {
    {"concat", onArray<concatMethod>},   {"join", onArray<joinMethod>},         {"pop", onArray<popMethod>},
    {"push", onArray<pushMethod>},       {"reverse", onArray<reverseMethod>},   {"shift", onArray<shiftMethod>},
    {"slice", onArray<sliceMethod>},     {"splice", onArray<spliceMethod>},     {"sort", onArray<sortMethod>},
    {"unshift", onArray<unshiftMethod>}, {"toString", onArray<toStringMethod>},
};
constexpr MethodEntry kClassMethods[] = {{"toString", classToString}};
constexpr PropertyEntry kProperties[] = {{"length", getLength, setLength}};
constexpr PropertyEntry kClassProperties[] = {{"length", classLength}};

constexpr NativeClass kArrayClass{
    .name = "Array",
    .valueTags = kValueTags,
    .methods = kMethods,
    .classMethods = kClassMethods,
    .properties = kProperties,
    .classProperties = kClassProperties,
    .call = constructArray,
    .construct = constructArray,
};

}  // namespace

void registerArrayClass(Engine& engine) {
  registerNativeClass(engine, kArrayClass, owned(std::make_unique<ArrayClassData>()));
}

}  // namespace plumet::script
