/*
 * Shows one page of a print document, scaled to the viewport's width, and swaps that document as
 * reports are painted, laid out or cleared. A change first stops a running layout, then picks a
 * document no print holds, updates the notice and ends in documentChanged, which drops the cached
 * image and refits the page and scroll range. A background layout reports back through
 * layoutFinished, which ignores jobs that were replaced meanwhile. The state of layingOut() is
 * taken before each change so that listeners hear only of real transitions.
 */
#include "reports/TPageView.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <utility>

#include "controls/QtText.h"
#include "reports/PageReplay.h"

namespace reports {

namespace {
constexpr int gap = 12;  // pixels around the page
QString noPagesNotice() { return QStringLiteral("Нет страниц для просмотра"); }
}  // namespace

TPageView::TPageView(const QtMetrics& metrics, QWidget* parent)
    : QAbstractScrollArea(parent), metrics_(metrics), document_(std::make_shared<platform::TPrintDocument>(metrics)) {
  setFocusPolicy(Qt::StrongFocus);
  // The page is fitted to the width, so there is nothing to scroll sideways.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setBackgroundRole(QPalette::Dark);
  viewport()->setAutoFillBackground(true);
  notice_ = noPagesNotice();
}

std::shared_ptr<platform::TPrintDocument> TPageView::writableDocument() const {
  // A count of 1 means only the preview holds the document. The returned copy raises the count
  // itself, so the test must come before a caller keeps one.
  if (document_.use_count() == 1) return document_;
  return std::shared_ptr<platform::TPrintDocument>(document_->makeStaging());
}

void TPageView::setPaperSize(int width, int height) {
  // A bad size keeps the previous one, since a width of 0 means that the document's own paper is
  // used.
  if (width <= 0 || height <= 0) return;
  paperWidth_ = width;
  paperHeight_ = height;
}

void TPageView::setOrientation(platform::TOrientation orientation) {
  if (document_.use_count() == 1) {
    document_->setOrientation(orientation);
    return;
  }
  // Held by a print: the next painting starts with it.
  pendingOrientation_ = orientation;
}

TPaintResult TPageView::paint(const std::function<void(platform::TPrintDocument&)>& painter,
                              platform::TWindowHandle owner) {
  const bool wasLayingOut = layingOut();
  stopLayout();
  const std::shared_ptr<platform::TPrintDocument> target = writableDocument();
  // Paper and orientation go in before the painter runs, because it lays its pages out against
  // them.
  if (paperWidth_ > 0) target->setPaperSize(paperWidth_, paperHeight_);
  if (pendingOrientation_) target->setOrientation(*pendingOrientation_);
  pendingOrientation_.reset();
  const TPaintResult result = paintReport(*target, painter, owner);
  // When nothing was painted the old pages stay, and so does what was told about them.
  if (result.outcome != TPaintOutcome::NothingPainted) failureTold_ = result.outcome == TPaintOutcome::TemplateFailed;
  // A painting that drew nothing leaves the pages shown as they were.
  if (target != document_ && result.outcome != TPaintOutcome::NothingPainted) document_ = target;
  const std::string notice = paintNotice(result);
  if (!notice.empty()) setNotice(kqt::fromUtf8Bytes(notice));
  documentChanged();
  tellLayingOut(wasLayingOut);
  return result;
}

void TPageView::clearPages() {
  const bool wasLayingOut = layingOut();
  stopLayout();
  if (document_.use_count() == 1) {
    document_->clear();
  } else {
    // A print still reads the old pages, so they are left to it and the preview moves to an empty
    // document with the same settings.
    document_ = writableDocument();
  }
  failureTold_ = false;
  setNotice(noPagesNotice());
  documentChanged();
  tellLayingOut(wasLayingOut);
}

void TPageView::replaceDocument(std::shared_ptr<platform::TPrintDocument> document) {
  std::shared_ptr<platform::TPrintDocument> shown = std::exchange(document_, std::move(document));
  // After a failure was written into the shown document itself, both pointers are equal and there
  // is nothing to free.
  if (shown != document_) bin_.drop(std::move(shown));
}

void TPageView::layOut(const std::function<TLayout()>& take, platform::TWindowHandle owner) {
  const bool wasLayingOut = layingOut();
  stopLayout();
  // The paper gets the settings first and the interim document is made from it, so both agree on
  // size and orientation.
  std::unique_ptr<platform::TPrintDocument> paper = document_->makeStaging();
  if (paperWidth_ > 0) paper->setPaperSize(paperWidth_, paperHeight_);
  if (pendingOrientation_) paper->setOrientation(*pendingOrientation_);
  pendingOrientation_.reset();
  // The pages shown are another report's, or this one's as it was: they go now, so that no
  // print takes them for the new ones and two long documents are not held at once.
  replaceDocument(std::shared_ptr<platform::TPrintDocument>(paper->makeStaging()));
  failureTold_ = false;
  TLayout layout;
  std::exception_ptr failed;
  try {
    // Without a take function, or when it returns an empty layout, the preview just shows that
    // there are no pages.
    layout = take ? take() : TLayout();
  } catch (const TTemplateMissing&) {
    failed = std::current_exception();
  } catch (const TTemplateError&) {
    failed = std::current_exception();
  }
  if (!layout) {
    QString notice = noPagesNotice();
    if (failed) {
      // The shown document was replaced above, so no print can hold the one the failure is written
      // to.
      const TPaintResult result = paintFailure(failed, *document_, owner);
      failureTold_ = result.outcome == TPaintOutcome::TemplateFailed;
      notice = kqt::fromUtf8Bytes(paintNotice(result));
    }
    setNotice(notice);
    documentChanged();
    tellLayingOut(wasLayingOut);
    return;
  }
  job_ = new TLayoutJob(std::move(paper), std::move(layout), this);
  layoutOwner_ = owner;
  TLayoutJob* job = job_;
  // The job is captured by value because job_ may name a newer layout by the time this one
  // finishes.
  connect(job, &TLayoutJob::finished, this, [this, job] { layoutFinished(job); });
  setNotice(QStringLiteral("Подготовка страниц…"));
  // Runs with job_ already set, so that page_ is not clamped to 0 against the empty interim
  // document.
  documentChanged();
  job->start();
  tellLayingOut(wasLayingOut);
}

void TPageView::stopLayout() {
  // It ends at its next page and goes when it reports so.
  if (job_ != nullptr) std::exchange(job_, nullptr)->cancel();
}

void TPageView::tellLayingOut(bool before) {
  if (layingOut() != before) emit layingOutChanged(layingOut());
}

void TPageView::layoutFinished(TLayoutJob* job) {
  // Replaced jobs are deleted here too. Deletion is deferred because the job is still emitting its
  // signal and its results are read below.
  job->deleteLater();
  // A stopped layout ends here without touching the view; whoever stopped it has already told the
  // listeners.
  if (job != job_) return;
  job_ = nullptr;
  QString notice = noPagesNotice();
  if (const std::exception_ptr error = job->error()) {
    const std::shared_ptr<platform::TPrintDocument> target = writableDocument();
    try {
      const TPaintResult result = paintFailure(error, *target, layoutOwner_);
      failureTold_ = result.outcome == TPaintOutcome::TemplateFailed;
      notice = kqt::fromUtf8Bytes(paintNotice(result));
    } catch (...) {
      // Not the template's fault: nothing to show, and nothing lost but these pages.
      notice = QStringLiteral("Отчёт не построен");
    }
    replaceDocument(target);
  } else if (std::unique_ptr<platform::TPrintDocument> pages = job->takePages()) {
    // When the job has no pages, the empty document from layOut stays and the no-pages notice
    // shows.
    replaceDocument(std::shared_ptr<platform::TPrintDocument>(std::move(pages)));
  }
  if (!notice.isEmpty()) setNotice(notice);
  documentChanged();
  // Sent last, when job_ is null and the new pages are in place, so a listener can already read
  // the final state.
  emit layingOutChanged(false);
}

void TPageView::release() {
  const bool wasLayingOut = layingOut();
  stopLayout();
  // Unlike clearPages, this never clears in place: the old document goes to the bin, so a long one
  // is not freed on the window's thread.
  replaceDocument(std::shared_ptr<platform::TPrintDocument>(document_->makeStaging()));
  failureTold_ = false;
  setNotice(noPagesNotice());
  documentChanged();
  tellLayingOut(wasLayingOut);
}

void TPageView::documentChanged() {
  // Page numbers repeat between documents, so comparing imagePage_ alone could show the old
  // report's picture.
  image_ = QImage();
  imagePage_ = -1;
  // The page turned to stays while new pages are laid out.
  if (!layingOut()) page_ = std::clamp(page_, 0, std::max(0, document_->pageCount() - 1));
  updateScrollBars();
  viewport()->update();
}

void TPageView::setNotice(const QString& notice) {
  notice_ = notice;
  viewport()->update();
}

void TPageView::setCurrentPage(int page) {
  // The document is empty during a layout, so clamping now would lose the page to return to.
  if (layingOut()) return;
  // nextPage and previousPage rely on this clamp at both ends; at an end the page is unchanged and
  // no signal is sent.
  page = std::clamp(page, 0, std::max(0, document_->pageCount() - 1));
  if (page == page_) return;
  page_ = page;
  image_ = QImage();
  verticalScrollBar()->setValue(0);
  updateScrollBars();
  viewport()->update();
  emit pageChanged(page_);
}

void TPageView::setPrintableMargins(const QMarginsF& margins) {
  printableMargins_ = margins;
  viewport()->update();
}

QRect TPageView::pageRect() const {
  if (document_->pageCount() == 0) return {};
  const platform::TPrintPage& page = document_->page(page_);
  const int width = std::max(1, viewport()->width() - 2 * gap);
  // A viewport 624 pixels wide leaves 600 for the page; a sheet of 29700 by 21000 units is then
  // 424 pixels high.
  const int height =
      std::max(1, static_cast<int>(std::lround(double(width) * page.paperHeight / std::max(1, page.paperWidth))));
  return QRect(gap, gap - verticalScrollBar()->value(), width, height);
}

void TPageView::updateScrollBars() {
  const QRect rect = pageRect();
  const int total = rect.isNull() ? 0 : rect.height() + 2 * gap;
  verticalScrollBar()->setPageStep(viewport()->height());
  // For that page the total is 448 with both gaps, so a viewport 400 pixels high scrolls by up to
  // 48, and one of 448 or more does not scroll.
  verticalScrollBar()->setRange(0, std::max(0, total - viewport()->height()));
}

void TPageView::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  if (document_->pageCount() == 0) {
    painter.setPen(palette().color(QPalette::BrightText));
    painter.drawText(viewport()->rect().adjusted(gap, gap, -gap, -gap), Qt::AlignCenter | Qt::TextWordWrap, notice_);
    return;
  }
  const platform::TPrintPage& page = document_->page(page_);
  const QRect rect = pageRect();
  // Rendered at the screen's own pixels, so that text stays sharp on a scaled screen.
  const double ratio = devicePixelRatioF();
  // Rendering is the costly step, so scrolling reuses the image. The one-pixel tolerance absorbs
  // rounding at fractional screen ratios, which would otherwise force a new rendering at each
  // repaint.
  if (image_.isNull() || imagePage_ != page_ || image_.devicePixelRatio() != ratio ||
      std::abs(image_.width() - rect.width() * ratio) > 1) {
    // The resolution at which the paper fills the rectangle: 600 pixels at ratio 1.5 are 900
    // device pixels over 29700 units, about 77 dpi.
    const double dpi = rect.width() * ratio * double(platform::TFont::unitsPerInch) / std::max(1, page.paperWidth);
    image_ = renderPage(page, metrics_, dpi);
    // Makes drawImage treat those 900 device pixels as 600 logical ones, matching rect.
    image_.setDevicePixelRatio(ratio);
    imagePage_ = page_;
  }
  painter.fillRect(rect.translated(3, 3), QColor(0, 0, 0, 90));
  painter.drawImage(rect.topLeft(), image_);
  painter.setPen(Qt::black);
  // A one-pixel outline extends past the rectangle's right and bottom edges, so it is shrunk to
  // stay on the page.
  painter.drawRect(rect.adjusted(0, 0, -1, -1));
  if (document_->showPrintableArea()) {
    // Pixels per page unit, used for both axes since the page keeps its proportions; a margin of
    // 500 units is about 10 pixels here.
    const double scale = double(rect.width()) / std::max(1, page.paperWidth);
    const QRectF printable(rect.left() + printableMargins_.left() * scale, rect.top() + printableMargins_.top() * scale,
                           (page.paperWidth - printableMargins_.left() - printableMargins_.right()) * scale,
                           (page.paperHeight - printableMargins_.top() - printableMargins_.bottom()) * scale);
    painter.setPen(QPen(QColor(128, 128, 128), 1, Qt::DashLine));
    painter.drawRect(printable);
  }
}

void TPageView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // The page's height follows the viewport's width, so any resize can change the scroll range.
  updateScrollBars();
}

void TPageView::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_PageDown:
      // Page keys turn pages instead of scrolling; other keys keep the scroll area's handling.
      nextPage();
      return;
    case Qt::Key_PageUp:
      previousPage();
      return;
    default:
      QAbstractScrollArea::keyPressEvent(event);
  }
}

// pageRect reads the scroll bar's value, so a repaint is enough to move the page.
void TPageView::scrollContentsBy(int, int) { viewport()->update(); }

}  // namespace reports
