/*
 * Tests a document that records drawing operations page by page, and the staged repainting that
 * protects the pages on show. beginDoc opens the first page, newPage adds further ones and endDoc
 * marks the document finished; drawing outside that span is discarded. paintDocument gives the
 * painter a document to fill and lets the result replace the shown one only if it was finished.
 * Settings such as paper and orientation travel with that replacement, so an abandoned painting
 * changes neither pages nor settings.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/TPrintDocument.h"

using namespace platform;

namespace {

// The texts drawn on each page, in order.
std::vector<std::vector<std::u16string>> pageTexts(const TPrintDocument& doc) {
  std::vector<std::vector<std::u16string>> result;
  for (const TPrintPage& page : doc.pages()) {
    // Added before the operations are looked at, so a page without text still appears as an empty
    // list.
    result.emplace_back();
    for (const TDrawOp& op : page.ops)
      if (const auto* text = std::get_if<TTextOp>(&op)) result.back().push_back(text->line.text);
  }
  return result;
}

// A painter that draws one text per page.
void paintPages(TPrintDocument& doc, const std::vector<std::u16string>& pages) {
  doc.beginDoc();
  for (std::size_t i = 0; i < pages.size(); ++i) {
    // beginDoc has already opened a page, so newPage runs only between texts: three texts give
    // three pages, and an empty list gives one blank page.
    if (i > 0) doc.newPage();
    doc.canvas().textOut(1500, 1500, pages[i]);
  }
  doc.endDoc();
}

}  // namespace

TEST(PrintDocument, PagesCollectWhatIsDrawnOnThem) {
  TFixedMetrics metrics;
  TPrintDocument doc(metrics);
  EXPECT_EQ(doc.pageCount(), 0);
  EXPECT_FALSE(doc.isFinished());

  doc.canvas().textOut(0, 0, u"before");  // no document yet: discarded, but measured
  // Measuring needs no open page. The fixed metrics give 200 units a character here, so two
  // characters make 400.
  EXPECT_EQ(doc.canvas().textWidth(u"ab"), 400);
  EXPECT_EQ(doc.pageCount(), 0);

  doc.beginDoc();
  EXPECT_TRUE(doc.isPrinting());
  doc.canvas().textOut(0, 0, u"one");
  doc.newPage();
  doc.canvas().textOut(0, 0, u"two");
  doc.canvas().textOut(0, 500, u"two b");
  // The last page stays empty and is still counted, hence the empty third list below.
  doc.newPage();
  doc.endDoc();
  EXPECT_TRUE(doc.isFinished());
  EXPECT_FALSE(doc.isPrinting());
  doc.canvas().textOut(0, 0, u"after");  // discarded
  EXPECT_EQ(pageTexts(doc), (std::vector<std::vector<std::u16string>>{{u"one"}, {u"two", u"two b"}, {}}));

  doc.beginDoc();  // a new document drops the old pages
  EXPECT_FALSE(doc.isFinished());
  // The inner braces stand for one empty page: beginDoc has dropped the three old pages and opened
  // a new one.
  EXPECT_EQ(pageTexts(doc), (std::vector<std::vector<std::u16string>>{{}}));
  // Page indexes start at 0, so with one page both 1 and -1 are out of range.
  EXPECT_THROW(doc.page(1), std::out_of_range);
  EXPECT_THROW(doc.page(-1), std::out_of_range);
}

TEST(PrintDocument, NewPageOutsideADocumentBeginsOne) {
  TFixedMetrics metrics;
  TPrintDocument doc(metrics);
  // The implied beginDoc already supplies the page, so the count is 1 and not 2.
  doc.newPage();
  EXPECT_TRUE(doc.isPrinting());
  EXPECT_EQ(doc.pageCount(), 1);
}

// Every page starts with a fresh canvas, as each page of the preview had its own.
TEST(PrintDocument, NewPageResetsTheCanvas) {
  TFixedMetrics metrics;
  TPrintDocument doc(metrics);
  doc.beginDoc();
  // The reference is taken once and read again after newPage, so the canvas must be reset in
  // place, not exchanged for another object.
  TCanvas& canvas = doc.canvas();
  canvas.setFontName(u"Arial");
  canvas.setFontSize(14);
  canvas.setFontBold(true);
  canvas.setPenWidth(25);
  canvas.setBrushStyle(TBrushStyle::Clear);
  canvas.moveTo(700, 800);
  doc.newPage();
  EXPECT_EQ(canvas.font(), TFont{});
  EXPECT_EQ(canvas.font().name, u"Tahoma");
  EXPECT_EQ(canvas.fontSize(), 8);
  EXPECT_FALSE(canvas.fontBold());
  EXPECT_EQ(canvas.penWidth(), 1);
  EXPECT_EQ(canvas.brushStyle(), TBrushStyle::Solid);
  EXPECT_EQ(canvas.penPos(), (TPoint{0, 0}));
}

TEST(PrintDocument, PaperAndOrientation) {
  TFixedMetrics metrics;
  TPrintDocument doc(metrics);
  // The default is A4 in hundredths of a millimetre, 210 by 297 mm.
  EXPECT_EQ(doc.paperWidth(), 21000);
  EXPECT_EQ(doc.paperHeight(), 29700);
  doc.beginDoc();
  // The document's own size changes at once, but the page already open keeps the paper it began
  // with; the new orientation shows from the next page on.
  doc.setOrientation(TOrientation::Landscape);
  EXPECT_EQ(doc.paperWidth(), 29700);
  EXPECT_EQ(doc.paperHeight(), 21000);
  doc.newPage();
  // Sizes are given for portrait and swapped in landscape, so page 2 comes out 27940 wide and
  // 21590 high.
  doc.setPaperSize(21590, 27940);  // Letter
  // One dimension of zero or less voids the whole call; the valid one is not taken over either.
  doc.setPaperSize(0, 1000);       // ignored
  doc.setPaperSize(1000, -1);      // ignored
  doc.newPage();
  doc.endDoc();
  EXPECT_EQ(doc.page(0).paperWidth, 21000);
  EXPECT_EQ(doc.page(0).orientation, TOrientation::Portrait);
  EXPECT_EQ(doc.page(1).paperWidth, 29700);
  EXPECT_EQ(doc.page(1).paperHeight, 21000);
  EXPECT_EQ(doc.page(1).orientation, TOrientation::Landscape);
  EXPECT_EQ(doc.page(2).paperWidth, 27940);
  EXPECT_EQ(doc.page(2).paperHeight, 21590);
}

// A painting that stops early leaves the pages that were shown; a complete one replaces them.
TEST(PrintDocument, OnlyAFinishedPaintingReplacesTheShownPages) {
  TFixedMetrics metrics;
  TPrintDocument shown(metrics);
  ASSERT_TRUE(paintDocument(shown, [](TPrintDocument& doc) { paintPages(doc, {u"old 1", u"old 2"}); }));
  const auto old = pageTexts(shown);
  ASSERT_EQ(old, (std::vector<std::vector<std::u16string>>{{u"old 1"}, {u"old 2"}}));

  struct Case {
    const char* name;
    std::function<void(TPrintDocument&)> painter;
  };
  // None of these painters reaches endDoc, which is what makes paintDocument return false. The
  // last two also change the orientation, to show that a setting cannot slip through without its
  // pages.
  const std::vector<Case> stopped = {
      {"nothing to print", [](TPrintDocument&) {}},
      {"begun, not ended",
       [](TPrintDocument& doc) {
         doc.beginDoc();
         doc.setOrientation(TOrientation::Landscape);
         doc.canvas().textOut(0, 0, u"new");
       }},
      {"orientation set, then nothing", [](TPrintDocument& doc) { doc.setOrientation(TOrientation::Landscape); }},
  };
  for (const Case& c : stopped) {
    EXPECT_FALSE(paintDocument(shown, c.painter)) << c.name;
    EXPECT_EQ(pageTexts(shown), old) << c.name;
    EXPECT_EQ(shown.orientation(), TOrientation::Portrait) << c.name;
    EXPECT_TRUE(shown.isFinished()) << c.name;
  }

  // An error in the middle of the painting reaches the caller; the shown pages stay.
  EXPECT_THROW(paintDocument(shown,
                             [](TPrintDocument& doc) {
                               doc.beginDoc();
                               doc.canvas().textOut(0, 0, u"half");
                               throw std::invalid_argument("'abc' is not a valid integer value");
                             }),
               std::invalid_argument);
  EXPECT_EQ(pageTexts(shown), old);

  ASSERT_TRUE(paintDocument(shown, [](TPrintDocument& doc) {
    // Set before paintPages calls beginDoc, so the first page is landscape already, 29700 wide.
    doc.setOrientation(TOrientation::Landscape);
    doc.setShowPrintableArea(true);
    paintPages(doc, {u"new 1", u"new 2", u"new 3"});
  }));
  EXPECT_EQ(pageTexts(shown), (std::vector<std::vector<std::u16string>>{{u"new 1"}, {u"new 2"}, {u"new 3"}}));
  EXPECT_EQ(shown.orientation(), TOrientation::Landscape);
  EXPECT_TRUE(shown.showPrintableArea());
  EXPECT_EQ(shown.page(0).paperWidth, 29700);
}

TEST(PrintDocument, StagingStartsFromTheShownSettings) {
  TFixedMetrics metrics;
  TPrintDocument shown(metrics);
  shown.setPaperSize(21590, 27940);
  shown.setOrientation(TOrientation::Landscape);
  shown.setShowPrintableArea(true);
  paintPages(shown, {u"shown"});
  // A staging document takes over paper, orientation, the printable-area flag and the metrics, but
  // no pages, so a painter measures and lays out as it would on the shown one.
  const auto staging = shown.makeStaging();
  EXPECT_EQ(staging->pageCount(), 0);
  EXPECT_FALSE(staging->isFinished());
  EXPECT_EQ(staging->paperWidth(), 27940);
  EXPECT_EQ(staging->paperHeight(), 21590);
  EXPECT_TRUE(staging->showPrintableArea());
  EXPECT_EQ(staging->canvas().textHeight(u""), 400) << "same metrics";
  // Adoption is refused for a document that is not finished and for the document itself; either
  // way the shown page remains.
  EXPECT_FALSE(shown.adopt(*staging));
  EXPECT_FALSE(shown.adopt(shown));
  EXPECT_EQ(shown.pageCount(), 1);
}
