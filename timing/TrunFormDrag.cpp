// Drag and drop in the run window. A hand-entered passing or a flag entry is dragged to another
// place in the run log and takes a time that sorts it there; registered competitors dragged
// from the registration page join the shown run. The drag runs its own event loop, in which
// passings keep arriving: the rows in play are found from the entries at every step.

#include <QMimeData>
#include <algorithm>

#include "controls/QtText.h"
#include "controls/TCompetitorDragObject.h"
#include "controls/TRunListView.h"
#include "core/TRun.h"
#include "core/TRunHit.h"
#include "event/TCompetitorInfo.h"
#include "event/TSportEvent.h"
#include "platform/Prompts.h"
#include "timing/TPassingItemDragObject.h"
#include "timing/TRunLogRetimer.h"
#include "timing/TrunForm.h"
#include "ui_TrunForm.h"

void TrunForm::bindDrag() {
  retimer_ = std::make_unique<TRunLogRetimer>();
  ui->lvRun->setDragEnabled(true);
  ui->lvRun->OnStartDrag = [this](QMimeData& dragData) { lvRunStartDrag(dragData); };
  ui->lvRun->OnEndDrag = [this](Qt::DropAction action) { lvRunEndDrag(action); };
  for (TEditableListView* list : {static_cast<TEditableListView*>(ui->lvRun), ui->lvResults}) {
    list->OnDragOver = [this, list](QObject*, const QMimeData* dragData, int x, int y, bool& accept) {
      lvRunDragOver(list, dragData, x, y, accept);
    };
    list->OnDragDrop = [this, list](QObject*, const QMimeData* dragData, int x, int y) { lvRunDragDrop(list, dragData, x, y); };
  }
}

int TrunForm::dragRow() const {
  if (!retimer_->active()) return -1;
  return TRunLogRetimer::shownRowOf(retimer_->run(), retimer_->hit());
}

int TrunForm::dropRow() const { return retimer_->active() && retimer_->wasOver() ? dragRow() : -1; }

void TrunForm::lvRunStartDrag(QMimeData& dragData) {
  endPassingDrag(true);
  TRun* run = displayedRun();
  const int row = ui->lvRun->getSelectedItem();
  if (run == nullptr || row < 0) return;
  TRunHit* hit = run->getHit(static_cast<std::uint32_t>(row));
  if (hit == nullptr) return;
  passingDrag_ = std::make_unique<TPassingItemDragObject>(
      TPassingItemDragObject{hit, row, static_cast<std::int64_t>(hit->time)});
  // A controller passing or the time-over entry starts no re-timing: every list refuses it.
  retimer_->begin(run, hit);
  TPassingItemDragObject::mark(dragData);
}

void TrunForm::lvRunDragOver(TEditableListView* list, const QMimeData* dragData, int x, int y, bool& accept) {
  accept = false;
  TRun* run = displayedRun();
  if (run == nullptr) return;
  if (TCompetitorDragObject::fromMime(dragData)) {
    accept = event_ != nullptr;
    return;
  }
  if (!TPassingItemDragObject::isIn(dragData) || passingDrag_ == nullptr || !retimer_->active()) return;
  if (retimer_->run() != run) {
    // Another run came to the window during the drag: its entry goes back.
    endPassingDrag(true);
    return;
  }
  // Over the results list a run-log entry is neither re-timed nor dropped.
  if (list != ui->lvRun) return;
  accept = true;
  const int row = ui->lvRun->indexAt(QPoint(x, y)).row();
  if (row < 0) return;
  retimer_->over(row);
  ui->lvRun->viewport()->update();
}

void TrunForm::lvRunDragDrop(TEditableListView* list, const QMimeData* dragData, int x, int y) {
  TRun* run = displayedRun();
  if (run == nullptr) return;
  if (const auto dropped = TCompetitorDragObject::fromMime(dragData)) {
    dropCompetitors(run, dropped->ids, dropped->names);
    return;
  }
  if (!TPassingItemDragObject::isIn(dragData) || list != ui->lvRun || !retimer_->active()) return;
  if (retimer_->run() != run) {
    endPassingDrag(true);
    return;
  }
  // The drop comes where the last step left the entry; a drop at a row the pointer reached
  // without a step of its own takes that step first.
  const int row = ui->lvRun->indexAt(QPoint(x, y)).row();
  if (row >= 0) retimer_->over(row);
  TRunHit* hit = retimer_->hit();
  if (!retimer_->drop()) return;
  const int at = TRunLogRetimer::shownRowOf(run, hit);
  if (at >= 0) ui->lvRun->SelectItem(at, 0);
  repaintRunList();
  logic_->refreshResults();
}

void TrunForm::lvRunEndDrag(Qt::DropAction /*action*/) {
  // A drop on the run log has ended the re-timing already; one still under way was dropped
  // nowhere, cancelled or refused.
  endPassingDrag(true);
}

void TrunForm::endPassingDrag(bool restore) {
  if (retimer_->active()) {
    if (restore) {
      retimer_->cancel();
      repaintRunList();
    } else {
      retimer_->forget();
    }
  }
  passingDrag_.reset();
}

void TrunForm::dropCompetitors(TRun* run, const std::vector<std::int32_t>& ids, const QStringList& names) {
  if (event_ == nullptr) return;
  // Two of the dragged with one transponder cannot ride together; transponder 0 is none, and
  // competitors already in the run are not looked at.
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const TCompetitorInfo* first = event_->findCompetitorById(ids[i]);
    if (first == nullptr || first->getTransponder() == 0) continue;
    for (std::size_t j = i + 1; j < ids.size(); ++j) {
      const TCompetitorInfo* second = event_->findCompetitorById(ids[j]);
      if (second == nullptr || second->getTransponder() != first->getTransponder()) continue;
      platform::showPrompt(static_cast<QWidget*>(this),
                           kqt::toAnsi(QStringLiteral("Одновременное участие\r\nв заезде с одинаковыми\r\nдатчиками недопустимо.")),
                           kqt::toAnsi(QStringLiteral("Ошибка")), platform::TPromptIcon::Error);
      return;
    }
  }
  // The arranged grid has no place for the newcomers: the grid editor and the grid print
  // start again from the run's competitors, as after a drop in the event editor.
  run->startingGrid.clear();
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const QString name = i < static_cast<std::size_t>(names.size()) ? names[static_cast<qsizetype>(i)] : QString();
    run->addCompetitor(ids[i], kqt::toAnsi(name));
  }
  run->recalculate(0);
  run->sortCompetitors();
  repaintRunList();
  logic_->refreshResults();
  event_->save(std::string(), 0);
  if (calls.clearRegistrationSelection) calls.clearRegistrationSelection();
}
