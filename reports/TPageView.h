#pragma once
// The page view of every print form (ppMain, ppProtocols; the forms are TprintPreview and its
// kin): shows the pages of its document one at a time, fitted to the width, with a frame
// around the printable area when the document asks for it. Without pages it shows a notice
// line instead (the template that could not be used, or that there is nothing to show).
//
// A print writes the shown document in the background (sharedDocument): the preview never
// changes a document a print still holds. Painting or clearing then gives the preview a
// document of its own, and the print keeps the pages it was given.
//
// A long report is laid out on a thread of its own (layOut): the preview shows a notice
// until its pages come. Pages the preview lets go of are freed on a thread of their own.

#include <QAbstractScrollArea>
#include <QImage>
#include <QMarginsF>
#include <functional>
#include <memory>
#include <optional>

#include "platform/TPrintDocument.h"
#include "reports/QtMetrics.h"
#include "reports/TLayoutJob.h"
#include "reports/TemplatePaint.h"

namespace reports {

class TPageView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  // The metrics must outlive the preview.
  explicit TPageView(const QtMetrics& metrics, QWidget* parent = nullptr);

  const platform::TPrintDocument& document() const { return *document_; }
  // The shown pages for a print, which holds them until written.
  std::shared_ptr<const platform::TPrintDocument> sharedDocument() const { return document_; }

  // The sheet (portrait, page units) for the pages painted from now on.
  void setPaperSize(int width, int height);
  // The orientation a painter starts with (a template's own wins).
  void setOrientation(platform::TOrientation orientation);

  // Paints a report into the document (paintReport) and shows the result: the new pages, or
  // no pages and the notice naming the template.
  TPaintResult paint(const std::function<void(platform::TPrintDocument&)>& painter,
                     platform::TWindowHandle owner = nullptr);
  // No pages: the notice shows instead.
  void clearPages();

  // Lays out a report on a thread of its own (TLayoutJob) and shows it when done. take runs
  // here: it copies what the layout needs, and may throw as a painter does (a missing
  // template). The pages shown so far go at once; until the new ones come the preview shows
  // none but a notice that they are being made. A later painting, layout, clearPages or
  // release stops this layout, and its pages are never shown.
  void layOut(const std::function<TLayout()>& take, platform::TWindowHandle owner = nullptr);
  bool layingOut() const { return job_ != nullptr; }
  // No pages and no layout, for a preview that closes: its document goes (a print still
  // writing it keeps it until done).
  void release();

  // No pages because the last painting or layout met a bad number in its template, which was
  // shown in a box: the operator knows why there is nothing to print.
  bool failureTold() const { return failureTold_; }

  QString notice() const { return notice_; }
  void setNotice(const QString& notice);

  int pageCount() const { return document_->pageCount(); }
  int currentPage() const { return page_; }
  void setCurrentPage(int page);
  void nextPage() { setCurrentPage(page_ + 1); }
  void previousPage() { setCurrentPage(page_ - 1); }

  // Where the printer can print, in page units from the paper's edges.
  void setPrintableMargins(const QMarginsF& margins);

 signals:
  void pageChanged(int page);
  // A layout began (true), or the preview shows what it is to show and no layout is under
  // way any more (false): the pages came, or a painting, clearPages or release took over.
  void layingOutChanged(bool layingOut);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  QRect pageRect() const;
  void updateScrollBars();
  void documentChanged();
  // The document to change: the shown one, or a fresh one with its settings and no pages
  // while a print holds the shown one.
  std::shared_ptr<platform::TPrintDocument> writableDocument() const;
  // Shows document; the one shown before goes to the bin.
  void replaceDocument(std::shared_ptr<platform::TPrintDocument> document);
  void stopLayout();
  // Emits layingOutChanged when the state differs from before.
  void tellLayingOut(bool before);
  void layoutFinished(TLayoutJob* job);

  const QtMetrics& metrics_;
  std::shared_ptr<platform::TPrintDocument> document_;
  int paperWidth_ = 0;  // 0: the document's own
  int paperHeight_ = 0;
  std::optional<platform::TOrientation> pendingOrientation_;
  QString notice_;
  bool failureTold_ = false;
  int page_ = 0;
  QMarginsF printableMargins_{500, 500, 500, 500};
  QImage image_;  // the current page at the current width
  int imagePage_ = -1;
  TLayoutJob* job_ = nullptr;  // the layout whose pages are awaited; a child
  platform::TWindowHandle layoutOwner_ = nullptr;
  TDocumentBin bin_;
};

}  // namespace reports
