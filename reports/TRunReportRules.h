#pragma once
// What the run engine's reports (results, starting grid, head and foot) share while they
// paint: positions held within the page coordinates, the run's layout values, and the rule
// that keeps their page loops finite. Model code: no Qt.

#include <cstdint>

#include "core/TRun.h"
#include "platform/TPrintDocument.h"
#include "reports/TemplateHeadFoot.h"
#include "reports/TemplateReader.h"

namespace reports {

// Page arithmetic is done in 64 bits and held within the template coordinates when it
// reaches the canvas or the run's layout values.
inline int held(std::int64_t value) { return heldCoordinate(value); }

// The run's six layout values, as the head and foot take and leave them.
inline TPageLayout layoutOf(const TRun& run) {
  TPageLayout layout;
  layout.y = run.reportTop;
  layout.left = run.reportLeft;
  layout.right = run.reportRight;
  layout.bottom = run.reportBottom;
  layout.tableLimit = run.reportTableLimit;
  layout.tableFontSize = run.reportFontSize;
  return layout;
}

inline void storeLayout(TRun& run, const TPageLayout& layout) {
  run.reportTop = layout.y;
  run.reportLeft = layout.left;
  run.reportRight = layout.right;
  run.reportBottom = layout.bottom;
  run.reportTableLimit = layout.tableLimit;
  run.reportFontSize = layout.tableFontSize;
}

// Thrown by TPageGuard to end a painting that could place nothing on a page.
struct TPaintingEnds {};

// The pages a painting adds. A page follows only a page on which something was drawn, so a
// painting whose rules find no room anywhere ends instead of adding pages for ever. The
// document's first page is exempt: head and foot may leave it no room while the next page,
// with its own table limit, has some.
class TPageGuard {
 public:
  explicit TPageGuard(platform::TPrintDocument& document) : document_(document) {}

  // Something besides head and foot is on the current page.
  void drew() { drawn_ = true; }

  // Adds a page; throws TPaintingEnds when nothing was drawn on the last page added.
  void addPage() {
    if (added_ && !drawn_) throw TPaintingEnds{};
    document_.newPage();
    added_ = true;
    drawn_ = false;
  }

 private:
  platform::TPrintDocument& document_;
  bool added_ = false;
  bool drawn_ = false;
};

}  // namespace reports
