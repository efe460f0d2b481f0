// The run window's devices and manual passings: the scoreboard's refresh and the dialog of
// a hand-entered passing.

#include <QLineEdit>
#include <QListWidget>
#include <QToolButton>

#include "controls/QtText.h"
#include "controls/TDialogs.h"
#include "core/RunFlags.h"
#include "core/TRun.h"
#include "timing/TManualPass.h"
#include "timing/TScoreboardDriver.h"
#include "timing/TrunForm.h"
#include "timing/TselectManualPassForm.h"
#include "ui_TrunForm.h"

void TrunForm::bindDevices() {
  connect(ui->sbManualPass, &QToolButton::clicked, this, &TrunForm::sbManualPassClick);
  if (selectManualPassForm == nullptr) {
    selectManualPassForm = new TselectManualPassForm(this);
    connect(selectManualPassForm, &QObject::destroyed, [] { selectManualPassForm = nullptr; });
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
