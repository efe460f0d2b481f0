// The penalty dialog's limits, typed values, texts and the cancel that puts everything back.

#include <gmock/gmock.h>

#include "RunWindowFixture.h"
#include "timing/TPenaltyEditor.h"

using namespace rwtest;

namespace {

class PenaltyEditorTest : public RunWindowTest {
 protected:
  // A race of five, two laps each, finishing in the order 101..105.
  TRun* race() {
    TRun* run = newRun(5);
    run->setRunMode(2);
    logic->showRun(run);
    logic->sbGreenFlagClick();
    for (int lap = 1; lap <= 3; ++lap) {  // the first crossing starts lap 1
      for (int i = 0; i < 5; ++i) controller.passing(101 + i, kT0 + lap * 60000 + i * 1000);
    }
    deliverPassings();
    run->sortCompetitors();
    return run;
  }
  // Opens the editor on the results row of a place, as the run window does.
  TRunCompetitor* openAt(TPenaltyEditor& editor, TRun* run, int place) {
    TRunCompetitor* c = run->getCompetitor(static_cast<std::uint32_t>(place - 1));
    editor.open(run, c, place - 1);
    editor.show();
    return c;
  }
  static int placeOf(TRun* run, const TRunCompetitor* c) {
    for (int i = 0; i < run->competitorCount(); ++i) {
      if (run->getCompetitor(static_cast<std::uint32_t>(i)) == c) return i + 1;
    }
    return 0;
  }
};

}  // namespace

TEST_F(PenaltyEditorTest, SpinLimitsAndTexts) {
  TRun* run = race();
  TPenaltyEditor editor;
  TRunCompetitor* c = openAt(editor, run, 1);
  ASSERT_EQ(c->getLaps(), 2);
  int downs = 0;
  while (editor.lapsDown()) ++downs;
  EXPECT_EQ(downs, 2);
  EXPECT_EQ(editor.texts().targetLaps, "0");
  EXPECT_EQ(editor.texts().lapsPenalty, "-2");
  for (int i = 0; i < 10; ++i) editor.timeStep(1000);
  EXPECT_EQ(c->getTimePenalty(), 10000);
  EXPECT_EQ(editor.texts().timePenalty, "+10.000");
  editor.bestLapStep(-1000);
  EXPECT_EQ(editor.texts().bestLapPenalty, "-01.000");
  editor.timeStep(-80000);
  EXPECT_EQ(editor.texts().timePenalty, "-1:10.000");
  EXPECT_FALSE(editor.positionUp());  // first place
  EXPECT_EQ(editor.texts().posPenalty, "0");
  TPenaltyEditor last;
  openAt(last, run, 5);
  EXPECT_FALSE(last.positionDown());
  EXPECT_TRUE(last.positionUp());
  EXPECT_EQ(last.texts().posPenalty, "-1");
}

TEST_F(PenaltyEditorTest, TypedValues) {
  struct Case {
    const char* name;
    int field;  // 0 laps, 1 time, 2 position, 3 best lap
    std::string text;
    bool changed;
    std::int32_t penalty;  // of that field, relative to the base where it says so
  };
  TRun* run = race();
  TPenaltyEditor editor;
  TRunCompetitor* c = openAt(editor, run, 3);
  const std::int32_t base = editor.baseTime();
  const std::string plus5 = TRunCompetitor::formatDuration(base + 5000);
  const std::string blanks = "  :" + plus5.substr(3);  // hours typed as blanks
  const Case cases[] = {
      {"laps 7", 0, "7", true, 5},
      {"laps text", 0, "x7", false, 5},
      {"time +5 s", 1, plus5, true, 5000},
      {"time with blank hours", 1, blanks, true, 5000},
      {"time half typed", 1, "00:0", false, 5000},
      {"position 0 is first", 2, "0", true, -2},
      {"position past the last", 2, "99", true, 2},
      {"position empty", 2, "", false, 2},
      {"best lap", 3, TRunCompetitor::formatDuration(c->getBestLapTime() + 1500), true, 1500},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    bool changed = false;
    std::int32_t penalty = 0;
    switch (k.field) {
      case 0:
        changed = editor.typedLaps(k.text);
        penalty = c->getLapsPenalty();
        break;
      case 1:
        changed = editor.typedTime(k.text);
        penalty = c->getTimePenalty();
        break;
      case 2:
        changed = editor.typedPosition(k.text);
        penalty = c->getPositionPenalty();
        break;
      default:
        changed = editor.typedBestLap(k.text);
        penalty = c->getBestLapPenalty();
        break;
    }
    EXPECT_EQ(changed, k.changed);
    EXPECT_EQ(penalty, k.penalty);
  }
  EXPECT_EQ(TPenaltyEditor::parseDuration("00:01:30.000"), 90000);
  EXPECT_EQ(TPenaltyEditor::parseDuration("  :01:30.5  "), 90500);
}

