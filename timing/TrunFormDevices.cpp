// The run window's devices and manual passings: the scoreboard's refresh and the dialog of
// a hand-entered passing.

#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QToolButton>

#include "controls/QtText.h"
#include "controls/TDialogs.h"
#include "controls/TEditableListView.h"
#include "core/RunFlags.h"
#include "core/TRun.h"
#include "core/TRunCompetitor.h"
#include "platform/Clock.h"
#include "timing/TManualPass.h"
#include "timing/TScoreboardDriver.h"
#include "timing/TcompetitorPenalizationForm.h"
#include "timing/TrunForm.h"
#include "timing/TselectManualPassForm.h"
#include "ui_TrunForm.h"

void TrunForm::bindDevices() {
  connect(ui->sbManualPass, &QToolButton::clicked, this, &TrunForm::sbManualPassClick);
  if (selectManualPassForm == nullptr) {
    selectManualPassForm = new TselectManualPassForm(this);
    connect(selectManualPassForm, &QObject::destroyed, [] { selectManualPassForm = nullptr; });
  }
  if (competitorPenalizationForm == nullptr) {
    competitorPenalizationForm = new TcompetitorPenalizationForm(this);
    connect(competitorPenalizationForm, &QObject::destroyed, [] { competitorPenalizationForm = nullptr; });
  }
}

void TrunForm::refreshScoreboard() {
  TRun* run = activeRun() != nullptr ? activeRun() : displayedRun();
  TScoreboardDriver(scoreboard()).refresh(run);
}

void TrunForm::sbManualPassClick() {
  TManualPass pass;
  if (selectManualPassForm == nullptr || !pass.begin(activeRun())) return;
  TselectManualPassForm& form = *selectManualPassForm;
  form.prepare(pass.outOfLeaderLines(), pass.allLines());
  if (kqt::dialogs().execDialog(form) != QDialog::Accepted) return;
  const std::optional<std::uint32_t> transponder = pass.chosenTransponder(
      form.inputUsed, TselectManualPassForm::selectedRow(*form.lbOutOfLeaderCompetitors),
      TselectManualPassForm::selectedRow(*form.lbAllRunCompetitors), kqt::toAnsi(form.eTransponderNum->text()));
  if (!transponder) return;
  pass.add(*transponder);
  if ((pass.run()->getRunState() & RUN_FINISHED) == 0) refreshScoreboard();
  if (TRun* shown = displayedRun(); shown != nullptr) {
    ui->lvRun->clearSelection();
    setRunRows(shown->hitCount(), true);
    refreshResults();
  }
}

void TrunForm::mCompetiorPenalizationClick() {
  TRun* run = displayedRun();
  if (run == nullptr || competitorPenalizationForm == nullptr) return;
  TcompetitorPenalizationForm& form = *competitorPenalizationForm;
  const int row = ui->lvResults->getSelectedItem();
  TRunCompetitor* competitor = row >= 0 ? run->getCompetitor(static_cast<std::uint32_t>(row)) : nullptr;
  penalizedCompetitor = competitor;
  form.openFor(run, competitor, row);
  const int result = form.showModalFor(poster());
  if (result == QDialog::Rejected) {
    if (competitor == nullptr) return;
    form.editor.restore();
    run->sortCompetitors();
    refreshResults();
    run->saveEvent();
    return;
  }
  const QString comment = form.mComment->toPlainText();
  if (result == QDialog::Accepted && !comment.isEmpty()) {
    const auto seconds = static_cast<std::uint32_t>(platform::currentClock().systemMs() / 1000);
    run->comments.push_back(TCommentItem{seconds, kqt::toAnsi(comment)});
    showComments(run);
  }
  run->saveEvent();
}

void TrunForm::onPenalizationUpdate() {
  TRun* run = displayedRun();
  if (run != nullptr && penalizedCompetitor != nullptr) {
    const int count = ui->lvResults->itemCount();
    for (int row = 0; row < count; ++row) {
      if (run->getCompetitor(static_cast<std::uint32_t>(row)) == penalizedCompetitor) {
        ui->lvResults->SelectItem(row, ui->lvResults->getSelectedSubItem());
        break;
      }
    }
  }
  refreshResults();
}
