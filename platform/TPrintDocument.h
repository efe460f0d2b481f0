#pragma once
// A printed document kept as pages of drawing operations in page units of 0.01 mm, in
// place of a print-preview control: painters begin a document, add pages and draw on the
// current page's canvas; the preview, the printer and PDF output replay the pages.
// Each operation carries everything its replay needs (font, pen width, clip, brush), so a
// page replays without the canvas state that made it.
//
// A painting that stops early must not destroy what is shown: paint into a staging
// document (makeStaging) and let the shown one adopt it only when the painter ended its
// document; paintDocument does both. A document is used by one thread at a time: a painting
// may run on a thread of its own (makeStaging with that thread's metrics), and the shown
// document adopts its pages when it is done.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/TCanvas.h"
#include "platform/TTextMetrics.h"

namespace platform {

enum class TOrientation { Portrait, Landscape };

// One line of text, placed and measured as drawn.
struct TTextOp {
  TTextLine line;
  int lineHeight = 0;  // the cell height the layout used
  TFont font;
  bool opaque = false;        // solid brush: fill the cell (line.x, line.y, width, lineHeight) white first
  std::optional<TRect> clip;  // text in a rectangle is clipped to it; text at a point is not
  bool operator==(const TTextOp&) const = default;
};

// A straight black line; pen width 0 is the device's thinnest line.
struct TLineOp {
  TPoint from;
  TPoint to;
  int penWidth = 1;
  bool operator==(const TLineOp&) const = default;
};

// The picture of an image file stretched into rect; a file that cannot be loaded shows
// nothing when replayed.
struct TPictureOp {
  TRect rect;
  std::string fileName;  // native path
  bool operator==(const TPictureOp&) const = default;
};

using TDrawOp = std::variant<TTextOp, TLineOp, TPictureOp>;

struct TPrintPage {
  int paperWidth = 0;  // as oriented when the page was added
  int paperHeight = 0;
  TOrientation orientation = TOrientation::Portrait;
  std::vector<TDrawOp> ops;  // in drawing order
};

class TPrintDocument {
 public:
  static constexpr int a4Width = 21000;
  static constexpr int a4Height = 29700;

  // The metrics must outlive the document. A new document is A4 portrait with no pages.
  explicit TPrintDocument(const TTextMetrics& metrics);
  ~TPrintDocument();
  TPrintDocument(const TPrintDocument&) = delete;
  TPrintDocument& operator=(const TPrintDocument&) = delete;

  // The sheet's width and height as it stands in portrait; ignored unless both are
  // positive. Applies to pages added afterwards.
  void setPaperSize(int width, int height);
  void setOrientation(TOrientation orientation) { orientation_ = orientation; }
  TOrientation orientation() const { return orientation_; }
  // The paper as oriented: landscape swaps the sheet's sides.
  int paperWidth() const;
  int paperHeight() const;
  // Whether the preview marks the printable part of the page; kept for the preview.
  void setShowPrintableArea(bool show) { showPrintableArea_ = show; }
  bool showPrintableArea() const { return showPrintableArea_; }

  // Drops every page and starts the document with its first page.
  void beginDoc();
  // Adds a page and makes it current; the canvas starts afresh (TCanvas::resetState), so
  // set the font again. Outside a document it begins one.
  void newPage();
  // Ends the document; drawing afterwards is discarded.
  void endDoc();
  // Drops every page and ends any document: nothing to show or print.
  void clear();
  // True between beginDoc and endDoc.
  bool isPrinting() const { return printing_; }
  // True once the document was begun and ended: a complete painting.
  bool isFinished() const { return finished_; }

  // The canvas of the current page. Outside a document it measures but records nothing.
  TCanvas& canvas();

  int pageCount() const { return static_cast<int>(pages_.size()); }
  // Throws std::out_of_range for a bad index.
  const TPrintPage& page(int index) const;
  const std::vector<TPrintPage>& pages() const { return pages_; }

  // An empty document with the same metrics, paper, orientation and printable-area
  // display, for a painter to draw into.
  std::unique_ptr<TPrintDocument> makeStaging() const;
  // The same measuring with other metrics (those of another thread), which must outlive it.
  std::unique_ptr<TPrintDocument> makeStaging(const TTextMetrics& metrics) const;
  // Told the page count after each page is added, on the painting's thread; it may throw to
  // end the painting there (a painting nobody waits for any more).
  void setPageAdded(std::function<void(int pages)> told) { pageAdded_ = std::move(told); }
  // When painted is finished, takes over its pages, paper, orientation and printable-area
  // display and returns true (painted gets the old pages); otherwise changes nothing.
  bool adopt(TPrintDocument& painted);

 private:
  class TRecordingCanvas;

  void record(TDrawOp op);
  void addPage();

  const TTextMetrics* metrics_;
  int sheetWidth_ = a4Width;
  int sheetHeight_ = a4Height;
  TOrientation orientation_ = TOrientation::Portrait;
  bool showPrintableArea_ = false;
  bool printing_ = false;
  bool finished_ = false;
  std::vector<TPrintPage> pages_;
  std::unique_ptr<TRecordingCanvas> canvas_;
  std::function<void(int)> pageAdded_;
};

// Runs painter on a staging copy of shown; shown adopts the result when the painter
// finished its document. A painter that returns without ending a document (nothing to
// print) or throws leaves shown's pages as they were; the exception goes on to the caller.
// Returns whether shown took the new pages.
bool paintDocument(TPrintDocument& shown, const std::function<void(TPrintDocument&)>& painter);

}  // namespace platform
