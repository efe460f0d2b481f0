#pragma once
// One "HIT:" line of a hits file, parsed. The line is read the way the C library's formatted
// input reads it (blanks before a number, a sign, numbers that wrap), in both line versions:
//
//   HIT:<flags>,<time>,<reserved>,<number>,<id>,<transponder>,<lap time>,<lap>\0<text>\0,<value>,<kind>
//   HIT:<flags>,<time>,<reserved>,<number>,<id>,<transponder>,<lap time>,<lap>,<kind>\0<text>\0,<value>

#include <cstdint>
#include <string_view>

struct THitLine {
  std::int32_t flags = 0;
  std::uint64_t time = 0;  // ms since 1970
  std::uint32_t transponder = 0;
  std::int32_t value = 0;
  std::int32_t kind = 0;
  bool older = false;     // the older line version
  std::string_view text;  // a view into the line
};

// False for a line that is not a whole "HIT:" record (the reader skips it).
bool parseHitLine(std::string_view line, THitLine& out);
