// Date: the calendar arithmetic against the C library's, and local time in
// fixed zones. Each engine takes its local offset from TZ when it is
// created, so the zone tests set TZ around an engine of their own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "script/library/date_calendar.h"
#include "script/library/script_runner.h"
#include "script/runtime/engine.h"
#include "support/script_engine.h"

namespace plumet::script {
namespace {

using calendar::Field;
using calendar::fieldOf;
using calendar::Fields;

// ---- the calendar ----

struct TimeRange {
  const char* name;
  double first;
  double last;
};

// The second range is ±3.2e12 ms, about ±101 years. The third spans 4e12 ms, roughly 127 years, on
// the far side of year 0 from 1970, where negative years and leap rules get exercised.
constexpr TimeRange kRanges[] = {
    {"the whole valid range", -calendar::kMaxTime, calendar::kMaxTime},
    {"a century around 1970", -3.2e12, 3.2e12},
    {"a century around the year 0", -6.4e13, -6.0e13},
};

constexpr int kDrawsPerRange = 3000;

// The fixed seed keeps the draws the same on every run. gmtime_r can fail for times its time_t or
// year cannot hold, hence the assert before the fields are compared.
TEST(DateCalendar, FieldsMatchGmtime) {
  std::mt19937_64 random(20070102);
  for (const TimeRange& range : kRanges) {
    std::uniform_real_distribution<double> draw(range.first, range.last);
    for (int i = 0; i < kDrawsPerRange; ++i) {
      // The time is floored to a whole millisecond, and seconds are floored rather than truncated.
      // So t = -1 gives seconds = -1 and milliseconds 999, matching gmtime's 23:59:59 of the
      // previous day.
      const double t = std::floor(draw(random));
      const auto seconds = static_cast<std::time_t>(std::floor(t / 1000));
      std::tm expected{};
      ASSERT_NE(gmtime_r(&seconds, &expected), nullptr) << t;
      const Fields fields = calendar::fieldsOf(t);
      SCOPED_TRACE(std::string(range.name) + ": " + std::to_string(static_cast<int64_t>(t)));
      EXPECT_EQ(fieldOf(fields, Field::Year), expected.tm_year + 1900.0);
      EXPECT_EQ(fieldOf(fields, Field::Month), expected.tm_mon);
      EXPECT_EQ(fieldOf(fields, Field::Date), expected.tm_mday);
      EXPECT_EQ(fieldOf(fields, Field::Hours), expected.tm_hour);
      EXPECT_EQ(fieldOf(fields, Field::Minutes), expected.tm_min);
      EXPECT_EQ(fieldOf(fields, Field::Seconds), expected.tm_sec);
      EXPECT_EQ(fieldOf(fields, Field::Milliseconds), t - static_cast<double>(seconds) * 1000);
      EXPECT_EQ(calendar::weekDayOf(t), expected.tm_wday);
    }
  }
}

// Fields out of their ranges carry over as timegm normalizes them.
TEST(DateCalendar, TimeFromFieldsMatchesTimegm) {
  // Each field is drawn well outside its normal range, for example month -30 or minutes 100, so
  // carry and borrow into the higher fields are tested in both directions.
  std::mt19937_64 random(19971106);
  const auto in = [&random](int first, int last) { return std::uniform_int_distribution<int>(first, last)(random); };
  for (int i = 0; i < kDrawsPerRange; ++i) {
    std::tm fields{};
    fields.tm_year = in(-270000, 270000) - 1900;
    fields.tm_mon = in(-30, 40);
    fields.tm_mday = in(-40, 70);
    fields.tm_hour = in(-30, 50);
    fields.tm_min = in(-100, 100);
    fields.tm_sec = in(-100, 100);
    const int milliseconds = in(-1500, 1500);
    const Fields ours = {fields.tm_year + 1900.0,
                         static_cast<double>(fields.tm_mon),
                         static_cast<double>(fields.tm_mday),
                         static_cast<double>(fields.tm_hour),
                         static_cast<double>(fields.tm_min),
                         static_cast<double>(fields.tm_sec),
                         static_cast<double>(milliseconds)};
    std::tm normalized = fields;
    // Milliseconds are added after timegm, so -1500 borrows from the seconds by plain addition,
    // just as timeFromFields must do.
    const double expected = static_cast<double>(timegm(&normalized)) * 1000 + milliseconds;
    EXPECT_EQ(calendar::timeFromFields(ours), expected)
        << fields.tm_year + 1900 << "-" << fields.tm_mon << "-" << fields.tm_mday << " " << fields.tm_hour << ":"
        << fields.tm_min << ":" << fields.tm_sec << "." << milliseconds;
  }
}

// The Gregorian rule is applied to negative years too: divisible by 4 unless by 100, except by
// 400. So 0 and -400 are leap years, while -1 and -100 are not.
TEST(DateCalendar, LeapYears) {
  struct Case {
    double year;
    bool leap;
  };
  for (const Case& c : {Case{1900, false}, Case{2000, true}, Case{2004, true}, Case{2100, false}, Case{0, true},
                        Case{-1, false}, Case{-4, true}, Case{-100, false}, Case{-400, true}}) {
    EXPECT_EQ(calendar::isLeapYear(c.year), c.leap) << c.year;
  }
}

// 8.64e15 ms is 1e8 days of 86,400,000 ms. The bound is inclusive on both sides, and NaN and
// infinity fail it.
TEST(DateCalendar, TimeClipKeepsMagnitudesUpTo864e13Days) {
  EXPECT_TRUE(calendar::isValidTime(8.64e15));
  EXPECT_TRUE(calendar::isValidTime(-8.64e15));
  EXPECT_FALSE(calendar::isValidTime(8.64e15 + 1));
  EXPECT_FALSE(calendar::isValidTime(-8.64e15 - 1));
  EXPECT_FALSE(calendar::isValidTime(NAN));
  EXPECT_FALSE(calendar::isValidTime(INFINITY));
}

// Huge or non-finite fields give a time that fails the clip, never a crash.
TEST(DateCalendar, FieldsBeyondAnyDateGiveAnInvalidTime) {
  // 9.3e18 lies just above the largest int64 value, about 9.22e18, so a field pushed through a
  // 64-bit integer conversion would overflow.
  const double huge[] = {1e300, -1e300, INFINITY, -INFINITY, NAN, 9.3e18};
  for (size_t field = 0; field < calendar::kFieldCount; ++field) {
    for (const double value : huge) {
      // The base fields are 2000-01-01 00:00:00.000, in the order year, month, date, hours,
      // minutes, seconds, milliseconds; only one field at a time is replaced.
      Fields fields = {2000, 0, 1, 0, 0, 0, 0};
      fields[field] = value;
      EXPECT_FALSE(calendar::isValidTime(calendar::timeFromFields(fields))) << "field " << field << " = " << value;
    }
  }
  EXPECT_TRUE(std::isnan(calendar::makeDay(2000, NAN, 1)));
}

// ---- local time ----

// Sets TZ for the life of the object, then puts back what was there.
class ScopedZone {
 public:
  // The previous value is copied into a std::string because setenv may replace the storage that
  // getenv's pointer refers to. tzset makes the C library read the new TZ before any engine is
  // created.
  explicit ScopedZone(const char* zone) {
    if (const char* previous = std::getenv("TZ")) previous_ = previous;
    setenv("TZ", zone, 1);
    tzset();
  }
  // A zone that was unset before is unset again, not restored as an empty TZ.
  ~ScopedZone() {
    if (previous_) {
      setenv("TZ", previous_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  // Copying is deleted so that the saved zone is restored only once.
  ScopedZone(const ScopedZone&) = delete;
  ScopedZone& operator=(const ScopedZone&) = delete;

 private:
  std::optional<std::string> previous_;
};

// The trace lines of the source run in an engine created in the zone.
std::vector<std::string> traceInZone(const char* zone, const std::string& source) {
  // The zone is set before the engine is made, and locals are destroyed in reverse order, so the
  // engine is gone before TZ is restored.
  const ScopedZone scoped(zone);
  test::TracedEngine traced;
  EXPECT_TRUE(runSourceText(*traced.engine, source)) << engineMessage(*traced.engine);
  return traced.lines;
}

// POSIX zones count hours west of UTC: "UTC-05:30" lies 5:30 east.
constexpr const char* kEast = "UTC-05:30";
// The angle brackets quote a numeric zone name; the offset 3 means three hours west, so a local
// time is UTC − 3:00.
constexpr const char* kWest = "<-03>3";
constexpr const char* kHalfHourWest = "<-0330>3:30";
constexpr const char* kUtc = "UTC";
// Daylight time runs from 0:00 of day 0 to hour 25 of day J365, which covers the whole year. Every
// date therefore gets EDT's offset of 4 hours west, 240 minutes.
constexpr const char* kAlwaysDaylight = "EST5EDT,0/0,J365/25";

struct ZoneCase {
  const char* name;
  const char* zone;
  const char* source;
  const char* expected;
};

// Worked numbers: 2000-01-01 UTC is 946684800000 ms. Taken as local time in East that is 19800000
// ms (5:30) earlier, giving 946665000000, and in West 10800000 ms later, giving 946695600000. In
// East, setHours(0) on the epoch moves local 05:30 to 00:30, which is -18000000 ms. 275760-09-13
// UTC is the 8.64e15 limit, so East lands 19800000 ms inside it and West 3 hours past it.
const ZoneCase kZoneCases[] = {
    {"EastText", kEast, "trace(new Date(0));", "Thu Jan 01 05:30:00 GMT+530 1970"},
    {"WestText", kWest, "trace(new Date(0));", "Wed Dec 31 21:00:00 GMT-300 1969"},
    {"HalfHourWestText", kHalfHourWest, "trace(new Date(0));", "Wed Dec 31 20:30:00 GMT-330 1969"},
    {"UtcText", kUtc, "trace(new Date(0).toLocaleString());", "Thu Jan 01 00:00:00 GMT+000 1970"},
    {"EastOffset", kEast, "trace(new Date(0).getTimezoneOffset());", "-330"},
    {"WestOffset", kWest, "trace(new Date(0).getTimezoneOffset());", "180"},
    {"UtcOffset", kUtc, "trace(new Date(0).getTimezoneOffset());", "0"},
    {"DaylightBiasCounts", kAlwaysDaylight, "trace(new Date(0).getTimezoneOffset(), \" \", new Date(0));",
     "240 Wed Dec 31 20:00:00 GMT-400 1969"},
    {"NoZoneInformationIsUtc", ":/no/such/zone", "trace(new Date(0).getTimezoneOffset());", "0"},
    {"EastLocalFields", kEast,
     "var d = new Date(0); trace(d.getFullYear(), \" \", d.getMonth(), \" \", d.getDate(), \" \", d.getDay(), \" \", "
     "d.getHours(), \" \", d.getMinutes(), \" \", d.getYear());",
     "1970 0 1 4 5 30 70"},
    {"WestLocalFields", kWest,
     "var d = new Date(0); trace(d.getFullYear(), \" \", d.getMonth(), \" \", d.getDate(), \" \", d.getDay(), \" \", "
     "d.getHours(), \" \", d.getMinutes(), \" \", d.getYear());",
     "1969 11 31 3 21 0 69"},
    {"EastComponentsAreLocal", kEast, "trace(new Date(2000, 0, 1).getTime());", "946665000000"},
    {"WestComponentsAreLocal", kWest, "trace(new Date(2000, 0, 1).getTime());", "946695600000"},
    {"EastTextWithoutZoneIsLocal", kEast, "trace(Date.parse(\"12/25/2006\"));", "1166985000000"},
    {"WestTextWithoutZoneIsLocal", kWest, "trace(Date.parse(\"12/25/2006\"));", "1167015600000"},
    {"WestTimeWithoutZoneIsLocal", kWest, "trace(Date.parse(\"1/2/2007 3:04 PM\"));", "1167761040000"},
    {"WestTextWithZone", kWest, "trace(Date.parse(\"12/25/2006 GMT\"));", "1167004800000"},
    {"EastSetHoursIsLocal", kEast, "trace(new Date(0).setHours(0));", "-18000000"},
    {"EastSetUTCHoursIsNot", kEast, "trace(new Date(0).setUTCHours(0));", "0"},
    {"WestSetDateIsLocal", kWest, "trace(new Date(0).setDate(1));", "-2592000000"},
    {"WestSetYearIsLocal", kWest, "trace(new Date(0).setYear(99));", "946684800000"},
    {"EastYearZeroText", kEast, "trace(new Date(Date.UTC(0, 0, 1, 12)));", "Sat Jan 01 17:30:00 GMT+530 0001 B.C."},
    {"WestYearMinusOneText", kWest, "trace(new Date(Date.UTC(-1, 0, 1, 12)));",
     "Fri Jan 01 09:00:00 GMT-300 0002 B.C."},
    {"WestLocalYearBeforeUtcYear", kWest, "trace(new Date(Date.UTC(1, 0, 1, 1)));",
     "Sun Dec 31 22:00:00 GMT-300 0001 B.C."},
    {"WestInvalidComponentsGiveLocalEpoch", kWest, "trace(new Date(300000, 0).getTime());", "10800000"},
    // The components are valid, but B moves them past the limit.
    {"WestComponentsMovedOutOfRangeGiveZero", kWest, "trace(new Date(275760, 8, 13).getTime());", "0"},
    {"EastComponentsAtTheLimit", kEast, "trace(new Date(275760, 8, 13).getTime());", "8639999980200000"},
};

// A parameterized suite so that each zone case is reported as its own test.
class DateZones : public testing::TestWithParam<ZoneCase> {};

TEST_P(DateZones, TraceMatches) {
  const ZoneCase& c = GetParam();
  EXPECT_EQ(traceInZone(c.zone, c.source), std::vector<std::string>{c.expected}) << c.source;
}

// The test names come from ZoneCase::name, so every name must be unique and made only of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Date, DateZones, testing::ValuesIn(kZoneCases),
                         [](const testing::TestParamInfo<ZoneCase>& info) { return std::string(info.param.name); });

// B is the offset of the moment the engine starts: a date in the other
// season shows that same offset.
TEST(DateLocalTime, OneOffsetForEverySeason) {
  // Standard time (5 hours west) applies in winter and daylight time (4 hours west) from the
  // second Sunday of March to the first Sunday of November.
  constexpr const char* kSeasons = "EST5EDT,M3.2.0,M11.1.0";
  const ScopedZone zone(kSeasons);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ASSERT_NE(localtime_r(&now, &local), nullptr);
  // tm_gmtoff counts seconds east of UTC, so it is negated and divided by 60. That gives 300
  // minutes west now in standard time or 240 in daylight time, and the text becomes GMT-500 or
  // GMT-400 to match.
  const long minutesWest = -local.tm_gmtoff / 60;
  const std::string zoneText = minutesWest == 300 ? "GMT-500" : "GMT-400";
  const auto lines = traceInZone(kSeasons,
                                 "trace(new Date(2007, 0, 15).getTimezoneOffset());"
                                 "trace(new Date(2007, 6, 15).getTimezoneOffset());"
                                 "trace(new Date(2007, 0, 15, 12));"
                                 "trace(new Date(2007, 6, 15, 12));");
  // The January and July dates expect the same offset and zone text, whichever season the test
  // runs in.
  const std::vector<std::string> expected = {std::to_string(minutesWest), std::to_string(minutesWest),
                                             "Mon Jan 15 12:00:00 " + zoneText + " 2007",
                                             "Sun Jul 15 12:00:00 " + zoneText + " 2007"};
  EXPECT_EQ(lines, expected);
}

TEST(DateLocalTime, CalledAsAFunctionGivesTheLocalTextOfNow) {
  const auto lines = traceInZone(kWest, "trace(Date(1, 2, 3));");
  ASSERT_EQ(lines.size(), 1u);
  // The moment is not fixed, so only the shape of the text and its GMT-300 zone are checked.
  const std::regex localText(R"((Sun|Mon|Tue|Wed|Thu|Fri|Sat) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) )"
                             R"(\d\d \d\d:\d\d:\d\d GMT-300 \d{4})");
  EXPECT_TRUE(std::regex_match(lines[0], localText)) << lines[0];
}

}  // namespace
}  // namespace plumet::script
