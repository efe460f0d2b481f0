// The penalty dialog on the run window: its handlers called on the shown form, the live
// update of the results list, cancel and apply.

#include <gmock/gmock.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <functional>

#include "QtRender.h"
#include "RunWindowDialogs.h"
#include "RunWindowFixture.h"
#include "ScriptedDialogs.h"
#include "controls/TEditableListView.h"
#include "timing/TcompetitorPenalizationForm.h"
#include "timing/TrunForm.h"

using namespace rwtest;

namespace {

class PenaltyFormTest : public RunWindowTest {
 protected:
  RunWindowDialogs runWindowDialogs;
  PenaltyFormTest() {
    form = std::make_unique<TrunForm>(nullptr, TrunForm::TPorts{0, 0}, dir.path() / "no-libraries");
    form->resize(1200, 640);
    form->setEvent(event.get());
    runForm = form.get();
  }
  ~PenaltyFormTest() override {
    form.reset();
    QApplication::processEvents();
  }

  // A race of four on the form, finishing in the order 101..104, two laps each.
  TRun* race() {
    TRun* run = newRun(4);
    run->setRunMode(2);
    form->showRun(run);
    form->sbGreenFlagClick();
    for (int lap = 0; lap < 3; ++lap) {
      for (int i = 0; i < 4; ++i) {
        run->addHit(static_cast<std::int64_t>(kT0) + 10000 + lap * 60000 + i * 1000, 101 + static_cast<unsigned>(i),
                    HIT_PASSING, std::string(), 1, 0, 0, 0);
      }
    }
    run->sortCompetitors();
    form->refreshResults();
    return run;
  }
  // A race of four whose winner, 101, has a total time of 1:25.000 over two laps.
  TRun* raceOf85() {
    TRun* run = newRun(4);
    run->setRunMode(2);
    form->showRun(run);
    form->sbGreenFlagClick();
    for (int i = 0; i < 4; ++i) {
      for (std::uint64_t at : {25000u, 85000u})
        run->addHit(static_cast<std::int64_t>(kT0 + at) + i * 1000, 101 + static_cast<unsigned>(i), HIT_PASSING,
                    std::string(), 1, 0, 0, 0);
    }
    run->sortCompetitors();
    form->refreshResults();
    return run;
  }
  TEditableListView& results() { return *form->findChild<TEditableListView*>(QStringLiteral("lvResults")); }
  static QString text(QWidget& w) {
    if (auto* label = qobject_cast<QLabel*>(&w)) return label->text();
    return static_cast<QLineEdit&>(w).text();
  }

  std::unique_ptr<TrunForm> form;
};

}  // namespace

TEST_F(PenaltyFormTest, HandlersOnTheShownForm) {
  TRun* run = race();
  TRunCompetitor* third = run->getCompetitor(2);
  results().SelectItem(2, 0);
  ScriptedDialogs dialogs;
  dialogs.onDialog([&](QDialog& d) {
    auto& f = static_cast<TcompetitorPenalizationForm&>(d);
    f.show();
    QApplication::processEvents();
    EXPECT_TRUE(f.eTargetTime->isEnabled());
    EXPECT_EQ(f.eRunPos->text(), QStringLiteral("3"));
    EXPECT_EQ(f.lCompetitorName->text(), QStringLiteral("3. Pilot 3"));
    for (int i = 0; i < 10; ++i) f.sbTimePenaltyUpClick();
    EXPECT_EQ(f.lTimePenalty->text(), QStringLiteral("+10.000"));
    // A typed time with blank hours: its final value is the base plus 5 s.
    const std::string plus5 = TRunCompetitor::formatDuration(f.editor.baseTime() + 5000);
    f.eTargetTime->setText(QStringLiteral("  ") + QString::fromLatin1(plus5.substr(2)));
    f.eTargetTimeChange();
    EXPECT_EQ(third->getTimePenalty(), 5000);
    // Two places down: the results list follows the competitor.
    f.sbPosPenaltyDownClick();
    f.sbPosPenaltyDownClick();
    f.sbPosPenaltyDownClick();  // already last: refused
    QApplication::sendPostedEvents();
    QApplication::processEvents();
    EXPECT_EQ(f.eTargetPos->text(), QStringLiteral("4"));
    EXPECT_EQ(results().getSelectedItem(), 3);
    f.mComment->setPlainText(QStringLiteral("Срезка"));
    renderToPng(f, QStringLiteral("competitorPenalizationForm"));
    f.hide();
    return QDialog::Accepted;
  });
  form->mCompetiorPenalizationClick();
  EXPECT_EQ(form->penalizedCompetitor, third);
  ASSERT_EQ(run->comments.size(), 1u);
  EXPECT_EQ(u8(run->comments[0].text), "Срезка");
  EXPECT_EQ(run->comments[0].time, kT0 / 1000);
}

