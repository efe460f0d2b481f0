/*
 * Turns canvas calls into drawing operations stored on the last page. The recording canvas builds
 * an operation and passes it to record, which keeps it only while a document is open; beginDoc and
 * newPage both go through addPage, where the current paper size and orientation are frozen into
 * the page. The printing and finished flags are never both set, and adopt relies on the finished
 * one to tell a complete painting from an abandoned one.
 */
#include "platform/TPrintDocument.h"

#include <stdexcept>
#include <utility>

namespace platform {

// Records onto the document's current page; outside a document it only measures.
class TPrintDocument::TRecordingCanvas : public TCanvas {
 public:
  TRecordingCanvas(const TTextMetrics& metrics, TPrintDocument& document) : TCanvas(metrics), document_(&document) {}

 protected:
  void drawTextLine(const TTextLine& line, int lineHeight, const TRect* clip) override {
    TTextOp op;
    op.line = line;
    op.lineHeight = lineHeight;
    op.font = font();
    op.opaque = brushStyle() == TBrushStyle::Solid;
    if (clip) op.clip = *clip;
    document_->record(std::move(op));
  }
  void drawLine(TPoint from, TPoint to) override { document_->record(TLineOp{from, to, penWidth()}); }
  void drawPicture(const TRect& rect, const std::string& fileName) override {
    document_->record(TPictureOp{rect, fileName});
  }

 private:
  TPrintDocument* document_;
};

TPrintDocument::TPrintDocument(const TTextMetrics& metrics)
    : metrics_(&metrics), canvas_(std::make_unique<TRecordingCanvas>(metrics, *this)) {}

// Defined here because destroying canvas_ needs the complete TRecordingCanvas, which the header
// only declares.
TPrintDocument::~TPrintDocument() = default;

void TPrintDocument::setPaperSize(int width, int height) {
  if (width <= 0 || height <= 0) return;
  sheetWidth_ = width;
  sheetHeight_ = height;
}

// An A4 sheet stays stored as 21000 by 29700; landscape merely reports it as 29700 wide and 21000
// high.
int TPrintDocument::paperWidth() const { return orientation_ == TOrientation::Portrait ? sheetWidth_ : sheetHeight_; }

int TPrintDocument::paperHeight() const { return orientation_ == TOrientation::Portrait ? sheetHeight_ : sheetWidth_; }

void TPrintDocument::beginDoc() {
  pages_.clear();
  printing_ = true;
  finished_ = false;
  addPage();
}

void TPrintDocument::newPage() {
  if (!printing_) {
    beginDoc();
    return;
  }
  addPage();
}

void TPrintDocument::endDoc() {
  if (!printing_) return;
  if (!pages_.empty()) pages_.back().ops.shrink_to_fit();
  printing_ = false;
  finished_ = true;
}

void TPrintDocument::clear() {
  pages_.clear();
  printing_ = false;
  finished_ = false;
  canvas_->resetState();
}

TCanvas& TPrintDocument::canvas() { return *canvas_; }

const TPrintPage& TPrintDocument::page(int index) const {
  if (index < 0 || index >= pageCount()) throw std::out_of_range("TPrintDocument::page");
  return pages_[static_cast<std::size_t>(index)];
}

std::unique_ptr<TPrintDocument> TPrintDocument::makeStaging() const { return makeStaging(*metrics_); }

std::unique_ptr<TPrintDocument> TPrintDocument::makeStaging(const TTextMetrics& metrics) const {
  // The page-added callback is not carried over; whoever wants it sets it on the staging document.
  auto staging = std::make_unique<TPrintDocument>(metrics);
  staging->sheetWidth_ = sheetWidth_;
  staging->sheetHeight_ = sheetHeight_;
  staging->orientation_ = orientation_;
  staging->showPrintableArea_ = showPrintableArea_;
  return staging;
}

bool TPrintDocument::adopt(TPrintDocument& painted) {
  if (&painted == this || !painted.isFinished()) return false;
  // Pages are swapped but canvases are not: each canvas points to its own document and must stay
  // with it.
  pages_.swap(painted.pages_);
  sheetWidth_ = painted.sheetWidth_;
  sheetHeight_ = painted.sheetHeight_;
  orientation_ = painted.orientation_;
  showPrintableArea_ = painted.showPrintableArea_;
  printing_ = false;
  finished_ = true;
  canvas_->resetState();
  return true;
}

void TPrintDocument::record(TDrawOp op) {
  // Drawing after endDoc ends here and is dropped, although the pages still exist.
  if (!printing_ || pages_.empty()) return;
  pages_.back().ops.push_back(std::move(op));
}

void TPrintDocument::addPage() {
  // A finished page keeps no spare room: a lap grid of a thousand pages would otherwise hold
  // half as much again as it draws.
  if (!pages_.empty()) pages_.back().ops.shrink_to_fit();
  pages_.push_back(TPrintPage{paperWidth(), paperHeight(), orientation_, {}});
  canvas_->resetState();
  // Called last, so the new page is already counted. If it throws, the document stays printing and
  // unfinished, and adopt will refuse it.
  if (pageAdded_) pageAdded_(pageCount());
}

bool paintDocument(TPrintDocument& shown, const std::function<void(TPrintDocument&)>& painter) {
  std::unique_ptr<TPrintDocument> staging = shown.makeStaging();
  painter(*staging);
  return shown.adopt(*staging);
}

}  // namespace platform
