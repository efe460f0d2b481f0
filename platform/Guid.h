#pragma once
// New GUIDs in their registry text form, the names of event folders: 38 characters, an
// opening brace, 32 upper-case hexadecimal digits grouped 8-4-4-4-12 by hyphens, a closing
// brace. Random (version 4), from the system's random source.

#include <string>
#include <string_view>

namespace platform {

std::string newGuidText();

// True for a text of exactly that form (hexadecimal digits of either case).
bool isGuidText(std::string_view text);

}  // namespace platform
