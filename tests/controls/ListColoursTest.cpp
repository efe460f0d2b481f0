/*
 * Checks the mapping from a run log entry's flag bits to the six colours of its row, and the
 * halving used for a selected line. runRowColours behaves as a list of numbered steps over a
 * default of black on white: each step whose bit is set overwrites only the fields it owns, so a
 * later step wins where two overlap and leaves the rest as it was. The tests go from single bits
 * to the combinations found in the log and then to pairs that compete, all through expectCases.
 */
#include <gtest/gtest.h>

#include "controls/ListColours.h"
#include "core/RunFlags.h"

namespace kqt {
// GoogleTest finds this overload by the argument's namespace, so it has to stay in kqt. Without
// it, a failing case would not show its colours in readable hex.
void PrintTo(const TRunRowColours& c, std::ostream* os) {
  *os << std::hex << "{row " << c.row << ", lap " << c.lapCell << ", first " << c.firstCells << ", fonts "
      << c.firstFont << "/" << c.lapFont << "/" << c.otherFont << "}";
}
}  // namespace kqt

namespace {

using kqt::runRowColours;
using kqt::TRunRowColours;

// The values are laid out as 0xBBGGRR, with red in the lowest byte: B is 0xFF0000 and R is
// 0x0000FF.
constexpr std::uint32_t W = 0xFFFFFF, K = 0x000000, S = 0xC0C0C0, SKY = 0xF0CAA6, B = 0xFF0000, R = 0x0000FF;
constexpr std::uint32_t WARM = 0xF780AA, GREEN = 0x00E212, YELLOW = 0x11F7F7, RED = 0x6363FF, PIT = 0xE5F0E4,
                        GREY = 0xF0F0F0;

struct Case {
  const char* name;
  std::uint32_t type;
  TRunRowColours expected;  // row, lap cell, first cells, first font, lap font, other font
};

// Uses EXPECT so that one wrong row does not hide the others. The case name and the flags in hex
// tell which row failed, since every case reports from the same line.
void expectCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const TRunRowColours got = runRowColours(c.type);
    EXPECT_EQ(got, c.expected) << c.name << " type 0x" << std::hex << c.type << "\n  got "
                               << ::testing::PrintToString(got) << "\n  expected "
                               << ::testing::PrintToString(c.expected);
  }
}

}  // namespace

TEST(ListColours, SelectedLineColourHalvesEachByteAndDropsItsLowestBit) {
  struct Halving {
    std::uint32_t colour, halved;
  };
  // Each byte is halved by itself: 0xFE0203 gives 7F, 01 and 01. A plain shift of the whole number
  // would push a low bit into the byte below, turning 0x010101 into 0x008080 instead of 0. In the
  // last case the top byte 0x80 is dropped, and FF, D7 and A8 become 7F, 6B and 54.
  const Halving cases[] = {{0xFFFFFF, 0x7F7F7F}, {0x000000, 0x000000}, {0x010101, 0x000000},
                           {0x00FF00, 0x007F00}, {0xFE0203, 0x7F0101}, {0x80FFD7A8, 0x7F6B54}};
  for (const Halving& h : cases) EXPECT_EQ(kqt::halvedLineColour(h.colour), h.halved) << std::hex << h.colour;
}

