// Calendar arithmetic of Date: time values are milliseconds since
// 1970-01-01T00:00:00 UTC held in doubles, on the proleptic Gregorian
// calendar. Pure functions, shared by the Date class and its tests.
#pragma once

#include <array>
#include <cstddef>

namespace plumet::script::calendar {

inline constexpr double kMsPerSecond = 1000;
inline constexpr double kMsPerMinute = 60000;
inline constexpr double kMsPerHour = 3600000;
inline constexpr double kMsPerDay = 86400000;
// The largest magnitude a time value may have: 100 million days.
inline constexpr double kMaxTime = 8.64e15;

// The fields a date is composed of, in the order the setters take them.
enum class Field { Year, Month, Date, Hours, Minutes, Seconds, Milliseconds };
inline constexpr size_t kFieldCount = 7;
using Fields = std::array<double, kFieldCount>;

inline double& fieldOf(Fields& fields, Field field) {
  return fields[static_cast<size_t>(field)];
}
inline double fieldOf(const Fields& fields, Field field) {
  return fields[static_cast<size_t>(field)];
}

// False for NaN, the infinities and magnitudes beyond kMaxTime.
bool isValidTime(double t);

bool isLeapYear(double year);
// The day number (days since 1970-01-01) on which the year begins.
double dayFromYear(double year);
double yearFromTime(double t);

// Month 0-11, date 1-31, hours, minutes, seconds and milliseconds of a valid
// time value.
Fields fieldsOf(double t);
// 0 = Sunday.
double weekDayOf(double t);

// Fields out of range carry over (month 12 is January of the next year,
// date 0 the last day of the previous month); NaN when a field is not finite.
double makeDay(double year, double month, double date);
double timeFromFields(const Fields& fields);

}  // namespace plumet::script::calendar