TEST_F(PenaltyFormTest, CancelRestoresAllFourAndTheStamp) {
  TRun* run = race();
  TRunCompetitor* second = run->getCompetitor(1);
  second->setPositionPenalty(1);
  second->setPenaltyOrder(1);
  run->getCompetitor(3)->setPositionPenalty(-1);
  run->getCompetitor(3)->setPenaltyOrder(2);
  run->sortCompetitors();
  std::vector<TRunCompetitor*> before;
  for (int i = 0; i < 4; ++i) before.push_back(run->getCompetitor(static_cast<std::uint32_t>(i)));
  int row = 0;
  while (run->getCompetitor(static_cast<std::uint32_t>(row)) != second) ++row;
  results().SelectItem(row, 0);
  ScriptedDialogs dialogs;
  dialogs.onDialog([&](QDialog& d) {
    auto& f = static_cast<TcompetitorPenalizationForm&>(d);
    f.show();
    QApplication::processEvents();
    f.sbLapsPenaltyUpClick();
    f.sbTimePenaltyUpClick();
    f.sbBestLapPenaltyDownClick();
    f.sbPosPenaltyUpClick();  // back to no move: the sort clears its stamp
    EXPECT_EQ(second->getPenaltyOrder(), 0);
    f.mComment->setPlainText(QStringLiteral("not kept"));
    f.hide();
    return QDialog::Rejected;
  });
  form->mCompetiorPenalizationClick();
  EXPECT_EQ(second->getLapsPenalty(), 0);
  EXPECT_EQ(second->getTimePenalty(), 0);
  EXPECT_EQ(second->getBestLapPenalty(), 0);
  EXPECT_EQ(second->getPositionPenalty(), 1);
  EXPECT_EQ(second->getPenaltyOrder(), 1);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(run->getCompetitor(static_cast<std::uint32_t>(i)), before[static_cast<std::size_t>(i)]);
  EXPECT_TRUE(run->comments.empty());
}

TEST_F(PenaltyFormTest, WithoutARowOnlyTheCommentIsUsable) {
  TRun* run = race();
  results().SelectItem(-1, 0);
  ScriptedDialogs dialogs;
  dialogs.onDialog([&](QDialog& d) {
    auto& f = static_cast<TcompetitorPenalizationForm&>(d);
    f.show();
    QApplication::processEvents();
    EXPECT_FALSE(f.eTargetLaps->isEnabled());
    f.sbLapsPenaltyUpClick();
    f.mComment->setPlainText(QStringLiteral("Общий комментарий"));
    f.hide();
    return QDialog::Accepted;
  });
  form->mCompetiorPenalizationClick();
  EXPECT_EQ(run->comments.size(), 1u);
  for (TRunCompetitor* c : run->competitors) EXPECT_EQ(c->getLapsPenalty(), 0);
}

