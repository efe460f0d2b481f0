// The run window's devices and manual passings: the scoreboard's refresh and the dialog of
// a hand-entered passing.

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <optional>

#include "controls/QtText.h"
#include "controls/TDialogs.h"
#include "controls/TEditableListView.h"
#include "core/RunFlags.h"
#include "core/TRun.h"
#include "core/TRunCompetitor.h"
#include "platform/Clock.h"
#include "platform/Cp1251.h"
#include "platform/Prompts.h"
#include "platform/TextFormat.h"
#include "timing/LostObjects.h"
#include "timing/TManualPass.h"
#include "timing/TScoreboardDriver.h"
#include "timing/TcompetitorPenalizationForm.h"
#include "timing/TrunForm.h"
#include "timing/TselectManualPassForm.h"
#include "ui_TrunForm.h"

namespace {

// The bar starts at its top level, 16, and cannot go below 1, so no position stands for 0. The
// level is set here, before the caller connects valueChanged, so building the bar sends nothing to
// a device.
QSlider* brightnessBar(QWidget* parent, const char* name) {
  auto* bar = new QSlider(Qt::Horizontal, parent);
  bar->setObjectName(QString::fromLatin1(name));
  bar->setRange(1, 16);
  bar->setValue(16);
  bar->setPageStep(1);
  bar->setTickPosition(QSlider::TicksBelow);
  return bar;
}

// An empty hint leaves the button without a tooltip. The parent owns the button, so the form's
// pointers to these buttons must not be deleted.
QPushButton* deviceButton(QWidget* parent, const char* name, const QString& caption, const QString& hint) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setToolTip(hint);
  return button;
}

// Whole seconds, the fraction dropped: 1999 ms gives 1. The repeater checks below take this value
// beside a slot's lastHeard, so both must stay in the same unit.
std::int64_t currentSecond() { return static_cast<std::int64_t>(platform::currentClock().systemMs() / 1000); }

}  // namespace

// Must run once, after the form's timers exist: a second call would create the controls again and
// connect the timers twice.
void TrunForm::bindDevices() {
  QGroupBox* box = ui->GroupBox1;
  auto* grid = new QGridLayout(box);
  Button1 = deviceButton(box, "Button1", QStringLiteral("Очистить\n табло"), QString());
  Button2 = deviceButton(box, "Button2", QStringLiteral("Обновить табло"), QString());
  tbScoreboardBrightness = brightnessBar(box, "tbScoreboardBrightness");
  bLightsOff = deviceButton(box, "bLightsOff", QStringLiteral("Выкл. светофор"), QStringLiteral("Погасить огни"));
  bStopLights = deviceButton(box, "bStopLights", QStringLiteral("Стоп"), QStringLiteral("Финишные сигналы"));
  bStartLights =
      deviceButton(box, "bStartLights", QStringLiteral("Старт"), QStringLiteral("Стартовая последовательность"));
  tbLightsBrightness = brightnessBar(box, "tbLightsBrightness");
  // The grid's rows 0 and 1 hold the scoreboard controls, rows 2 and 3 the lights. The last two
  // numbers are spans: 2, 1 makes this button two rows tall, while 1, 2 puts the start button
  // across columns 0 and 1.
  grid->addWidget(Button1, 0, 0, 2, 1);
  grid->addWidget(Button2, 0, 1, 2, 1);
  grid->addWidget(new QLabel(QStringLiteral("Яркость табло"), box), 0, 2);
  grid->addWidget(tbScoreboardBrightness, 1, 2);
  grid->addWidget(bLightsOff, 2, 0);
  grid->addWidget(bStopLights, 2, 1);
  grid->addWidget(bStartLights, 3, 0, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("Яркость светофора"), box), 2, 2);
  grid->addWidget(tbLightsBrightness, 3, 2);
  connect(Button1, &QPushButton::clicked, this, &TrunForm::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &TrunForm::Button2Click);
  connect(bLightsOff, &QPushButton::clicked, this, &TrunForm::bLightsOffClick);
  connect(bStopLights, &QPushButton::clicked, this, &TrunForm::bStopLightsClick);
  connect(bStartLights, &QPushButton::clicked, this, &TrunForm::bStartLightsClick);
  // A move only: the lights' brightness is not resent on its own.
  connect(tbScoreboardBrightness, &QSlider::valueChanged, this, &TrunForm::tbScoreboardBrightnessChange);
  connect(tbLightsBrightness, &QSlider::valueChanged, this, &TrunForm::tbLightsBrightnessChange);
  connect(scBrightTimer, &QTimer::timeout, this, &TrunForm::scBrightTimerTimer);
  connect(Timer1, &QTimer::timeout, this, &TrunForm::Timer1Timer);
  // From here on each timeout sends the scoreboard its brightness again, with no move of the bar
  // needed.
  scBrightTimer->start();
  drawStatusBar();
  connect(ui->sbManualPass, &QToolButton::clicked, this, &TrunForm::sbManualPassClick);
}

