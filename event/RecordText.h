#pragma once
// Text values of the event files: one-line values, multi-line texts kept as one record per
// line, zero-separated fields and their numbers. All texts are Windows-1251 bytes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace recordtext {

// A value that must fit on one record line: cut at its first zero byte (which would end it
// for the reader) and with CR and LF turned into spaces (which would break the file's lines).
std::string singleLine(std::string_view text);

// The lines of a multi-line text: breaks at CR LF, LF or CR; a final break adds no empty
// line and an empty text has no lines. Each line is made fit for one record (singleLine).
std::vector<std::string> splitLines(std::string_view text);

// Appends one record's line to a multi-line text read back, lines joined with CR LF, so that
// splitLines gives the records' lines again: an empty first line keeps its place, and an empty
// last line comes back as the break before it plus one at the end. A text written line by
// line with splitLines and read back so is the text it was (its breaks as CR LF), save a
// single break at its very end, which writes no record.
void appendLine(std::string& text, std::string_view line);

// The zero-separated fields of a record after its key; a missing zero byte ends the last.
std::vector<std::string_view> zeroFields(std::string_view line, std::string_view key);

// The number at the start of a field as the C library's atol reads it (white space, a sign,
// digits; 0 for text that is no number), held within the 32-bit range.
std::int32_t decimalField(std::string_view field);

// Text typed by the user as a whole 32-bit integer: optional white space before, an
// optional sign, decimal digits and nothing after. False for anything else (empty text and
// numbers outside the range included).
bool parseInteger(std::string_view text, std::int32_t& value);

// A counter that must stay above id: id + 1 when that is larger, held below overflow.
std::int32_t above(std::int32_t counter, std::int32_t id);

}  // namespace recordtext
