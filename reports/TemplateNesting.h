#pragma once
// How deep a template's elements nest as TinyXML will read them, found before TinyXML sees
// the bytes: it descends recursively, one level of its stack per level of elements, and its
// time grows with the square of the depth, so a file nesting thousands of elements would
// exhaust the stack or hold the window for seconds.
//
// The scan follows TinyXML's own reading rules: attribute values (quoted or not), character
// references, text, comments, CDATA sections, declarations and other markup are passed over
// as TinyXML passes over them, an element counts from the moment TinyXML starts reading it,
// and the scan ends where TinyXML ends reading (the end of the text or an error). It never
// counts fewer levels than TinyXML builds. Linear in the bytes; no recursion of its own.

#include <cstddef>
#include <string_view>

namespace reports {

struct TNesting {
  int depth = 0;  // the deepest level reached, at most stopAbove + 1
  // Where the first element deeper than stopAbove begins (its '<'); npos when none is.
  std::size_t tooDeepAt = std::string_view::npos;
};

// text: the bytes TinyXML is given, up to (without) their terminating zero; utf8: whether
// TinyXML reads them as UTF-8, which the caller has checked they are. The scan stops at the
// first element deeper than stopAbove.
TNesting scanNesting(std::string_view text, bool utf8, int stopAbove);

}  // namespace reports
