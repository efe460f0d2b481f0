// Hand-entered passings: the moment of the key press, the two lists, the operator's choice.

#include <gmock/gmock.h>

#include "RunWindowFixture.h"
#include "timing/TManualPass.h"

using namespace rwtest;
using ::testing::ElementsAre;

namespace {

// Tests TManualPass without any dialog: begin() fixes the run, the moment and the two lists,
// chosenTransponder() turns the operator's input into a transponder or nothing, and add() enters
// the passing. The calls depend on that order, since the later ones work on what begin() stored.
// race() supplies a run with two competitors on the leader's lap, one behind and one not started.
class ManualPassTest : public RunWindowTest {
 protected:
  // A race of four: 101 two laps, 102 two laps, 103 one lap, 104 never passes.
  TRun* race() {
    TRun* run = newRun(4);
    run->setRunMode(2);
    logic->showRun(run);
    logic->sbGreenFlagClick();
    for (int lap = 0; lap < 3; ++lap) {
      controller.passing(101, kT0 + 10000 + lap * 60000);
      controller.passing(102, kT0 + 11000 + lap * 60000);
      if (lap < 2) controller.passing(103, kT0 + 12000 + lap * 60000);
    }
    // The passings wait in the simulated controller until this call, so the run has none of them
    // before it.
    deliverPassings();
    return run;
  }
};

}  // namespace

TEST_F(ManualPassTest, TheUpperListHoldsThoseOffTheLeadersLapAndTheUnstarted) {
  TRun* run = race();
  TManualPass pass;
  ASSERT_TRUE(pass.begin(run));
  EXPECT_THAT(pass.allLines(), ElementsAre("1 Pilot 1", "2 Pilot 2", "3 Pilot 3", "4 Pilot 4"));
  // 102 is missing because it has as many laps as the leader, 101, though it crosses a second
  // later.
  EXPECT_THAT(pass.outOfLeaderLines(), ElementsAre("3 Pilot 3", "4 Pilot 4"));
  // Nobody started: the leader is listed too, while it has not started.
  logic->dropRuns();
  TRun* unstarted = newRun(3);
  // The same object is begun again and again; each begin() replaces the lists of the previous run.
  ASSERT_TRUE(pass.begin(unstarted));
  EXPECT_EQ(pass.allLines().size(), 3u);
  EXPECT_EQ(pass.outOfLeaderLines().size(), 3u);
  // No competitor, no leader: both lists are empty.
  TRun* none = newRun(0);
  ASSERT_TRUE(pass.begin(none));
  EXPECT_TRUE(pass.allLines().empty());
  EXPECT_TRUE(pass.outOfLeaderLines().empty());
  EXPECT_FALSE(pass.begin(nullptr));
}

TEST_F(ManualPassTest, TheEntryCarriesTheSecondOfTheKeyPress) {
  TRun* run = race();
  // The extra 640 ms are there to be cut off: the entry is expected at 300000, a whole second.
  clock.setSystemMs(kT0 + 300000 + 640);
  TManualPass pass;
  ASSERT_TRUE(pass.begin(run));
  clock.setSystemMs(kT0 + 320000);  // chosen 20 s later
  // Input 0 means the upper list, and its row 0 is 103, the first competitor off the leader's lap.
  // The lower row and the text are ignored.
  const auto transponder = pass.chosenTransponder(0, 0, -1, "");
  ASSERT_EQ(transponder, 103u);
  TRunHit* hit = pass.add(*transponder);
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->time, kT0 + 300000);
  EXPECT_EQ(hit->flags & (HIT_MANUAL | HIT_PASSING), HIT_MANUAL | HIT_PASSING);
}

TEST_F(ManualPassTest, ChoicesThatGiveNoTransponder) {
  struct Case {
    int input, upper, lower;
    std::string text;
    std::optional<std::uint32_t> transponder;
  };
  TRun* run = race();
  TManualPass pass;
  ASSERT_TRUE(pass.begin(run));
  // Only the input in use counts, even when others hold a valid choice. Row 7 lies past the four
  // lines and gives nothing. Typed numbers run from 1 to 2147483647, the largest signed 32-bit
  // value, except 65534 and 65535; trailing characters as in "12a" spoil the whole text.
  const Case cases[] = {
      {0, -1, 0, "12", std::nullopt},  // upper list used, nothing selected there
      {1, -1, 1, "", 102u},           {1, -1, 7, "", std::nullopt},         {2, 0, 0, "12", 12u},
      {2, 0, 0, "0", std::nullopt},   {2, 0, 0, "abc", std::nullopt},       {2, 0, 0, "", std::nullopt},
      {2, 0, 0, "-5", std::nullopt},  {2, 0, 0, "65534", std::nullopt},     {2, 0, 0, "65535", std::nullopt},
      {2, 0, 0, "65533", 65533u},     {2, 0, 0, "2147483647", 2147483647u}, {2, 0, 0, "2147483648", std::nullopt},
      {2, 0, 0, "12a", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pass.chosenTransponder(c.input, c.upper, c.lower, c.text), c.transponder)
        << c.input << " '" << c.text << "'";
  }
}

TEST_F(ManualPassTest, ATypedTransponderOfNoCompetitorAddsOne) {
  TRun* run = race();
  const int before = run->competitorCount();
  TManualPass pass;
  ASSERT_TRUE(pass.begin(run));
  // Dereferencing without a check is fine for "12", which is a valid number; other texts can give
  // an empty optional.
  ASSERT_NE(pass.add(*TManualPass::typedTransponder("12")), nullptr);
  EXPECT_EQ(run->competitorCount(), before + 1);
}

TEST_F(ManualPassTest, ARunClosedDuringTheDialogStillGetsThePassing) {
  TRun* run = race();
  TManualPass pass;
  ASSERT_TRUE(pass.begin(run));
  // While the dialog is open another run takes over the timing.
  logic->dropRuns();
  TRun* other = newRun(2);
  logic->showRun(other);
  // Warmup makes the other run the active one, so an add() that asked for the active run would hit
  // the wrong log.
  logic->sbWarmupClick();
  ASSERT_EQ(logic->activeRun(), other);
  const std::int32_t hits = other->hitCount();
  ASSERT_NE(pass.add(104), nullptr);
  // An unchanged count shows that nothing leaked into the run now being timed.
  EXPECT_EQ(other->hitCount(), hits);
  bool found = false;
  // 104 never passes in race(), so a manual hit of it can only come from add().
  for (TRunHit* h : run->runLog()) found = found || (h->transponder == 104 && (h->flags & HIT_MANUAL) != 0);
  EXPECT_TRUE(found);
}