// With one bit set, the row shows exactly which fields that step owns. The state bits colour only
// the first cells, while the matching entry bits colour the whole row. The number in a name is the
// step's place in the order, which the combined cases further down rely on.
TEST(ListColours, EachOfTheNineteenStepsAlone) {
  expectCases({
      {"nothing", 0, {W, W, W, K, K, K}},
      {"1 warm-up state", HIT_STATE_WARMUP, {W, W, WARM, K, K, K}},
      {"2 warm-up entry", HIT_EVENT_WARMUP, {WARM, WARM, WARM, K, K, K}},
      {"3 green state", HIT_STATE_GREEN, {W, W, GREEN, K, K, K}},
      {"4 start entry", HIT_EVENT_START, {GREEN, GREEN, GREEN, K, K, K}},
      {"5 yellow entry", HIT_EVENT_YELLOW, {YELLOW, YELLOW, YELLOW, K, K, K}},
      {"6 yellow state", HIT_STATE_YELLOW, {W, W, YELLOW, K, K, K}},
      {"7 red entry", HIT_EVENT_RED, {RED, RED, RED, K, K, K}},
      {"8 red state", HIT_STATE_RED, {W, W, RED, K, K, K}},
      {"9 finish entry", HIT_EVENT_FINISH, {K, K, K, W, W, W}},
      {"10 finish state", HIT_STATE_FINISH, {W, W, K, W, K, K}},
      {"11 time expired", HIT_TIME_EXPIRED, {S, S, S, K, W, K}},
      {"12 hand-entered", HIT_MANUAL, {SKY, SKY, W, K, K, K}},
      {"13 excluded", HIT_EXCLUDED, {S, S, W, K, K, K}},
      {"14 pit in", HIT_PIT_IN, {PIT, PIT, W, K, K, K}},
      {"14 pit out", HIT_PIT_OUT, {PIT, PIT, W, K, K, K}},
      {"15 unnamed bit", 0x2000, {W, B, W, K, W, K}},
      {"16 after finish", HIT_AFTER_FINISH, {W, W, W, K, S, S}},
      {"17 too short", HIT_TOO_SHORT, {W, W, W, K, S, S}},
      {"18 deleted", HIT_DELETED, {GREY, GREY, W, K, R, R}},
      {"19 close", HIT_CLOSED, {K, K, K, W, K, W}},
      // Bits the table does not name colour nothing.
      {"passing", HIT_PASSING, {W, W, W, K, K, K}},
      {"lead lap", HIT_LEAD_LAP, {W, W, W, K, K, K}},
      {"sector", HIT_SECTOR, {W, W, W, K, K, K}},
  });
}

// Too short and deleted do not stack: the expected row keeps the grey text of the too-short step
// and takes neither the grey background nor the red text of the deleted one. The case with all
// bits set shows the same: the close step makes the row black and two of the fonts white but does
// not touch the lap font, which stays S, not R.
TEST(ListColours, TheEntriesAsTheRunLogHoldsThem) {
  expectCases({
      {"warm-up entry", HIT_WARMUP, {WARM, WARM, WARM, K, K, K}},
      {"passing in warm-up", HIT_PASSING | HIT_STATE_WARMUP, {W, W, WARM, K, K, K}},
      {"start entry", HIT_GREEN, {GREEN, GREEN, GREEN, K, K, K}},
      {"passing after the start", HIT_PASSING | HIT_STATE_GREEN, {W, W, GREEN, K, K, K}},
      {"finish entry", HIT_FINISH, {K, K, K, W, W, W}},
      {"passing in the finish state", HIT_PASSING | HIT_STATE_FINISH, {W, W, K, W, K, K}},
      {"too short and deleted", HIT_PASSING | HIT_STATE_GREEN | HIT_TOO_SHORT | HIT_DELETED, {W, W, GREEN, K, S, S}},
      {"both pit bits", HIT_PASSING | HIT_PIT_IN | HIT_PIT_OUT, {PIT, PIT, W, K, K, K}},
      {"close with everything", 0xFFFFFFFF, {K, K, K, W, S, W}},
      {"close after finish", HIT_CLOSED | HIT_STATE_FINISH, {K, K, K, W, K, W}},
  });
}

// Overlaps are settled field by field. For a yellow entry with a red state, step 5 paints all
// three backgrounds yellow, then step 8 repaints the first cells only, giving yellow, yellow, red.
// For a finish entry with 0x2000, step 9 makes everything black with white text, then step 15
// turns just the lap cell blue.
TEST(ListColours, LaterStepsWin) {
  expectCases({
      // The exclusion step comes after the hand-entered one.
      {"manual and excluded", HIT_MANUAL | HIT_EXCLUDED, {S, S, W, K, K, K}},
      {"entry over state", HIT_STATE_WARMUP | HIT_EVENT_START, {GREEN, GREEN, GREEN, K, K, K}},
      {"red state over yellow entry", HIT_EVENT_YELLOW | HIT_STATE_RED, {YELLOW, YELLOW, RED, K, K, K}},
      {"time expired over finish", HIT_FINISH | HIT_TIME_EXPIRED, {S, S, S, K, W, K}},
      {"pit over excluded", HIT_EXCLUDED | HIT_PIT_IN, {PIT, PIT, W, K, K, K}},
      {"unnamed bit over finish", HIT_EVENT_FINISH | 0x2000, {K, B, K, W, W, W}},
      {"after finish over unnamed bit", 0x2000 | HIT_AFTER_FINISH, {W, B, W, K, S, S}},
      {"deleted over manual", HIT_MANUAL | HIT_DELETED, {GREY, GREY, W, K, R, R}},
      {"close over deleted", HIT_DELETED | HIT_CLOSED, {K, K, K, W, R, W}},
  });
}
