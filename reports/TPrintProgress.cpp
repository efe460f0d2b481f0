#include "reports/TPrintProgress.h"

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
    : QWidget(parent, Qt::Tool), job_(job) {
  setObjectName(QStringLiteral("printProgress"));
  setWindowTitle(QStringLiteral("Печать"));
  setAttribute(Qt::WA_ShowWithoutActivating);
  auto* layout = new QVBoxLayout(this);
  label_ = new QLabel(what, this);
  label_->setObjectName(QStringLiteral("lWhat"));
  layout->addWidget(label_);
  bar_ = new QProgressBar(this);
  bar_->setObjectName(QStringLiteral("pbPages"));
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
  connect(cancel_, &QPushButton::clicked, this, &TPrintProgress::cancelClicked);
  auto* follow = new QTimer(this);
  connect(follow, &QTimer::timeout, this, &TPrintProgress::showPages);
  follow->start(100);
}

void TPrintProgress::showOverHost() {
  adjustSize();
  if (const QWidget* host = parentWidget()) {
    const QRect area = host->frameGeometry();
    move(area.right() - frameGeometry().width() - 24, area.bottom() - frameGeometry().height() - 48);
  }
  showPages();
  show();
}

void TPrintProgress::showPages() { bar_->setValue(std::min(job_.pagesWritten(), bar_->maximum())); }

void TPrintProgress::cancelClicked() {
  job_.cancel();
  cancel_->setEnabled(false);
  label_->setText(QStringLiteral("Печать прерывается…"));
}

}  // namespace reports
