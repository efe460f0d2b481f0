#pragma once
// The values one competitor gives for one results-feed key: an ordered list, possibly
// empty. Texts are either Windows-1251 bytes (the model's 8-bit strings) or UTF-16; the
// results server writes every value as a JSON string.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

using TResultValue = std::variant<std::int32_t, std::uint32_t, std::string /* Windows-1251 */, std::u16string>;
using Tresults = std::vector<TResultValue>;
