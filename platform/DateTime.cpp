/*
 * Converts between calendar dates and day counts by way of a whole number of days since
 * 0001-01-01. Encoding checks the fields, counts the days and subtracts kEpochDays; decoding adds
 * it back and splits the count into year, month and day. The formatting functions decode first and
 * return empty text when that fails.
 */
#include "platform/DateTime.h"

#include <cmath>
#include <ctime>

#include "platform/TextFormat.h"

namespace platform {
namespace {

constexpr std::int64_t kMsPerDay = 86400000;

// Days from 0001-01-01 to the date (proleptic Gregorian), 0 for 0001-01-01.
std::int64_t daysFromCivil(int y, int m, int d) {
  std::int64_t days = 0;
  int yy = y - 1;
  // 365 days for each full year before y, plus the leap days among those years.
  days = static_cast<std::int64_t>(yy) * 365 + yy / 4 - yy / 100 + yy / 400;
  for (int i = 1; i < m; ++i) days += daysInMonth(y, i);
  return days + d - 1;
}

// 1899-12-30 counted from 0001-01-01.
const std::int64_t kEpochDays = daysFromCivil(1899, 12, 30);
const std::int64_t kMaxDays = daysFromCivil(9999, 12, 31);

// Peels off blocks of 400, 100, 4 and 1 years (146097, 36524, 1461 and 365 days), then walks the
// months with what is left.
void civilFromDays(std::int64_t days, int& y, int& m, int& d) {
  // days since 0001-01-01 (non-negative)
  std::int64_t n400 = days / 146097;
  std::int64_t r = days % 146097;
  std::int64_t n100 = r / 36524;
  // The last day of a 400-year block has r = 146096, and 146096 / 36524 is 4; it still belongs to
  // the fourth century, hence 3.
  if (n100 == 4) n100 = 3;
  r -= n100 * 36524;
  std::int64_t n4 = r / 1461;
  r -= n4 * 1461;
  std::int64_t n1 = r / 365;
  // Likewise the last day of a leap year: 1460 / 365 is 4, but the day belongs to the fourth year.
  if (n1 == 4) n1 = 3;
  r -= n1 * 365;
  y = static_cast<int>(n400 * 400 + n100 * 100 + n4 * 4 + n1 + 1);
  m = 1;
  while (r >= daysInMonth(y, m)) {
    r -= daysInMonth(y, m);
    ++m;
  }
  d = static_cast<int>(r) + 1;
}

}  // namespace

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int year, int month) {
  static const int table[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && isLeapYear(year) ? 29 : table[month - 1];
}

std::optional<TDateTime> encodeDate(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month))
    return std::nullopt;
  return static_cast<double>(daysFromCivil(year, month, day) - kEpochDays);
}

std::optional<TDateTime> encodeTime(int hour, int minute, int second, int millisecond) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
      millisecond > 999)
    return std::nullopt;
  return (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + millisecond) / kMsPerDay;
}

std::optional<TDateTime> encodeDateTime(const TDateParts& p) {
  auto date = encodeDate(p.year, p.month, p.day);
  auto time = encodeTime(p.hour, p.minute, p.second, p.millisecond);
  if (!date || !time) return std::nullopt;
  // Before the epoch the time of day is added to the magnitude.
  return *date >= 0 ? *date + *time : *date - *time;
}

std::optional<TDateParts> decodeDateTime(TDateTime value) {
  // Far outside years 1..9999 (a damaged file can hold any number): converting such a value
  // to a day count would not be defined.
  if (!std::isfinite(value) || std::fabs(value) > 4.0e6) return std::nullopt;
  double whole = std::trunc(value);
  std::int64_t ms = std::llround(std::fabs(value - whole) * kMsPerDay);
  std::int64_t days = static_cast<std::int64_t>(whole);
  if (ms >= kMsPerDay) {  // rounding reached the next day
    ms -= kMsPerDay;
    days += value >= 0 ? 1 : -1;
  }
  std::int64_t absolute = days + kEpochDays;
  // The limit of 4.0e6 above is only a coarse one; this is the exact bound, and civilFromDays
  // needs a non-negative count.
  if (absolute < 0 || absolute > kMaxDays) return std::nullopt;
  TDateParts p;
  civilFromDays(absolute, p.year, p.month, p.day);
  p.millisecond = static_cast<int>(ms % 1000);
  p.second = static_cast<int>(ms / 1000 % 60);
  p.minute = static_cast<int>(ms / 60000 % 60);
  p.hour = static_cast<int>(ms / 3600000);
  return p;
}

std::string formatDate(TDateTime value) {
  auto p = decodeDateTime(value);
  if (!p) return {};
  return formatText("%02d.%02d.%04d", p->day, p->month, p->year);
}

std::string formatTimeHN(TDateTime value) {
  auto p = decodeDateTime(value);
  if (!p) return {};
  return formatText("%02d:%02d", p->hour, p->minute);
}

TDateTime localDateTimeFromUnixMs(std::int64_t unixMs) {
  // Rounds down for moments before 1970 as well, so ms stays within 0..999: -1 gives second -1 and
  // 999 ms.
  std::int64_t seconds = unixMs >= 0 ? unixMs / 1000 : -((-unixMs + 999) / 1000);
  int ms = static_cast<int>(unixMs - seconds * 1000);
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  localtime_r(&t, &local);
  TDateParts p;
  p.year = local.tm_year + 1900;
  p.month = local.tm_mon + 1;
  p.day = local.tm_mday;
  p.hour = local.tm_hour;
  p.minute = local.tm_min;
  // A leap second can be reported as 60, which encodeTime would refuse, turning the whole result
  // into 0.0.
  p.second = local.tm_sec > 59 ? 59 : local.tm_sec;
  p.millisecond = ms;
  return encodeDateTime(p).value_or(0.0);
}

}  // namespace platform
