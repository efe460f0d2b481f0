/*
 * Derives the colours of an unselected run-log row from its type word by walking a table of steps
 * in order. The walk starts from the struct's defaults, black text on white, and a matching step
 * overwrites just the fields it names, so several flags can each contribute part of the result. No
 * state is kept between calls.
 */
#include "controls/ListColours.h"

#include "core/RunFlags.h"

namespace kqt {

namespace {

// One step of the colour table: applies when the type word has any of `bits` (and none of
// `without`); a field left at kKeep keeps what the earlier steps gave.
constexpr std::uint32_t kKeep = 0xFFFFFFFF;

// A step is skipped if the type has any bit of `without`: a deleted row that is also too short
// keeps its silver fonts and does not get the HIT_DELETED background.
struct TColourStep {
  std::uint32_t bits;
  std::uint32_t without;
  std::uint32_t row, lapCell, firstCells, firstFont, lapFont, otherFont;
};

// Later steps override earlier ones, so the order is the precedence.
constexpr TColourStep kSteps[] = {
    {HIT_STATE_WARMUP, 0, kKeep, kKeep, 0xF780AA, kKeep, kKeep, kKeep},
    {HIT_EVENT_WARMUP, 0, 0xF780AA, 0xF780AA, 0xF780AA, kKeep, kKeep, kKeep},
    {HIT_STATE_GREEN, 0, kKeep, kKeep, 0x00E212, kKeep, kKeep, kKeep},
    {HIT_EVENT_START, 0, 0x00E212, 0x00E212, 0x00E212, kKeep, kKeep, kKeep},
    {HIT_EVENT_YELLOW, 0, 0x11F7F7, 0x11F7F7, 0x11F7F7, kKeep, kKeep, kKeep},
    {HIT_STATE_YELLOW, 0, kKeep, kKeep, 0x11F7F7, kKeep, kKeep, kKeep},
    {HIT_EVENT_RED, 0, 0x6363FF, 0x6363FF, 0x6363FF, kKeep, kKeep, kKeep},
    {HIT_STATE_RED, 0, kKeep, kKeep, 0x6363FF, kKeep, kKeep, kKeep},
    {HIT_EVENT_FINISH, 0, kBlack, kBlack, kBlack, kWhite, kWhite, kWhite},
    {HIT_STATE_FINISH, 0, kKeep, kKeep, kBlack, kWhite, kKeep, kKeep},
    {HIT_TIME_EXPIRED, 0, kSilver, kSilver, kSilver, kBlack, kWhite, kBlack},
    {HIT_MANUAL, 0, kSkyBlue, kSkyBlue, kKeep, kKeep, kKeep, kKeep},
    {HIT_EXCLUDED, 0, kSilver, kSilver, kKeep, kKeep, kKeep, kKeep},
    {HIT_PIT_IN | HIT_PIT_OUT, 0, 0xE5F0E4, 0xE5F0E4, kKeep, kKeep, kKeep, kKeep},
    {HIT_RESERVED_2000, 0, kKeep, kBlue, kKeep, kKeep, kWhite, kKeep},
    {HIT_AFTER_FINISH, 0, kKeep, kKeep, kKeep, kKeep, kSilver, kSilver},
    {HIT_TOO_SHORT, 0, kKeep, kKeep, kKeep, kKeep, kSilver, kSilver},
    {HIT_DELETED, HIT_TOO_SHORT, 0xF0F0F0, 0xF0F0F0, kKeep, kKeep, kRed, kRed},
    {HIT_CLOSED, 0, kBlack, kBlack, kBlack, kWhite, kKeep, kWhite},
};

// kKeep cannot clash with a real colour, because a TColor here has a zero top byte.
void apply(std::uint32_t& field, std::uint32_t value) {
  if (value != kKeep) field = value;
}

}  // namespace

// With just HIT_EVENT_YELLOW and HIT_MANUAL set, the row and lap cell become 0x11F7F7 and then
// kSkyBlue, while the first cells stay 0x11F7F7 because the HIT_MANUAL step keeps them.
TRunRowColours runRowColours(std::uint32_t type) {
  TRunRowColours c;
  for (const TColourStep& step : kSteps) {
    if ((type & step.bits) == 0 || (type & step.without) != 0) continue;
    apply(c.row, step.row);
    apply(c.lapCell, step.lapCell);
    apply(c.firstCells, step.firstCells);
    apply(c.firstFont, step.firstFont);
    apply(c.lapFont, step.lapFont);
    apply(c.otherFont, step.otherFont);
  }
  return c;
}

}  // namespace kqt
