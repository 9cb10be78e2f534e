// The Date class: host instances holding one time value, a local-time offset
// fixed when the class is registered, the two text forms and a tolerant
// reader of date texts.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "script/library/date_calendar.h"
#include "script/library/library.h"
#include "script/runtime/conversions.h"
#include "script/runtime/engine.h"
#include "script/runtime/native_class.h"
#include "script/runtime/property_table.h"
#include "script/runtime/strings.h"

namespace plumet::script {
namespace {

using calendar::Field;
using calendar::fieldOf;
using calendar::Fields;

// ---- the clock and the zone ----

double currentTime() {
  using namespace std::chrono;
  return static_cast<double>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

// B: milliseconds to add to a local time to get UTC (positive west of UTC),
// taken from the zone as it stands now, daylight saving included, and kept
// for every date. No zone information at all gives 0.
double currentLocalOffset() {
  tzset();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) return 0;
  // No zone lies a day or more from UTC; the clamp keeps B small whatever
  // the zone data says.
  constexpr long kMinutesPerDay = 24 * 60;
  const long minutesWest = std::clamp(-(local.tm_gmtoff / 60), -kMinutesPerDay, kMinutesPerDay);
  return static_cast<double>(minutesWest) * calendar::kMsPerMinute;
}

// ---- time values ----

struct DateData {
  double time;  // always a valid time value
};

double clippedOrZero(double t) {
  return calendar::isValidTime(t) ? t : 0;
}

// Only valid time values reach this, so the conversion cannot overflow.
Value integerTime(double t) {
  return Value::fromInteger(static_cast<int64_t>(std::trunc(t)));
}

void storeIfValid(DateData& date, double t) {
  if (calendar::isValidTime(t)) date.time = t;
}

// ---- the text forms ----

constexpr std::array<const char*, 7> kWeekDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 12> kMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The printed fields of a valid time value (or one a zone offset away from
// valid): every field is small enough for an int.
struct PrintedDate {
  const char* weekDay;
  const char* month;
  int date;
  int hours;
  int minutes;
  int seconds;
  int year;         // 1 - year for the years up to 0
  const char* era;  // " B.C." for those years
};

PrintedDate printedDate(double t) {
  const Fields fields = calendar::fieldsOf(t);
  const auto whole = [&fields](Field field) { return static_cast<int>(fieldOf(fields, field)); };
  const int year = whole(Field::Year);
  return {kWeekDayNames[static_cast<size_t>(calendar::weekDayOf(t))],
          kMonthNames[static_cast<size_t>(fieldOf(fields, Field::Month))],
          whole(Field::Date),
          whole(Field::Hours),
          whole(Field::Minutes),
          whole(Field::Seconds),
          year > 0 ? year : 1 - year,
          year > 0 ? "" : " B.C."};
}

// Only "%s" and "%d" conversions without the grouping flag: the text is the
// same in every locale.
template <typename... Args>
std::string printed(const char* format, Args... args) {
  std::array<char, 96> buffer;
  const int length = std::snprintf(buffer.data(), buffer.size(), format, args...);
  return std::string(buffer.data(), static_cast<size_t>(std::clamp(length, 0, static_cast<int>(buffer.size()) - 1)));
}

// The zone as hours and minutes east of UTC run together: UTC+5:30 is +530.
int zoneNumber(double localOffset) {
  const auto minutes = static_cast<int>(std::floor(localOffset / calendar::kMsPerMinute));
  return -(minutes % 60) - minutes / 60 * 100;
}

std::string localText(double t, double localOffset) {
  const PrintedDate d = printedDate(t - localOffset);
  return printed("%s %s %02d %02d:%02d:%02d GMT%+04d %04d%s", d.weekDay, d.month, d.date, d.hours, d.minutes, d.seconds,
                 zoneNumber(localOffset), d.year, d.era);
}

std::string utcText(double t) {
  const PrintedDate d = printedDate(t);
  return printed("%s, %02d %s %04d %02d:%02d:%02d GMT%s", d.weekDay, d.date, d.month, d.year, d.hours, d.minutes,
                 d.seconds, d.era);
}

// ---- the text reader ----

enum class WordKind { Morning, Afternoon, WeekDay, Month, Zone };

struct DateWord {
  std::string_view text;
  WordKind kind;
  int64_t value;  // the month 0-11, or the zone's minutes west of UTC
};

// Searched from the last entry to the first for the first word that starts
// with what was read, so "ma" is May and "ju" July.
constexpr std::array kDateWords = {
    DateWord{"am", WordKind::Morning, 0},        DateWord{"pm", WordKind::Afternoon, 0},
    DateWord{"monday", WordKind::WeekDay, 0},    DateWord{"tuesday", WordKind::WeekDay, 0},
    DateWord{"wednesday", WordKind::WeekDay, 0}, DateWord{"thursday", WordKind::WeekDay, 0},
    DateWord{"friday", WordKind::WeekDay, 0},    DateWord{"saturday", WordKind::WeekDay, 0},
    DateWord{"sunday", WordKind::WeekDay, 0},    DateWord{"january", WordKind::Month, 0},
    DateWord{"february", WordKind::Month, 1},    DateWord{"march", WordKind::Month, 2},
    DateWord{"april", WordKind::Month, 3},       DateWord{"may", WordKind::Month, 4},
    DateWord{"june", WordKind::Month, 5},        DateWord{"july", WordKind::Month, 6},
    DateWord{"august", WordKind::Month, 7},      DateWord{"september", WordKind::Month, 8},
    DateWord{"october", WordKind::Month, 9},     DateWord{"november", WordKind::Month, 10},
    DateWord{"december", WordKind::Month, 11},   DateWord{"gmt", WordKind::Zone, 0},
    DateWord{"ut", WordKind::Zone, 0},           DateWord{"utc", WordKind::Zone, 0},
    DateWord{"est", WordKind::Zone, 300},        DateWord{"edt", WordKind::Zone, 240},
    DateWord{"cst", WordKind::Zone, 360},        DateWord{"cdt", WordKind::Zone, 300},
    DateWord{"mst", WordKind::Zone, 420},        DateWord{"mdt", WordKind::Zone, 360},
    DateWord{"pst", WordKind::Zone, 480},        DateWord{"pdt", WordKind::Zone, 420},
};

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
bool isLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
// Control bytes and the space. The end of the text counts as one too.
bool isBlank(char c) {
  return static_cast<unsigned char>(c) <= 0x20;
}
char lowerCase(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool startsWord(std::string_view read, std::string_view word) {
  if (read.size() > word.size()) return false;
  return std::equal(read.begin(), read.end(), word.begin(), [](char a, char b) { return lowerCase(a) == b; });
}

const DateWord* findDateWord(std::string_view read) {
  const auto found = std::find_if(kDateWords.rbegin(), kDateWords.rend(),
                                  [read](const DateWord& word) { return startsWord(read, word.text); });
  return found == kDateWords.rend() ? nullptr : &*found;
}

// Reads fields from numbers and words in any order, each number's role
// decided by the separator before it and the character after it. The first
// error ends the reading.
class DateTextReader {
 public:
  explicit DateTextReader(std::string_view text) : text_(text) {}

  // The time value, with B as the zone when the text names none; empty when
  // the text is not a date.
  std::optional<double> read(double localOffset) {
    while (at_ < text_.size()) {
      if (!readItem()) return std::nullopt;
    }
    if (!year_ || !month_ || !day_) return std::nullopt;
    const Fields fields = {static_cast<double>(*year_),
                           static_cast<double>(*month_),
                           static_cast<double>(*day_),
                           static_cast<double>(hour_.value_or(0)),
                           static_cast<double>(minute_.value_or(0)),
                           static_cast<double>(second_.value_or(0)),
                           0};
    const double zone = zoneOffset_ ? static_cast<double>(*zoneOffset_) * calendar::kMsPerMinute : localOffset;
    return calendar::timeFromFields(fields) + zone;
  }

 private:
  // Longer runs of digits saturate here: a number this large is out of range
  // in every role, and nothing computed from it can overflow.
  static constexpr int64_t kLargestNumber = 1'000'000'000'000'000;

  char peek(size_t offset) const { return at_ + offset < text_.size() ? text_[at_ + offset] : '\0'; }

  bool readItem() {
    const char c = text_[at_];
    if (isBlank(c) || c == ',' || static_cast<unsigned char>(c) >= 0x80) {
      ++at_;
    } else if (c == '(') {
      skipComment();
    } else if (c == '-') {
      if (isDigit(peek(1))) separator_ = c;
      ++at_;
    } else if (c == '+' || c == '/' || c == ':') {
      separator_ = c;
      ++at_;
    } else if (isDigit(c)) {
      return readNumber();
    } else if (isLetter(c)) {
      return readWord();
    } else {
      return false;  // no rule takes any other character
    }
    return true;
  }

  void skipComment() {
    size_t depth = 0;
    do {
      const char c = text_[at_++];
      if (c == '(') ++depth;
      if (c == ')') --depth;
    } while (depth > 0 && at_ < text_.size());
  }

  bool readNumber() {
    int64_t n = 0;
    for (; at_ < text_.size() && isDigit(text_[at_]); ++at_) n = std::min(n * 10 + (text_[at_] - '0'), kLargestNumber);
    const bool accepted = takeNumber(n, peek(0));
    separator_ = 0;
    return accepted;
  }

  bool takeNumber(int64_t n, char next) {
    if (separator_ == '+' || separator_ == '-') return takeZone(n);
    if (n >= 70 || (separator_ == '/' && month_ && day_ && !year_)) return takeYear(n, next);
    if (next == ':') return takeFirstUnset({&hour_, &minute_}, n);
    if (next == '/') return month_ ? takeFirstUnset({&day_}, n) : takeFirstUnset({&month_}, n - 1);
    if (!isBlank(next) && next != ',' && next != '-') return false;
    if (zoneSigned_ && n < 60) return takeZoneMinutes(n);
    if (hour_ && !minute_) return takeFirstUnset({&minute_}, n);
    if (minute_ && !second_) return takeFirstUnset({&second_}, n);
    return takeFirstUnset({&day_}, n);
  }

  static bool takeFirstUnset(std::initializer_list<std::optional<int64_t>*> fields, int64_t n) {
    for (std::optional<int64_t>* field : fields) {
      if (!*field) {
        *field = n;
        return true;
      }
    }
    return false;
  }

  // Up to 23 the number counts hours ("+8"), above it hours and minutes
  // run together ("-0800", "+530").
  bool takeZone(int64_t n) {
    if (zoneOffset_ && *zoneOffset_ != 0) return false;
    const int64_t minutes = n <= 23 ? n * 60 : n % 100 + n / 100 * 60;
    const bool east = separator_ == '+';
    zoneOffset_ = east ? -minutes : minutes;
    zoneSigned_ = true;
    zoneEast_ = east;
    return true;
  }

  // The minutes after a signed hour ("+05:30") move the offset away from
  // UTC; an hour of 0 ("+00:30") has no sign of its own, so the sign read
  // with it decides.
  bool takeZoneMinutes(int64_t n) {
    const bool east = *zoneOffset_ < 0 || (*zoneOffset_ == 0 && zoneEast_);
    *zoneOffset_ += east ? -n : n;
    return true;
  }

  bool takeYear(int64_t n, char next) {
    if (year_ || !(isBlank(next) || next == ',' || next == '/')) return false;
    year_ = n < 100 ? n + 1900 : n;
    return true;
  }

  bool readWord() {
    const size_t start = at_;
    while (at_ < text_.size() && isLetter(text_[at_])) ++at_;
    const std::string_view read = text_.substr(start, at_ - start);
    if (read.size() == 1) return false;
    const DateWord* word = findDateWord(read);
    return word != nullptr && takeWord(*word);
  }

  bool takeWord(const DateWord& word) {
    switch (word.kind) {
      case WordKind::Morning:
      case WordKind::Afternoon:
        if (!hour_ || *hour_ > 12) return false;
        if (word.kind == WordKind::Morning && *hour_ == 12) hour_ = 0;
        if (word.kind == WordKind::Afternoon && *hour_ != 12) *hour_ += 12;
        return true;
      case WordKind::WeekDay:
        return true;
      case WordKind::Month:
        return takeFirstUnset({&month_}, word.value);
      case WordKind::Zone:
        zoneOffset_ = word.value;
        return true;
    }
    return false;
  }

  std::string_view text_;
  size_t at_ = 0;
  char separator_ = 0;  // '+', '-', '/', ':' or none
  std::optional<int64_t> year_, month_, day_, hour_, minute_, second_;
  std::optional<int64_t> zoneOffset_;  // minutes west of UTC
  bool zoneSigned_ = false;            // an offset was read after "+" or "-"
  bool zoneEast_ = false;              // ... and that sign was "+"
};

// ---- the class data and argument rules ----

enum class Zone { Local, Utc };

struct FieldGetter {
  std::string_view name;
  Zone zone;
  double (*read)(double t);
};

template <Field field>
double readField(double t) {
  return fieldOf(calendar::fieldsOf(t), field);
}

// B is whole minutes, so the milliseconds are the same in either zone.
constexpr std::array kFieldGetters = {
    FieldGetter{"getFullYear", Zone::Local, readField<Field::Year>},
    FieldGetter{"getMonth", Zone::Local, readField<Field::Month>},
    FieldGetter{"getDate", Zone::Local, readField<Field::Date>},
    FieldGetter{"getDay", Zone::Local, calendar::weekDayOf},
    FieldGetter{"getHours", Zone::Local, readField<Field::Hours>},
    FieldGetter{"getMinutes", Zone::Local, readField<Field::Minutes>},
    FieldGetter{"getSeconds", Zone::Local, readField<Field::Seconds>},
    FieldGetter{"getMilliseconds", Zone::Utc, readField<Field::Milliseconds>},
    FieldGetter{"getUTCFullYear", Zone::Utc, readField<Field::Year>},
    FieldGetter{"getUTCMonth", Zone::Utc, readField<Field::Month>},
    FieldGetter{"getUTCDate", Zone::Utc, readField<Field::Date>},
    FieldGetter{"getUTCDay", Zone::Utc, calendar::weekDayOf},
    FieldGetter{"getUTCHours", Zone::Utc, readField<Field::Hours>},
    FieldGetter{"getUTCMinutes", Zone::Utc, readField<Field::Minutes>},
    FieldGetter{"getUTCSeconds", Zone::Utc, readField<Field::Seconds>},
    FieldGetter{"getUTCMilliseconds", Zone::Utc, readField<Field::Milliseconds>},
};

// A setter replaces `count` fields from `first` on, one per argument.
struct FieldSetter {
  std::string_view name;
  Zone zone;
  Field first;
  size_t count;
};

constexpr size_t kMostSetterArguments = 4;

constexpr std::array kFieldSetters = {
    FieldSetter{"setMilliseconds", Zone::Local, Field::Milliseconds, 1},
    FieldSetter{"setSeconds", Zone::Local, Field::Seconds, 2},
    FieldSetter{"setMinutes", Zone::Local, Field::Minutes, 3},
    FieldSetter{"setHours", Zone::Local, Field::Hours, 4},
    FieldSetter{"setDate", Zone::Local, Field::Date, 1},
    FieldSetter{"setMonth", Zone::Local, Field::Month, 2},
    FieldSetter{"setFullYear", Zone::Local, Field::Year, 3},
    FieldSetter{"setUTCMilliseconds", Zone::Utc, Field::Milliseconds, 1},
    FieldSetter{"setUTCSeconds", Zone::Utc, Field::Seconds, 2},
    FieldSetter{"setUTCMinutes", Zone::Utc, Field::Minutes, 3},
    FieldSetter{"setUTCHours", Zone::Utc, Field::Hours, 4},
    FieldSetter{"setUTCDate", Zone::Utc, Field::Date, 1},
    FieldSetter{"setUTCMonth", Zone::Utc, Field::Month, 2},
    FieldSetter{"setUTCFullYear", Zone::Utc, Field::Year, 3},
};

static_assert(std::ranges::all_of(kFieldSetters, [](const FieldSetter& setter) {
  return setter.count >= 1 && setter.count <= kMostSetterArguments &&
         static_cast<size_t>(setter.first) + setter.count <= calendar::kFieldCount;
}));

struct DateClassData {
  double localOffset;  // B
};

double offsetOf(const DateClassData& dates, Zone zone) {
  return zone == Zone::Local ? dates.localOffset : 0;
}

// A constructor component: an Integer as it is, a Float floored; empty for
// anything else.
std::optional<double> componentArgument(const Value* value) {
  if (value == nullptr) return std::nullopt;
  if (value->is(Tag::Integer)) return static_cast<double>(value->integer);
  if (value->is(Tag::Float)) return std::floor(value->number);
  return std::nullopt;
}

// A setter argument: as a component, but an Integer gives its low 32 bits.
std::optional<double> setterArgument(const Value* value) {
  if (value != nullptr && value->is(Tag::Integer)) return static_cast<int32_t>(static_cast<uint32_t>(value->integer));
  return componentArgument(value);
}

// Year, month, date, hours, minutes, seconds and milliseconds read as UTC,
// each absent or non-numeric one taking its default; 0 when invalid.
double timeFromComponents(const Arguments& args) {
  Fields fields = {1970, 0, 1, 0, 0, 0, 0};
  for (size_t i = 0; i < fields.size(); ++i) {
    if (const auto component = componentArgument(args.at(static_cast<int64_t>(i) + 1))) fields[i] = *component;
  }
  return clippedOrZero(calendar::timeFromFields(fields));
}

// A text that is not a date gives the current time, as does any value that
// is neither a number nor a text.
double timeFromValue(const DateClassData& dates, const Value& value) {
  if (value.is(Tag::Integer) || value.is(Tag::Float)) return asDouble(value);
  if (!value.is(Tag::String)) return currentTime();
  return DateTextReader(ansiFromString(*value.string)).read(dates.localOffset).value_or(currentTime());
}

// Replaces the fields of the date seen in the zone from `first` on (an empty
// value keeps its field) and stores the result when it is valid.
void replaceFields(DateData& date, double offset, Field first, std::span<const std::optional<double>> values) {
  Fields fields = calendar::fieldsOf(date.time - offset);
  for (size_t i = 0; i < values.size(); ++i) {
    if (values[i]) fields[static_cast<size_t>(first) + i] = *values[i];
  }
  storeIfValid(date, calendar::timeFromFields(fields) + offset);
}

// ---- the methods ----

Value getField(const DateClassData& dates, const DateData& date, const FieldGetter& getter) {
  return Value::fromInteger(static_cast<int64_t>(getter.read(date.time - offsetOf(dates, getter.zone))));
}

// Only a numeric first argument changes anything.
Value setFields(const DateClassData& dates, DateData& date, const FieldSetter& setter, const Arguments& args) {
  std::array<std::optional<double>, kMostSetterArguments> values;
  for (size_t i = 0; i < values.size() && i < setter.count; ++i) {
    values[i] = setterArgument(args.at(static_cast<int64_t>(i) + 1));
  }
  const size_t count = std::min(setter.count, values.size());
  if (values[0]) replaceFields(date, offsetOf(dates, setter.zone), setter.first, std::span(values).first(count));
  return integerTime(date.time);
}

Value getTimeMethod(Engine&, const DateClassData&, DateData& date, const Arguments&) {
  return integerTime(date.time);
}

Value getYearMethod(Engine&, const DateClassData& dates, DateData& date, const Arguments&) {
  const auto year = static_cast<int64_t>(calendar::yearFromTime(date.time - dates.localOffset));
  return Value::fromInteger(year >= 1900 && year <= 1999 ? year - 1900 : year);
}

Value getTimezoneOffsetMethod(Engine&, const DateClassData& dates, DateData&, const Arguments&) {
  return Value::fromInteger(static_cast<int64_t>(dates.localOffset / calendar::kMsPerMinute));
}

Value setTimeMethod(Engine&, const DateClassData&, DateData& date, const Arguments& args) {
  const Value* time = args.at(1);
  if (time != nullptr && (time->is(Tag::Integer) || time->is(Tag::Float))) storeIfValid(date, asDouble(*time));
  return integerTime(date.time);
}

// Years 0-99 are the 1900s here, unlike everywhere else.
Value setYearMethod(Engine&, const DateClassData& dates, DateData& date, const Arguments& args) {
  std::optional<double> year = setterArgument(args.at(1));
  if (year) {
    if (*year >= 0 && *year <= 99) *year += 1900;
    replaceFields(date, dates.localOffset, Field::Year, std::span(&year, 1));
  }
  return integerTime(date.time);
}

Value toStringMethod(Engine& engine, const DateClassData& dates, DateData& date, const Arguments&) {
  return stringFromAnsi(engine, localText(date.time, dates.localOffset));
}

Value toGMTStringMethod(Engine& engine, const DateClassData&, DateData& date, const Arguments&) {
  return stringFromAnsi(engine, utcText(date.time));
}

Value parseMethod(Engine&, const DateClassData& dates, const Arguments& args) {
  const Value* text = args.at(1);
  return integerTime(text == nullptr ? 0 : clippedOrZero(timeFromValue(dates, *text)));
}

Value utcMethod(Engine&, const DateClassData&, const Arguments& args) {
  return integerTime(timeFromComponents(args));
}

// ---- the class ----

using InstanceMethod = Value (*)(Engine&, const DateClassData&, DateData&, const Arguments& args);
using ClassMethod = Value (*)(Engine&, const DateClassData&, const Arguments& args);

template <InstanceMethod method>
void onDate(NativeCall& call) {
  call.result = method(call.engine, call.classData<DateClassData>(), call.instance<DateData>(), call.args);
}

template <ClassMethod method>
void onClass(NativeCall& call) {
  call.result = method(call.engine, call.classData<DateClassData>(), call.args);
}

template <size_t getter>
Value getterMethod(Engine&, const DateClassData& dates, DateData& date, const Arguments&) {
  return getField(dates, date, kFieldGetters[getter]);
}

template <size_t setter>
Value setterMethod(Engine&, const DateClassData& dates, DateData& date, const Arguments& args) {
  return setFields(dates, date, kFieldSetters[setter], args);
}

template <size_t... getter, size_t... setter>
constexpr auto fieldMethods(std::index_sequence<getter...>, std::index_sequence<setter...>) {
  return std::array{MethodEntry{kFieldGetters[getter].name, onDate<getterMethod<getter>>}...,
                    MethodEntry{kFieldSetters[setter].name, onDate<setterMethod<setter>>}...};
}

constexpr std::array kInstanceMethods = {
    MethodEntry{"getTime", onDate<getTimeMethod>},
    MethodEntry{"valueOf", onDate<getTimeMethod>},
    MethodEntry{"getYear", onDate<getYearMethod>},
    MethodEntry{"getTimezoneOffset", onDate<getTimezoneOffsetMethod>},
    MethodEntry{"setTime", onDate<setTimeMethod>},
    MethodEntry{"setYear", onDate<setYearMethod>},
    MethodEntry{"toString", onDate<toStringMethod>},
    MethodEntry{"toLocaleString", onDate<toStringMethod>},
    MethodEntry{"toGMTString", onDate<toGMTStringMethod>},
};

// Also reachable on instances.
constexpr std::array kParsers = {
    MethodEntry{"parse", onClass<parseMethod>},
    MethodEntry{"UTC", onClass<utcMethod>},
};

void classToString(NativeCall& call) {
  call.result = staticString(call.engine, u"[object Date]");
}

constexpr auto kMethods = concatenated(
    fieldMethods(std::make_index_sequence<kFieldGetters.size()>(), std::make_index_sequence<kFieldSetters.size()>()),
    kInstanceMethods, kParsers);
constexpr auto kClassMethods = concatenated(kParsers, std::array{MethodEntry{"toString", classToString}});

// Components are read as UTC and then moved by B, so they are in effect
// local time. A result that B moves out of range is 0 like any other
// invalid one, so an instance never holds an invalid time value.
double constructedTime(const DateClassData& dates, const Arguments& args) {
  switch (args.count()) {
    case 0:
      return currentTime();
    case 1:
      return clippedOrZero(timeFromValue(dates, *args.at(1)));
    default:
      return clippedOrZero(timeFromComponents(args) + dates.localOffset);
  }
}

void constructDate(NativeCall& call) {
  const double time = constructedTime(call.classData<DateClassData>(), call.args);
  makeInstance(call.engine, call.cls, owned(std::make_unique<DateData>(DateData{time})), call.result);
}

// Called as a function, Date ignores its arguments.
void callDate(NativeCall& call) {
  call.result = stringFromAnsi(call.engine, localText(currentTime(), call.classData<DateClassData>().localOffset));
}

constexpr NativeClass kDateClass{
    .name = "Date",
    .methods = kMethods,
    .classMethods = kClassMethods,
    .call = callDate,
    .construct = constructDate,
};

}  // namespace

void registerDateClass(Engine& engine) {
  registerNativeClass(engine, kDateClass, owned(std::make_unique<DateClassData>(DateClassData{currentLocalOffset()})));
}

}  // namespace plumet::script