// Final values typed as a hand types them, key by key with the cursor placed by the arrows,
// or over the whole field selected: every key lands, and the penalty is the typed value's.
TEST_F(PenaltyFormTest, TypedFinalValuesHoldKeyByKeyAndOverASelection) {
  TRun* run = raceOf85();
  TRunCompetitor* winner = run->getCompetitor(0);
  ASSERT_EQ(winner->getTotalTime(), 85000);
  results().SelectItem(0, 0);
  struct Case {
    const char* field;
    int rights;  // presses of Right after Home (each skips a separator too); -1: all selected
    const char* keys;
    const char* shown;
    std::function<std::int32_t(const TRunCompetitor&)> penalty;
    std::int32_t want;
  };
  auto time = [](const TRunCompetitor& c) { return c.getTimePenalty(); };
  auto best = [](const TRunCompetitor& c) { return c.getBestLapPenalty(); };
  auto laps = [](const TRunCompetitor& c) { return c.getLapsPenalty(); };
  auto place = [](const TRunCompetitor& c) { return c.getPositionPenalty(); };
  const std::int32_t bestLap = winner->getBestLapTime();
  ASSERT_EQ(bestLap, 60000);
  const Case cases[] = {
      // 1:25.000 typed as 00:01:30.000 is five seconds more.
      {"eTargetTime", -1, "00:01:30.000", "00:01:30.000", time, 5000},
      {"eTargetTime", -1, "000130000", "00:01:30.000", time, 5000},
      {"eTargetTime", 4, "30", "00:01:30.000", time, 5000},
      {"eTargetTime", 4, "59", "00:01:59.000", time, 34000},
      {"eTargetTime", 6, "250", "00:01:25.250", time, 250},
      {"eTargetBestLap", -1, "00:01:02.500", "00:01:02.500", best, 2500},
      {"eTargetBestLap", 4, "05", "00:01:05.000", best, 5000},
      {"eTargetLaps", -1, "12", "12", laps, 12 - winner->getLaps()},
      {"eTargetPos", -1, "3", "3", place, 2},
  };
  ScriptedDialogs dialogs;
  dialogs.onDialog([&](QDialog& d) {
    auto& f = static_cast<TcompetitorPenalizationForm&>(d);
    f.show();
    QApplication::processEvents();
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.field) + " " + c.keys);
      QTest::mouseClick(f.Button3, Qt::LeftButton);  // "Сброс": every penalty back to 0
      auto* field = f.findChild<QLineEdit*>(QString::fromLatin1(c.field));
      field->setFocus();
      if (c.rights < 0) {
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
      } else {
        QTest::keyClick(field, Qt::Key_Home);
        for (int i = 0; i < c.rights; ++i) QTest::keyClick(field, Qt::Key_Right);
      }
      for (const char* key = c.keys; *key != '\0'; ++key) QTest::keyClicks(field, QString(QLatin1Char(*key)));
      EXPECT_EQ(field->displayText(), QString::fromLatin1(c.shown));
      EXPECT_EQ(c.penalty(*winner), c.want);
    }
    // The Part's case, applied: the run's time of the winner is now 1:30.000.
    QTest::mouseClick(f.Button3, Qt::LeftButton);
    f.eTargetTime->setFocus();
    QTest::keyClick(f.eTargetTime, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(f.eTargetTime, QStringLiteral("00:01:30.000"));
    EXPECT_EQ(f.lTimePenalty->text(), QStringLiteral("+05.000"));
    f.hide();
    return QDialog::Accepted;
  });
  form->mCompetiorPenalizationClick();
  EXPECT_EQ(winner->getTimePenalty(), 5000);
  EXPECT_EQ(winner->getLapsPenalty(), 0);
}

// Enter in a final value presses no button: the typed penalties stay, the dialog stays
// open, and the field shows the value in effect.
TEST_F(PenaltyFormTest, EnterInAFinalValuePressesNothing) {
  TRun* run = raceOf85();
  TRunCompetitor* winner = run->getCompetitor(0);
  results().SelectItem(0, 0);
  ScriptedDialogs dialogs;
  dialogs.onDialog([&](QDialog& d) {
    auto& f = static_cast<TcompetitorPenalizationForm&>(d);
    f.show();
    QApplication::processEvents();
    struct Case {
      QLineEdit* field;
      const char* keys;
      const char* shownAfterEnter;
    };
    const Case cases[] = {
        {f.eTargetTime, "00:01:30.000", "00:01:30.000"},
        {f.eTargetBestLap, "00:01:01.000", "00:01:01.000"},
        {f.eTargetLaps, "5", "5"},
        {f.eTargetPos, "9", "4"},  // past the last place: the last place, shown once typing ends
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.keys);
      c.field->setFocus();
      QTest::keyClick(c.field, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(c.field, QString::fromLatin1(c.keys));
      QTest::keyClick(c.field, Qt::Key_Return);
      EXPECT_TRUE(f.isVisible());
      EXPECT_EQ(c.field->text(), QString::fromLatin1(c.shownAfterEnter));
    }
    EXPECT_EQ(winner->getTimePenalty(), 5000);
    EXPECT_EQ(winner->getBestLapPenalty(), 1000);
    EXPECT_EQ(winner->getLapsPenalty(), 5 - winner->getLaps());
    EXPECT_EQ(winner->getPositionPenalty(), 3);
    for (QPushButton* button : {f.Button1, f.Button2, f.Button3}) EXPECT_FALSE(button->isDefault());
    f.hide();
    return QDialog::Accepted;
  });
  form->mCompetiorPenalizationClick();
  EXPECT_EQ(winner->getTimePenalty(), 5000);
}

