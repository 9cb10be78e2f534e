/*
 * Converts between time values and calendar fields on the proleptic Gregorian calendar. In one
 * direction, yearFromTime estimates the year and then corrects it, fieldsOf subtracts that year's
 * first day to get the day in the year, and it scans the cumulative month table for the month. In
 * the other, makeDay folds overflowing months into years, and timeFromFields adds the time of day
 * to that day. Floors and positive remainders keep the fields of negative times in range.
 */
#include "script/library/date_calendar.h"

#include <cmath>

namespace plumet::script::calendar {
namespace {

// Days before each month, January at index 0: a common-year March starts on day 59 = 31 + 28.
constexpr std::array<double, 12> kCommonDaysBeforeMonth = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
constexpr std::array<double, 12> kLeapDaysBeforeMonth = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335};

const std::array<double, 12>& daysBeforeMonth(double year) {
  return isLeapYear(year) ? kLeapDaysBeforeMonth : kCommonDaysBeforeMonth;
}

// The remainder taken into [0, divisor), as every field of a negative time
// value needs.
double positiveRemainder(double dividend, double divisor) {
  const double remainder = std::fmod(dividend, divisor);
  return remainder < 0 ? remainder + divisor : remainder;
}

double dayOf(double t) {
  // Floor rather than truncation, so t = -1 lands on day -1 (1969-12-31), not day 0.
  return std::floor(t / kMsPerDay);
}

double daysInYear(double year) {
  return isLeapYear(year) ? 366 : 365;
}

}  // namespace

bool isValidTime(double t) {
  return std::fabs(t) <= kMaxTime;
}

bool isLeapYear(double year) {
  return (std::fmod(year, 4) == 0 && std::fmod(year, 100) != 0) || std::fmod(year, 400) == 0;
}

double dayFromYear(double year) {
  // Worked: 1973 gives 365 * 3 + floor(4 / 4) - floor(72 / 100) + floor(372 / 400) = 1095 + 1 =
  // 1096, counting leap day 1972.
  return 365 * (year - 1970) + std::floor((year - 1969) / 4) - std::floor((year - 1901) / 100) +
         std::floor((year - 1601) / 400);
}

// The estimate from the mean Gregorian year is off by at most one year.
double yearFromTime(double t) {
  const double year = std::floor(t / (kMsPerDay * 365.2425)) + 1970;
  if (t < dayFromYear(year) * kMsPerDay) return year - 1;
  if (t >= (dayFromYear(year) + daysInYear(year)) * kMsPerDay) return year + 1;
  return year;
}

// The month is found by comparison rather than by indexing, so no double is
// ever turned into an index here.
Fields fieldsOf(double t) {
  Fields fields{};
  const double year = yearFromTime(t);
  const double dayInYear = dayOf(t) - dayFromYear(year);
  const auto& daysBefore = daysBeforeMonth(year);
  size_t month = 0;
  while (month + 1 < daysBefore.size() && daysBefore[month + 1] <= dayInYear) ++month;
  fieldOf(fields, Field::Year) = year;
  fieldOf(fields, Field::Month) = static_cast<double>(month);
  fieldOf(fields, Field::Date) = dayInYear - daysBefore[month] + 1;
  fieldOf(fields, Field::Hours) = positiveRemainder(std::floor(t / kMsPerHour), 24);
  fieldOf(fields, Field::Minutes) = positiveRemainder(std::floor(t / kMsPerMinute), 60);
  fieldOf(fields, Field::Seconds) = positiveRemainder(std::floor(t / kMsPerSecond), 60);
  fieldOf(fields, Field::Milliseconds) = positiveRemainder(t, kMsPerSecond);
  return fields;
}

double weekDayOf(double t) {
  // Day 0 is a Thursday, hence the offset of 4.
  return positiveRemainder(dayOf(t) + 4, 7);
}

double makeDay(double year, double month, double date) {
  if (!std::isfinite(year) || !std::isfinite(month) || !std::isfinite(date)) return NAN;
  const double wholeMonth = std::floor(month);
  // Month 13 gives year + 1 and February; month -1 gives year - 1, since floor(-1 / 12) = -1, and
  // December, since the remainder is 11.
  const double monthYear = year + std::floor(wholeMonth / 12);
  // wholeMonth is integral, so the remainder is an exact integer in [0, 12).
  const double monthInYear = positiveRemainder(wholeMonth, 12);
  return dayFromYear(monthYear) + daysBeforeMonth(monthYear)[static_cast<size_t>(monthInYear)] + date - 1;
}

double timeFromFields(const Fields& fields) {
  const double day = makeDay(fieldOf(fields, Field::Year), fieldOf(fields, Field::Month), fieldOf(fields, Field::Date));
  const double time =
      ((fieldOf(fields, Field::Hours) * 60 + fieldOf(fields, Field::Minutes)) * 60 + fieldOf(fields, Field::Seconds)) *
          kMsPerSecond +
      fieldOf(fields, Field::Milliseconds);
  // No range check here: a NaN day from makeDay carries through to the result.
  return day * kMsPerDay + time;
}

}  // namespace plumet::script::calendar
