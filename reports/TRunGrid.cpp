// The starting grid report: the template's head and foot on every page and one box per grid
// place, two places a row in staggered columns (variant 0) or rows of three and two places
// (variant 1). The template's table part is not used. Model code: no Qt.

#include <algorithm>
#include <cstdint>

#include "core/TRun.h"
#include "platform/Cp1251.h"
#include "platform/TPrintDocument.h"
#include "platform/TextFormat.h"
#include "reports/TRunReportRules.h"
#include "reports/TemplateFolder.h"
#include "reports/TemplatePaint.h"

namespace {

using reports::held;

// Sizes of the grid, every division truncating toward zero.
struct TGridGeometry {
  std::int64_t left = 0;   // L, the left margin
  std::int64_t width = 0;  // W, the frame's width
  std::int64_t box = 0;    // Q = W / 4, a box's width
  std::int64_t unit = 0;   // H = Q / 2, the height unit
  int pen = 1;             // Q / 50, at least 1
};

// Left x of grid place `place` (from 0).
std::int64_t placeX(const TGridGeometry& g, std::size_t place, int variant, bool poleLeft) {
  if (variant == 0) {
    const std::int64_t margin = (g.width / 2 - g.box) / 2;
    const bool poleColumn = place % 2 == 0;
    const bool leftColumn = poleColumn == poleLeft;
    return g.left + (leftColumn ? 0 : g.width / 2) + margin;
  }
  const std::int64_t column = g.width / 3;
  const std::int64_t k = static_cast<std::int64_t>(place % 5);
  const std::int64_t n = k < 3 ? 3 : 2;
  const std::int64_t offset = k < 3 ? g.box / 4 : column / 2 + g.box / 4;
  const std::int64_t c = k < 3 ? k : k - 3;
  return g.left + offset + column * (poleLeft ? c : n - 1 - c);
}

void drawBox(platform::TCanvas& canvas, const TGridGeometry& g, std::int64_t x, std::int64_t y, std::size_t place,
             const TRunCompetitor* competitor) {
  const std::int64_t q = g.box;
  const std::int64_t h = g.unit;
  canvas.setPenWidth(g.pen);
  canvas.moveTo(held(x), held(y + h / 2 + h / 8));
  canvas.lineTo(held(x), held(y + h / 2));
  canvas.lineTo(held(x + q), held(y + h / 2));
  canvas.lineTo(held(x + q), held(y + h / 2 + h / 8));

  // The numbers stand on the bracket: a filled text cell would blank the line under them.
  canvas.setBrushStyle(platform::TBrushStyle::Clear);
  const platform::TRect upper{held(x), held(y), held(x + q), held(y + h / 2)};
  if (competitor != nullptr) {
    canvas.setFontHeight(held(h / 2));
    canvas.textRect(upper, platform::cp1251ToUtf16(competitor->numberText()),
                    platform::tfCenter | platform::tfBottom | platform::tfSingleLine);
  }
  canvas.setFontHeight(held(h / 4));
  canvas.textRect(upper, platform::cp1251ToUtf16(platform::formatText("%zu", place + 1)),
                  platform::tfLeft | platform::tfBottom | platform::tfSingleLine);
  if (competitor != nullptr) {
    const std::int64_t p2 = 2 * std::int64_t(g.pen);
    const platform::TRect lower{held(x + p2), held(y + h / 2 + p2), held(x + q - p2), held(y + h)};
    canvas.setFontHeight(held(h / 6));
    canvas.textRect(lower, platform::cp1251ToUtf16(competitor->getName()),
                    platform::tfCenter | platform::tfTop | platform::tfSingleLine | platform::tfEndEllipsis);
  }
}

}  // namespace

void TRun::printGrid(platform::TPrintDocument& preview) {
  const reports::TTemplate report = reports::openTemplate(reportTemplate_);
  const reports::TPageSetup setup = reports::applyPageSetup(preview, report);
  preview.beginDoc();
  reports::TPageGuard pages(preview);

  TGridGeometry g;
  g.left = setup.leftMargin;
  const std::int64_t right = std::int64_t(preview.paperWidth()) - setup.rightMargin;
  g.width = right - g.left;
  g.box = g.width / 4;
  g.unit = g.box / 2;
  g.pen = static_cast<int>(std::clamp<std::int64_t>(g.box / 50, 1, reports::coordinateLimit));
  // Another variant than the two there are draws as the first.
  const int variant = gridVariant == 1 ? 1 : 0;
  const bool poleLeft = poleSide == 1;

  const auto startLayout = [&] {
    reportTop = setup.topMargin;
    reportLeft = setup.leftMargin;
    reportRight = held(right);
    reportBottom = held(std::int64_t(preview.paperHeight()) - setup.bottomMargin);
    preview.canvas().setFontName(u"Tahoma");
  };
  const auto pageStart = [&] {
    drawReportHeader(report, preview.canvas());
    const int top = reportTop;
    reportTableLimit = held(std::int64_t(preview.paperHeight()) - setup.bottomMargin);
    drawReportFooter(report, preview.canvas());
    reportTop = top;
  };

  startLayout();
  pageStart();
  try {
    for (std::size_t i = 0; i < startingGrid.size(); ++i) {
      const std::int64_t x = placeX(g, i, variant, poleLeft);
      reportLeft = held(x);
      drawBox(preview.canvas(), g, x, reportTop, i, startingGrid[i]);
      pages.drew();
      std::int64_t room = g.unit;
      if (variant == 0) {
        reportTop = held(reportTop + g.unit / 2);
      } else {
        const std::size_t k = i % 5;
        if (k == 2 || k == 4) reportTop = held(reportTop + g.unit);
        room = g.unit / 2;
      }
      if (i + 1 < startingGrid.size() && reportTop + room >= reportTableLimit) {
        pages.addPage();
        startLayout();
        pageStart();
      }
    }
  } catch (const reports::TPaintingEnds&) {
    // A box is drawn before every page break, so this is not reached; the pages stay.
  }
  preview.endDoc();
}
