#pragma once
// Colours of the program's lists as pure functions of what the owner reports for a row, so
// they can be checked without drawing. Colour words are TColor (0x00BBGGRR, low byte red);
// kqt::toQColor turns them into QColor.
//
//   const kqt::TRunRowColours c = kqt::runRowColours(hit->flags);  // an unselected run-log row
//   const std::uint32_t selected = kqt::halvedLineColour(0x00FF00);  // 0x007F00

#include <cstdint>

namespace kqt {

inline constexpr std::uint32_t kSelectedRowColour = 0xFFD7A8;
inline constexpr std::uint32_t kCurrentCellColour = 0xE5B982;
inline constexpr std::uint32_t kWhite = 0xFFFFFF;
inline constexpr std::uint32_t kBlack = 0x000000;
inline constexpr std::uint32_t kSilver = 0xC0C0C0;
inline constexpr std::uint32_t kSkyBlue = 0xF0CAA6;
inline constexpr std::uint32_t kBlue = 0xFF0000;
inline constexpr std::uint32_t kRed = 0x0000FF;

// A selected row with an owner line colour is that colour darker: each of the three colour
// bytes halved, its lowest bit dropped.
constexpr std::uint32_t halvedLineColour(std::uint32_t colour) { return (colour >> 1) & 0x7F7F7F; }

// Colours of an unselected run-log row, from the row's 32-bit type word (the entry's flags).
// "First cells" are the entry number and position columns, the "lap cell" the lap-time column.
struct TRunRowColours {
  std::uint32_t row = kWhite;
  std::uint32_t lapCell = kWhite;
  std::uint32_t firstCells = kWhite;
  std::uint32_t firstFont = kBlack;
  std::uint32_t lapFont = kBlack;
  std::uint32_t otherFont = kBlack;

  friend bool operator==(const TRunRowColours&, const TRunRowColours&) = default;
};

TRunRowColours runRowColours(std::uint32_t type);

}  // namespace kqt
