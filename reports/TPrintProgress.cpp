/*
 * Builds, places and updates the small window that follows one print job and can cancel it. A
 * timer copies the job's page count into the bar, so the job never calls the window. The parent
 * switches between host_ and a modal asker_: standOver moves the window there and eventFilter
 * brings it back, both placing it again through showOverHost. Nothing here closes the window when
 * the job ends; that is left to its owner.
 */
#include "reports/TPrintProgress.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "reports/TPrintJob.h"

namespace reports {

TPrintProgress::TPrintProgress(TPrintJob& job, const QString& what, QWidget* parent)
    : QWidget(parent, Qt::Tool), job_(job), host_(parent) {
  setObjectName(QStringLiteral("printProgress"));
  setWindowTitle(QStringLiteral("Печать"));
  setAttribute(Qt::WA_ShowWithoutActivating);
  auto* layout = new QVBoxLayout(this);
  label_ = new QLabel(what, this);
  label_->setObjectName(QStringLiteral("lWhat"));
  layout->addWidget(label_);
  bar_ = new QProgressBar(this);
  bar_->setObjectName(QStringLiteral("pbPages"));
  // A range of 0 to 0 would turn the bar into a busy indicator, hence at least 1.
  bar_->setRange(0, std::max(1, job.pageCount()));
  bar_->setValue(0);
  bar_->setFormat(QStringLiteral("Страница %v из %m"));
  bar_->setMinimumWidth(320);
  layout->addWidget(bar_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  cancel_ = new QPushButton(QStringLiteral("Отмена"), this);
  cancel_->setObjectName(QStringLiteral("bCancel"));
  cancel_->setAutoDefault(false);
  buttons->addWidget(cancel_);
  layout->addLayout(buttons);
  connect(cancel_, &QPushButton::clicked, this, &TPrintProgress::cancelPrint);
  auto* follow = new QTimer(this);
  connect(follow, &QTimer::timeout, this, &TPrintProgress::showPages);
  follow->start(100);
}

void TPrintProgress::showOverHost() {
  // Sized first, since place computes the corner from the window's size.
  adjustSize();
  place();
  showPages();
  show();
}

void TPrintProgress::place() {
  const QWidget* over = parentWidget();
  if (!over) return;
  const QRect area = over->frameGeometry();
  // With the area's left at 100 and right() at 899, a window 340 wide starts at 124 over the
  // asker, else at 535.
  const int left = over == asker_ ? area.left() + 24 : area.right() - frameGeometry().width() - 24;
  QRect spot(QPoint(left, area.bottom() - frameGeometry().height() - 48), frameGeometry().size());
  // Prints waiting in turn stand one above another, each in the lowest place free: one on top
  // of another would hide the print being written and take the clicks meant for it.
  const QList<TPrintProgress*> others = over->findChildren<TPrintProgress*>(Qt::FindDirectChildrenOnly);
  // Each move can land on a window already checked, so the list is gone through again until
  // nothing overlaps or the top of the area is reached.
  for (bool taken = true; taken && spot.top() > area.top();) {
    taken = false;
    for (const TPrintProgress* other : others) {
      if (other != this && other->isVisible() && other->frameGeometry().intersects(spot)) {
        spot.moveBottom(other->frameGeometry().top() - 8);
        taken = true;
      }
    }
  }
  move(spot.topLeft());
}

void TPrintProgress::standOver(QWidget* asker) {
  if (!asker || asker == parentWidget() || !asker->isModal() || !asker->isVisible()) return;
  // Read before setParent, which hides the window; passing the flags keeps it a separate tool
  // window.
  const bool shown = isVisible();
  asker_ = asker;
  setParent(asker, windowFlags());
  asker->installEventFilter(this);
  if (shown) showOverHost();
}

bool TPrintProgress::eventFilter(QObject* watched, QEvent* event) {
  if (watched == asker_ && event->type() == QEvent::Hide) {
    // Closing (or deleted): the window must not go with it.
    asker_->removeEventFilter(this);
    asker_ = nullptr;
    const bool shown = isVisible();
    setParent(host_, windowFlags());
    if (shown) showOverHost();
  }
  return QWidget::eventFilter(watched, event);
}

void TPrintProgress::showPages() { bar_->setValue(std::min(job_.pagesWritten(), bar_->maximum())); }

void TPrintProgress::cancelPrint() {
  job_.cancel();
  // A print waiting its turn has nothing to stop: it ends now, not after the one before it.
  if (!job_.isStarted()) job_.start();
  cancel_->setEnabled(false);
  label_->setText(QStringLiteral("Печать прерывается…"));
}

}  // namespace reports