TEST_F(PenaltyEditorTest, AnOpeningShowsThePlaceWithoutAndWithTheMove) {
  TRun* run = race();
  TRunCompetitor* third = run->getCompetitor(2);
  third->setPositionPenalty(2);
  third->setPenaltyOrder(1);
  run->sortCompetitors();
  ASSERT_EQ(placeOf(run, third), 5);
  TPenaltyEditor editor;
  editor.open(run, third, 4);
  editor.show();
  EXPECT_EQ(editor.texts().runPos, "3");
  EXPECT_EQ(editor.texts().targetPos, "5");
  EXPECT_EQ(editor.nextPenaltyOrder(), 2);
}

TEST_F(PenaltyEditorTest, CancelPutsBackAllFourAndTheOrderStamp) {
  TRun* run = race();
  TRunCompetitor* second = run->getCompetitor(1);
  // An earlier opening moved the second down one, stamp 1.
  second->setPositionPenalty(1);
  second->setPenaltyOrder(1);
  TRunCompetitor* fourth = run->getCompetitor(3);
  fourth->setPositionPenalty(-1);
  fourth->setPenaltyOrder(2);
  run->sortCompetitors();
  const std::vector<TRunCompetitor*> before = {run->getCompetitor(0), run->getCompetitor(1), run->getCompetitor(2),
                                               run->getCompetitor(3), run->getCompetitor(4)};
  TPenaltyEditor editor;
  editor.open(run, second, placeOf(run, second) - 1);
  editor.show();
  const TPenaltyValues original = editor.current();
  editor.lapsUp();
  editor.timeStep(3000);
  editor.bestLapStep(2000);
  editor.positionDown();
  EXPECT_EQ(second->getPenaltyOrder(), 3);
  ASSERT_TRUE(editor.restore());
  EXPECT_EQ(editor.current(), original);
  run->sortCompetitors();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(run->getCompetitor(static_cast<std::uint32_t>(i)), before[i]) << i;
}

TEST_F(PenaltyEditorTest, WithoutACompetitorNothingChanges) {
  TRun* run = race();
  TPenaltyEditor editor;
  editor.open(run, nullptr, -1);
  editor.show();
  EXPECT_FALSE(editor.lapsUp());
  EXPECT_FALSE(editor.positionDown());
  EXPECT_FALSE(editor.typedTime("00:00:01.000"));
  EXPECT_FALSE(editor.reset());
  EXPECT_FALSE(editor.restore());
  EXPECT_TRUE(editor.texts().competitorName.empty());
}

// The race goes on while the dialog is open: the run's values shown follow it, but the one a
// final value is being typed against holds from its first key until the typing ends; the
// typed value keeps meaning its difference to what was shown when typing began.
TEST_F(PenaltyEditorTest, TheRunValuesFollowTheRaceButTheOneTypedAgainstHolds) {
  TRun* run = race();
  TPenaltyEditor editor;
  TRunCompetitor* c = openAt(editor, run, 3);
  ASSERT_EQ(c->getTransponder(), 103u);
  std::uint64_t at = kT0 + 3 * 60000 + 2000;
  const auto lap = [&] {
    at += 30000;  // a lap more than anyone, the fastest
    controller.passing(103, at);
    deliverPassings();
    editor.followRace();
  };
  const auto duration = [](std::int32_t ms) { return TRunCompetitor::formatDuration(ms); };

  // The place typed: "4" is one after the third, where he was when the key was typed; he
  // leads the run a lap later, and the place he was typed against holds.
  editor.typingBegins(TPenaltyField::Position);
  ASSERT_TRUE(editor.typedPosition("4"));
  EXPECT_EQ(c->getPositionPenalty(), 1);
  lap();
  EXPECT_EQ(editor.texts().runPos, "3");
  EXPECT_EQ(editor.texts().targetPos, "4");
  EXPECT_EQ(editor.texts().runLaps, std::to_string(c->getLaps()));
  EXPECT_EQ(editor.texts().runTime, duration(c->getTotalTime()));
  EXPECT_EQ(editor.texts().runBestLap, duration(30000));
  editor.typingEnds();
  editor.followRace();
  EXPECT_EQ(editor.texts().runPos, "1");
  EXPECT_EQ(editor.texts().targetPos, "2");

  // The time typed: its run value holds through a lap, the others follow.
  const std::string shown = editor.texts().runTime;
  const std::string laps = editor.texts().runLaps;
  editor.typingBegins(TPenaltyField::Time);
  ASSERT_TRUE(editor.typedTime(duration(*TPenaltyEditor::parseDuration(shown) + 5000)));
  lap();
  EXPECT_EQ(editor.texts().runTime, shown);
  EXPECT_NE(editor.texts().runLaps, laps);
  EXPECT_EQ(editor.texts().runLaps, std::to_string(c->getLaps()));
  EXPECT_TRUE(editor.typedTime(duration(*TPenaltyEditor::parseDuration(shown) + 5000)));
  EXPECT_EQ(c->getTimePenalty(), 5000);
  // Typing over: the time follows again, the penalty stays what was typed.
  editor.typingEnds();
  editor.followRace();
  EXPECT_EQ(editor.texts().runTime, duration(c->getTotalTime()));
  EXPECT_EQ(editor.texts().targetTime, duration(c->getTotalTime() + 5000));
  EXPECT_EQ(c->getTimePenalty(), 5000);
}