// A final time or best lap left with blanks (typed "1:30") counts its blanks as zeros while
// typed; once the field is left it shows that value, never the half-typed text.
TEST_F(PenaltyFormTest, AFinalTimeLeftIncompleteShowsTheValueInEffect) {
  TRun* run = raceOf85();
  TRunCompetitor* winner = run->getCompetitor(0);
  results().SelectItem(0, 0);
  ScriptedDialogs dialogs;
  dialogs.onDialog([&](QDialog& d) {
    auto& f = static_cast<TcompetitorPenalizationForm&>(d);
    f.show();
    QApplication::processEvents();
    struct Case {
      QLineEdit* field;
      const char* keys;
      const char* typed;
      const char* left;
      std::function<std::int32_t()> penalty;
      std::int32_t want;
    };
    const Case cases[] = {
        {f.eTargetTime, "1:30", "1 :30:  .   ", "10:30:00.000", [&] { return winner->getTimePenalty(); },
         37800000 - 85000},
        {f.eTargetBestLap, "0001", "00:01:  .   ", "00:01:00.000", [&] { return winner->getBestLapPenalty(); }, 0},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.keys);
      c.field->setFocus();
      QTest::keyClick(c.field, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(c.field, QString::fromLatin1(c.keys));
      EXPECT_EQ(c.field->displayText(), QString::fromLatin1(c.typed));
      EXPECT_EQ(c.penalty(), c.want);
      QTest::keyClick(c.field, Qt::Key_Tab);
      EXPECT_FALSE(c.field->hasFocus());
      EXPECT_EQ(c.field->displayText(), QString::fromLatin1(c.left));
      EXPECT_EQ(c.penalty(), c.want);
    }
    f.hide();
    return QDialog::Accepted;
  });
  form->mCompetiorPenalizationClick();
}

// Final laps typed far past any race, or spun past them, are refused: the laps penalty keeps
// its value instead of wrapping around.
TEST_F(PenaltyFormTest, FinalLapsPastTheirRangeAreRefused) {
  TRun* run = raceOf85();
  TRunCompetitor* winner = run->getCompetitor(0);
  ASSERT_EQ(winner->getLaps(), 1);
  results().SelectItem(0, 0);
  ScriptedDialogs dialogs;
  dialogs.onDialog([&](QDialog& d) {
    auto& f = static_cast<TcompetitorPenalizationForm&>(d);
    f.show();
    QApplication::processEvents();
    auto* up = f.findChild<QToolButton*>(QStringLiteral("sbLapsPenaltyUp"));
    EXPECT_NE(up, nullptr);
    if (up == nullptr) return int(QDialog::Rejected);
    const auto typeLaps = [&f](const char* keys) {
      f.eTargetLaps->setFocus();
      QTest::keyClick(f.eTargetLaps, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(f.eTargetLaps, QString::fromLatin1(keys));
    };
    // Pasted over the field at once: typed key by key, the keys before the last would be
    // taken as they come.
    QApplication::clipboard()->setText(QStringLiteral("-2147483648"));
    f.eTargetLaps->setFocus();
    QTest::keyClick(f.eTargetLaps, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(f.eTargetLaps, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(f.eTargetLaps->text(), QStringLiteral("-2147483648"));
    EXPECT_EQ(winner->getLapsPenalty(), 0);
    // The largest final the laps hold is taken; one more lap by the spin button is not.
    typeLaps("2147483647");
    EXPECT_EQ(winner->getLapsPenalty(), 2147483646);
    QTest::mouseClick(up, Qt::LeftButton);
    EXPECT_EQ(winner->getLapsPenalty(), 2147483646);
    EXPECT_EQ(f.eTargetLaps->text(), QStringLiteral("2147483647"));
    f.hide();
    return int(QDialog::Rejected);
  });
  form->mCompetiorPenalizationClick();
  EXPECT_EQ(winner->getLapsPenalty(), 0);
}
