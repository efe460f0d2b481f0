// The penalty dialog on the run window: its handlers called on the shown form, the live
// update of the results list, cancel and apply.

#include <gmock/gmock.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>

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
