#pragma once
// Day-count dates as the data files keep them: days since 1899-12-30 in local time, the
// fraction of a day being the time of day. A negative value still keeps its time of day in
// the magnitude of its fraction (-1.25 is 1899-12-29 06:00), as the original date type
// did.

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

using TDateTime = double;

struct TDateParts {
  int year = 1899, month = 12, day = 30;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};

// Empty when the date (or time) does not exist: 31.02.2020, month 13, hour 24, year 0.
std::optional<TDateTime> encodeDate(int year, int month, int day);
std::optional<TDateTime> encodeTime(int hour, int minute, int second, int millisecond);
std::optional<TDateTime> encodeDateTime(const TDateParts& parts);

// Splits a day count; a value outside years 1..9999 (or not a number) gives nullopt.
std::optional<TDateParts> decodeDateTime(TDateTime value);

// "dd.mm.yyyy" and "hh:nn"; the empty text for a value that cannot be decoded.
std::string formatDate(TDateTime value);
std::string formatTimeHN(TDateTime value);

// Local date-time of a moment given in milliseconds since 1970 (UTC).
TDateTime localDateTimeFromUnixMs(std::int64_t unixMs);

bool isLeapYear(int year);
int daysInMonth(int year, int month);

}  // namespace platform