// The timed run has precedence over the shown one, so browsing another run during a race does not
// change what the scoreboard displays. With neither, the driver is given null.
void TrunForm::refreshScoreboard() {
  TRun* run = activeRun() != nullptr ? activeRun() : displayedRun();
  TScoreboardDriver(scoreboard()).refresh(run);
}

// The run is fixed by begin before the dialog opens, and from then on is taken from pass.run(),
// not activeRun(), since the timed run may change while the operator is choosing. The dialog is
// checked first, so without it no passing is begun.
void TrunForm::sbManualPassClick() {
  TManualPass pass;
  if (selectManualPassForm == nullptr || !pass.begin(activeRun())) return;
  TselectManualPassForm& form = *selectManualPassForm;
  form.prepare(pass.outOfLeaderLines(), pass.allLines());
  if (kqt::dialogs().execDialog(form) != QDialog::Accepted) return;
  const std::optional<std::uint32_t> transponder = pass.chosenTransponder(
      form.inputUsed, TselectManualPassForm::selectedRow(*form.lbOutOfLeaderCompetitors),
      TselectManualPassForm::selectedRow(*form.lbAllRunCompetitors), kqt::toAnsi(form.eTransponderNum->text()));
  // No transponder could be made out of the dialog's inputs, so nothing is recorded.
  if (!transponder) return;
  const TRunHit* hit = pass.add(*transponder);
  // The flag is tested as one bit of the state, so other bits set with it do not matter. Once the
  // run is finished, a late passing leaves the scoreboard as it stands.
  if ((pass.run()->getRunState() & RUN_FINISHED) == 0) refreshScoreboard();
  // The lists follow the shown run, which need not be the run that took the passing. They are
  // refreshed even when the passing was refused.
  if (TRun* shown = displayedRun(); shown != nullptr) {
    ui->lvRun->clearSelection();
    setRunRows(shown->hitCount(), true);
    logic_->refreshResults();
  }
  // The only refusal a hand-entered passing meets is the repeat window around a passing of
  // the same transponder; the operator is told rather than left to look for the row.
  if (hit == nullptr) {
    platform::showPrompt(static_cast<QWidget*>(this),
                         platform::ansi(platform::formatText("Проход датчика %u не записан: этот датчик уже отмечен "
                                                             "менее чем за %d с до или после момента прохода.",
                                                             *transponder,
                                                             static_cast<int>(TRun::kRepeatWindowMs / 1000))),
                         platform::ansi("Предупреждение"), platform::TPromptIcon::Warning);
  }
}

// The dialog edits the competitor while it is open, so cancelling has to undo work already done.
// After the modal call the competitor may be gone: his pointer is only compared until he is found
// in the run again.
void TrunForm::mCompetiorPenalizationClick() {
  TRun* run = displayedRun();
  if (run == nullptr || competitorPenalizationForm == nullptr) return;
  TcompetitorPenalizationForm& form = *competitorPenalizationForm;
  const QString command = mCompetiorPenalization->text();
  // The competitor the menu was opened on, on the row he holds now; one who left the run
  // meanwhile gets no dialog, and no comment lands on the run for him.
  if (const std::optional<QString> lost = ui->lvResults->lostCommandItem()) {
    tellObjectsLost(this, command, TLostObject::Competitor, {*lost});
    return;
  }
  const int row = ui->lvResults->commandItem();
  // With no row under the command the competitor is null and the dialog still opens, for the run
  // alone; a comment can then be added without a penalty.
  TRunCompetitor* competitor = row >= 0 ? run->getCompetitor(static_cast<std::uint32_t>(row)) : nullptr;
  // Copied before the dialog opens, because the message about a lost competitor needs the name
  // when he can no longer be read.
  const QString name = competitor != nullptr ? competitorName(*competitor) : QString();
  // Set before the modal call so that onPenalizationUpdate, arriving while the dialog is open, can
  // find his row.
  penalizedCompetitor = competitor;
  form.openFor(run, competitor, row);
  const int result = form.showModalFor(poster());
  // Gone while the dialog was open (the dialog let him go when the run window was told, or
  // he is not in the run now): nothing of it is kept, and nothing is read from him.
  if (competitor != nullptr &&
      (form.competitor() != competitor ||
       std::find(run->competitors.begin(), run->competitors.end(), competitor) == run->competitors.end())) {
    if (penalizedCompetitor == competitor) penalizedCompetitor = nullptr;
    tellObjectsLost(this, command, TLostObject::Competitor, {name});
    return;
  }
  // Restoring the values is not enough: the order may have followed the edits, so the run is
  // sorted again before the list is redrawn, and then saved. With no competitor there is nothing
  // to undo.
  if (result == QDialog::Rejected) {
    if (competitor == nullptr) return;
    form.editor.restore();
    run->sortCompetitors();
    logic_->refreshResults();
    run->saveEvent();
    return;
  }
  const QString comment = form.mComment->toPlainText();
  // A result that is neither Rejected nor Accepted also gets here: its comment is dropped, but the
  // run is still saved.
  if (result == QDialog::Accepted && !comment.isEmpty()) {
    const auto seconds = static_cast<std::uint32_t>(platform::currentClock().systemMs() / 1000);
    run->comments.push_back(TCommentItem{seconds, kqt::toAnsi(comment)});
    showComments(run);
  }
  run->saveEvent();
}

