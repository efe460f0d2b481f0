#pragma once
// The JSON texts of the results feed and the frames that carry them. Texts are compact
// (no blanks between tokens) and UTF-8; the frame header counts the body in UTF-16 code
// units, which is what the clients read by.

#include <string>
#include <string_view>
#include <vector>

#include "outputs/TResultsItem.h"
#include "outputs/TRunInfo.h"

namespace resultsfeed {

// Appends text as a JSON string in quotes: \" \\ \/ \b \t \n \f \r for those characters,
// \u00XX for every other control character below 0x20, anything else as itself.
void appendJsonString(std::string& out, std::u16string_view text);

// How many UTF-16 code units the UTF-8 text holds (a character past U+FFFF counts two).
std::size_t utf16Length(std::string_view utf8);

std::string refreshBody(const TRunInfo& info);
// bestLapTime and bestLapName, then one object per row with one member per key.
std::string updateBody(const TBestLap& bestLap, const std::vector<TResultsItem>& rows);

// "\r\nSTARTJSON:<UTF-16 length>:<kind>\r\n" followed by the body, kind being REFRESH or UPDATE.
std::string frame(std::string_view kind, std::string_view body);

}  // namespace resultsfeed