// A penalty can move the competitor to another row, so he is looked up by pointer and the
// selection is moved to him, keeping the selected column. The results are refreshed even when no
// run is shown or nobody is being penalized.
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
  logic_->refreshResults();
}

void TrunForm::Button1Click() { TScoreboardDriver(scoreboard()).clear(1); }

void TrunForm::Button2Click() {
  // Clearing comes first; in the other order it would wipe what the refresh has just drawn.
  TScoreboardDriver(scoreboard()).clear(1);
  refreshScoreboard();
}

// Serves both the bar and the timer, so it reads the bar's present level, 1 to 16, rather than
// taking one from the signal.
void TrunForm::tbScoreboardBrightnessChange() {
  TScoreboardDriver(scoreboard()).setBrightness(tbScoreboardBrightness->value());
}

void TrunForm::tbLightsBrightnessChange() { sendLightsBrightness(exchangeController(), tbLightsBrightness->value()); }

void TrunForm::scBrightTimerTimer() { tbScoreboardBrightnessChange(); }

void TrunForm::Timer1Timer() {
  // Read once, so that all slots are judged against the same moment.
  const std::int64_t now = currentSecond();
  for (std::size_t i = 0; i < repeaters().size(); ++i) {
    const RepeaterSlot& slot = repeaters()[i];
    if (repeaterSilent(slot.number, slot.lastHeard, now)) {
      // The same index names the slot in the logic and its label in repeaterPanels_, so the redraw
      // that follows picks up the changed slot.
      logic_->forgetRepeaterHeard(static_cast<int>(i));
      drawStatusBar();
    }
  }
}

// An index outside the existing panels is ignored. The colour is chosen first and applied at the
// end, so a panel without a lamp keeps its look untouched.
void TrunForm::statusBarDrawPanel(int panel) {
  if (panel < 0 || panel >= static_cast<int>(statusPanels_.size())) return;
  QLabel* label = statusPanels_[static_cast<std::size_t>(panel)];
  QPalette palette = label->palette();
  QColor brush;
  if (panel == 0) {
    brush = kqt::toQColor(controllerLampColor(controllerConnected()));
  } else if (panel == 1) {
    brush = palette.color(QPalette::Button);
  } else {
    // Panels after the second are matched by label, not by position: a repeater's slot number need
    // not follow from its place in the bar. For example, if slot 5 is the first to get a panel,
    // that panel can be number 2.
    for (std::size_t i = 0; i < repeaterPanels_.size(); ++i) {
      if (repeaterPanels_[i] == label) {
        const RepeaterSlot& slot = repeaters()[i];
        brush = kqt::toQColor(repeaterLampColor(slot.status, slot.lastHeard, currentSecond()));
      }
    }
    if (!brush.isValid()) return;  // the last, plain panel
  }
  // Without this Qt does not paint the label's own background, and the Window colour set below
  // would not show.
  label->setAutoFillBackground(true);
  label->setWordWrap(false);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  palette.setColor(QPalette::Window, brush);
  label->setPalette(palette);
}

void TrunForm::drawStatusBar() {
  for (int i = 0; i < static_cast<int>(statusPanels_.size()); ++i) statusBarDrawPanel(i);
}
