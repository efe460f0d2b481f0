// The designer: fitting the sheet into the control, adding and deleting elements, the
// text substitutions, and what a drawing puts where.

#include <gtest/gtest.h>

#include <QApplication>
#include <climits>
#include <utility>

#include "SampleHost.h"
#include "SheetTestSupport.h"
#include "printconstructor/PrintElementKinds.h"
#include "printconstructor/TPrintConstructor.h"
#include "printconstructor/TPrintRaceCompetitors.h"
#include "printconstructor/TPrintRaceResults.h"
#include "printconstructor/TPrintRunResults.h"
#include "printconstructor/TPrintText.h"
#include "printconstructor/TPrintTopResults.h"

using namespace sheettest;
using platform::TPoint;
using platform::TRect;
using samplehost::clearSheet;

namespace {

// Takes the last element as the new one. This holds only while the sheet has fewer than 30
// elements; on a full sheet addElement appends nothing and the cast would hit some other element.
// The pointer is good until the element is deleted.
TPrintText* addText(TPrintConstructor& designer, const QString& value) {
  designer.addElement(QStringLiteral("printText"));
  auto* text = static_cast<TPrintText*>(designer.elements.back());
  text->Value = value;
  return text;
}

// With scale 1 and no offset, canvas coordinates equal sheet units, so expected rectangles can be
// written straight from the elements' fields. Printing is on by default, which keeps the outline,
// guides and selection frame out of the result.
std::vector<TSheetOp> drawAtUnitScale(TPrintConstructor& designer, int printing = 1) {
  TRecordingCanvas canvas(kHugeDevice);
  designer.drawTo(canvas, 0, 0, 0, 0, 1.0f, printing);
  return canvas.ops();
}

}  // namespace

TEST(SheetFit, APureFitAndAResizedControlAgree) {
  struct Case {
    int width, height, orientation;
    float scale;
    int offsetX, offsetY;
  };
  // A margin of 32 pixels on each side leaves 1024 by 742 of the first control. At 1024 / 29700
  // the sheet is 724.04 high, so it starts at 32 + (742 - 724.04) / 2 = 40.98, rounded down to 40.
  // Upright, the width is 524.6 and the left edge 281.68, hence 281. The 31 comes from rounding
  // down as well: a height just over 742 makes the halved difference slightly negative.
  const Case cases[] = {
      {1088, 806, 1, 1024.0f / 29700.0f, 32, 40},  // lying: fitted by the width
      {1088, 806, 0, 742.0f / 29700.0f, 281, 31},  // upright: by the height, a hair over 742 high
      {400, 1200, 1, 336.0f / 29700.0f, 32, 481},
      {65, 65, 1, 1.0f / 29700.0f, 32, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " orientation " << c.orientation);
    const int pageWidth = c.orientation == 1 ? 29700 : 21000;
    const int pageHeight = c.orientation == 1 ? 21000 : 29700;
    const TSheetFit fit = fitSheet(c.width, c.height, pageWidth, pageHeight, c.orientation);
    EXPECT_EQ(fit.fitWidth, c.width - 64);
    EXPECT_EQ(fit.fitHeight, c.height - 64);
    // Scales are compared exactly, not within a tolerance: the expected value is the same float
    // division, and the painted control below has to arrive at the identical number.
    EXPECT_EQ(fit.scale, c.scale);
    EXPECT_EQ(fit.offsetX, c.offsetX);
    EXPECT_EQ(fit.offsetY, c.offsetY);

    // The same numbers again through the widget. The fit is taken over when it paints, so the
    // orientation and size must be set before grab().
    TPrintConstructor designer;
    designer.setOrientation(c.orientation);
    designer.resize(c.width, c.height);
    designer.grab();  // paints
    EXPECT_EQ(designer.scale, c.scale);
    EXPECT_EQ(designer.offsetX, c.offsetX);
    EXPECT_EQ(designer.offsetY, c.offsetY);
    EXPECT_EQ(designer.printing, 0);
  }
}

TEST(SheetFit, AControlOf64PixelsOrLessDrawsTheBackgroundOnly) {
  // 64 - 64 leaves nothing and 40 - 64 leaves -24, so the scale is zero in one case and negative
  // in the other. Callers have to test for "not above zero", not just for zero.
  EXPECT_LE(fitSheet(64, 64, 29700, 21000, 1).scale, 0.0f);
  EXPECT_LE(fitSheet(1088, 40, 29700, 21000, 1).scale, 0.0f);
  TPrintConstructor designer;
  addText(designer, QStringLiteral("x"));
  designer.resize(64, 64);
  designer.grab();
  // The fitted size is stored even when it is unusable, while the scale keeps the value it had.
  EXPECT_EQ(designer.fitWidth, 0);
  EXPECT_EQ(designer.scale, 1.0f);  // no drawing took place
}

TEST(Designer, ANewDesignerIsLandscapeAndUnmodified) {
  TPrintConstructor designer;
  EXPECT_EQ(designer.pageWidth, 29700);
  EXPECT_EQ(designer.pageHeight, 21000);
  EXPECT_EQ(designer.PrintOrientation, 1);
  EXPECT_EQ(designer.modified, 0);
  designer.setOrientation(0);
  EXPECT_EQ(designer.pageWidth, 21000);
  EXPECT_EQ(designer.pageHeight, 29700);
  designer.setOrientation(7);  // anything but 1 is upright
  EXPECT_EQ(designer.pageWidth, 21000);
}

TEST(Designer, AddElementAppendsWithTheKindsDefaultsUpToThirty) {
  TPrintConstructor designer;
  // Empties the sheet first, so the sizes and indices below count only what this test adds.
  clearSheet(designer);
  designer.addElement(QStringLiteral("printText"));
  ASSERT_EQ(designer.elements.size(), 1u);
  const TPrintElement* text = designer.elements[0];
  EXPECT_EQ(text->kind, QStringLiteral("printText"));
  // Position and size are compared as one vector, so a failure prints all four numbers together.
  EXPECT_EQ((std::vector<int>{text->x, text->y, text->width, text->height}), (std::vector<int>{0, 0, 5000, 1000}));
  EXPECT_EQ(text->selected, 0);
  EXPECT_EQ(designer.modified, 1);

  struct Kind {
    const char16_t* name;
    int x, y, width, height;
  };
  const Kind kinds[] = {{u"printImage", 23700, 2300, 4500, 2200},
                        {u"printHeader", 1500, 1500, 26700, 600},
                        {u"printTopResults", 23700, 5000, 4500, 13600},
                        {u"printRunResults", 1500, 5000, 21500, 13600},
                        {u"printRaceCompetitors", 1500, 5000, 21500, 13600},
                        {u"printRaceResults", 1500, 5000, 21500, 13600}};
  for (const Kind& k : kinds) {
    designer.addElement(QString::fromUtf16(k.name));
    const TPrintElement* e = designer.elements.back();
    EXPECT_EQ(e->kind, QString::fromUtf16(k.name));
    EXPECT_EQ((std::vector<int>{e->x, e->y, e->width, e->height}), (std::vector<int>{k.x, k.y, k.width, k.height}));
  }
  // The text element is at index 0 and the kinds follow in table order, which puts the best times
  // at 3 and the run results at 4. The designer keeps a direct pointer to both.
  EXPECT_EQ(designer.topResults, designer.elements[3]);
  EXPECT_EQ(designer.runResults, designer.elements[4]);

  while (designer.elements.size() < 30) designer.addElement(QStringLiteral("printHeader"));
  // The filling above relies on headers being allowed more than once. With a kind limited to one
  // per sheet the size would stop growing and the loop would never end. This further element is
  // number 31 and is ignored without an error.
  designer.addElement(QStringLiteral("printText"));
  EXPECT_EQ(designer.elements.size(), 30u);
}

TEST(Designer, OneFactoryMakesEveryKindByItsName) {
  const char16_t* kinds[] = {u"printImage",      u"printText",       u"printHeader",
                             u"printTopResults", u"printRunResults", u"printRaceCompetitors",
                             u"printRaceResults"};
  for (const char16_t* kind : kinds) {
    // The caller owns what the factory returns; a null pointer means that the name is unknown.
    const std::unique_ptr<TPrintElement> element = createPrintElement(QStringView(kind));
    ASSERT_NE(element, nullptr) << QString::fromUtf16(kind).toStdString();
    EXPECT_EQ(element->kind, QString::fromUtf16(kind));
  }
  // Names must match exactly, including case and length, so a trailing space or a mere prefix is
  // refused.
  for (const char16_t* name : {u"PrintText", u"printtext", u"printText ", u"print", u"", u"base"}) {
    EXPECT_EQ(createPrintElement(QStringView(name)), nullptr) << QString::fromUtf16(name).toStdString();
  }
}

TEST(Designer, OneBestTimesAndOneRunResultsElementAtMost) {
  TPrintConstructor designer;
  clearSheet(designer);
  designer.addElement(QStringLiteral("printRunResults"));
  designer.addElement(QStringLiteral("printTopResults"));
  // The second element of either kind is refused because the sheet already has one, so two
  // elements remain out of four calls.
  designer.addElement(QStringLiteral("printRunResults"));
  designer.addElement(QStringLiteral("printTopResults"));
  EXPECT_EQ(designer.elements.size(), 2u);
  // Deleting must also clear the designer's pointer. If it stayed set, it would point at a deleted
  // element and a replacement could not be added.
  designer.deleteElement(designer.runResults);
  EXPECT_EQ(designer.runResults, nullptr);
  EXPECT_NE(designer.topResults, nullptr);
  designer.addElement(QStringLiteral("printRunResults"));
  EXPECT_EQ(designer.elements.size(), 2u);
  EXPECT_EQ(designer.runResults, designer.elements.back());
}

TEST(Designer, UnknownKindsAndForeignElementsChangeNothing) {
  TPrintConstructor designer;
  clearSheet(designer);
  for (const QString& name : {QStringLiteral("PrintText"), QStringLiteral("printtext"), QStringLiteral("printText "),
                              QStringLiteral("base"), QString()}) {
    designer.addElement(name);
  }
  // An unknown name must leave the modified flag alone too, or a sheet would count as changed
  // without any visible difference.
  EXPECT_TRUE(designer.elements.empty());
  EXPECT_EQ(designer.modified, 0);
  // This element lives on the stack and was never added to the designer. deleteElement has to look
  // for the pointer among its own elements before freeing anything; deleting this one would be
  // undefined behaviour.
  TPrintText foreign;
  designer.deleteElement(&foreign);
  designer.deleteElement(nullptr);
  EXPECT_EQ(designer.modified, 0);
}

TEST(Designer, DeletingTheSelectedElementEmptiesTheSelectionAndEndsTheDrag) {
  TPrintConstructor designer;
  TPrintText* first = addText(designer, QStringLiteral("a"));
  TPrintText* second = addText(designer, QStringLiteral("b"));
  second->selected = 1;
  // The selection holds plain pointers and does not keep its elements alive, so a deleted element
  // has to leave the list as well. Flag, list and drag state are set by hand here, without mouse
  // events.
  designer.selection = {second};
  designer.dragging = 1;
  designer.deleteElement(first);  // another element: the drag goes on
  EXPECT_EQ(designer.selection, std::vector<TPrintElement*>{second});
  EXPECT_EQ(designer.dragging, 1);
  designer.deleteElement(second);
  EXPECT_TRUE(designer.selection.empty());
  EXPECT_EQ(designer.dragging, 0);
  // Painting after the delete touches no freed element (the sanitizers watch).
  designer.resize(300, 200);
  // At 300 by 200 the fitted area is 236 by 136, so the scale is above zero and the remaining
  // elements really are drawn.
  designer.grab();
}

// The entries are applied in the order of the std::map, sorted by key, however they were inserted.
// In the second case A becomes B and then B becomes C; in the opposite order the text would end as
// B.
TEST(Designer, SubstitutionsReplaceEveryPlaceholderInKeyOrder) {
  struct Case {
    std::map<QString, QString> map;
    QString value;
    QString shown;
  };
  const Case cases[] = {
      {{{QStringLiteral("{DATE}"), QStringLiteral("01.02.2024")}},
       QStringLiteral("Date: {DATE} {DATE}"),
       QStringLiteral("Date: 01.02.2024 01.02.2024")},
      // Each entry works on the result of the one before it.
      {{{QStringLiteral("A"), QStringLiteral("B")}, {QStringLiteral("B"), QStringLiteral("C")}},
       QStringLiteral("A"),
       QStringLiteral("C")},
      {{{QStringLiteral("a"), QStringLiteral("x")}}, QStringLiteral("Aa"), QStringLiteral("Ax")},  // case-sensitive
      // An empty key is no placeholder; it would put its value between every two characters.
      {{{QString(), QStringLiteral("X")}, {QStringLiteral("b"), QStringLiteral("B")}},
       QStringLiteral("abc"),
       QStringLiteral("aBc")},
  };
  for (const Case& c : cases) {
    TPrintConstructor designer;
    TPrintText* text = addText(designer, c.value);
    designer.substitutions = c.map;
    const auto ops = drawAtUnitScale(designer);
    // The drawing fills shownText, so this check has to follow it. Both the stored text and the
    // text on the canvas must be the replaced one.
    EXPECT_EQ(text->shownText, c.shown);
    EXPECT_NE(textOp(ops, c.shown), nullptr) << c.shown.toStdString();
  }
}

TEST(Designer, WithoutSubstitutionsTheShownTextStays) {
  TPrintConstructor designer;
  TPrintText* fresh = addText(designer, QStringLiteral("value"));
  TPrintText* filled = addText(designer, QStringLiteral("value2"));
  // With no substitutions the drawing leaves shownText as it is and prints it when it is not
  // empty; otherwise it prints Value. So this element shows "earlier", while the fresh one shows
  // its value and still has an empty shownText.
  filled->shownText = QStringLiteral("earlier");
  const auto ops = drawAtUnitScale(designer);
  EXPECT_TRUE(fresh->shownText.isEmpty());
  EXPECT_NE(textOp(ops, QStringLiteral("value")), nullptr);
  EXPECT_NE(textOp(ops, QStringLiteral("earlier")), nullptr);
  EXPECT_EQ(textOp(ops, QStringLiteral("value2")), nullptr);
}

TEST(Designer, DesignViewDrawsOutlineGuidesAndSelectionOutputNone) {
  TPrintConstructor designer;
  clearSheet(designer);
  TPrintText* text = addText(designer, QStringLiteral("t"));
  text->selected = 1;
  designer.selection = {text};

  const auto design = drawAtUnitScale(designer, 0);
  const auto sheet = ofKind(design, TSheetOp::Rectangle);
  // The sheet outline is the only Rectangle operation of the design view. The selection frame is
  // made of four separate lines, which are counted by colour below.
  ASSERT_EQ(sheet.size(), 1u);
  EXPECT_EQ(sheet[0]->rect, (TRect{0, 0, 29700, 21000}));
  EXPECT_EQ(sheet[0]->state.brushColor, clWhite);
  EXPECT_EQ(sheet[0]->state.penColor, clBlack);
  int green = 0;
  int blue = 0;
  for (const TSheetOp& op : design) {
    if (op.kind != TSheetOp::Line) continue;
    if (op.state.penColor == clGreen && op.state.penStyle == TPenStyle::psDash) ++green;
    if (op.state.penColor == clBlue && op.state.penStyle == TPenStyle::psDash) ++blue;
  }
  // One guide for each side, 1500 inside the edge: 29700 - 1500 = 28200 across and 21000 - 1500 =
  // 19500 down.
  EXPECT_EQ(green, 4);
  EXPECT_TRUE(hasLine(design, {1500, 0}, {1500, 21000}));
  EXPECT_TRUE(hasLine(design, {28200, 0}, {28200, 21000}));
  EXPECT_TRUE(hasLine(design, {0, 1500}, {29700, 1500}));
  EXPECT_TRUE(hasLine(design, {0, 19500}, {29700, 19500}));
  EXPECT_EQ(blue, 4);
  EXPECT_TRUE(hasLine(design, {0, 1000}, {0, 0}));  // the frame's last side, back to the top left

  // The element is still selected here, so the missing frame is due to the printing flag alone.
  const auto output = drawAtUnitScale(designer, 1);
  EXPECT_TRUE(ofKind(output, TSheetOp::Rectangle).empty());
  // The footer's rule is the only line of the output.
  const auto lines = ofKind(output, TSheetOp::Line);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]->state.penColor, clBlack);
  EXPECT_EQ(lines[0]->state.penStyle, TPenStyle::psSolid);
  EXPECT_EQ(designer.printing, 1);
}

TEST(Designer, ADrawingForOutputPlacesEverythingFromItsOwnCorner) {
  TPrintConstructor designer;
  TPrintText* text = addText(designer, QStringLiteral("here"));
  text->x = 2000;
  text->y = 4000;
  designer.resize(1088, 806);
  // Painting on screen first leaves a fitted scale and offsets in the designer. The drawing below
  // must replace them with its own arguments instead of mixing the two.
  designer.grab();
  TRecordingCanvas canvas(kHugeDevice);
  designer.drawTo(canvas, 5000, 4000, 100, 50, 0.5f, 1);
  const TSheetOp* op = textOp(canvas.ops(), QStringLiteral("here"));
  ASSERT_NE(op, nullptr);
  // Offset plus half of each coordinate: left 100 + 1000 = 1100 and top 50 + 2000 = 2050. The
  // default size of 5000 by 1000 shrinks to 2500 by 500, which gives 3600 and 2550.
  EXPECT_EQ(op->rect, (TRect{1100, 2050, 3600, 2550}));
  EXPECT_EQ(op->state.fontHeight, -250);
  EXPECT_EQ(designer.offsetX, 100);
  EXPECT_EQ(designer.offsetY, 50);
  EXPECT_EQ(designer.scale, 0.5f);
}

TEST(Designer, CanvasStateCarriesFromElementToElementButNotBetweenDrawings) {
  TPrintConstructor designer;
  // The table is added before the text because elements are drawn in list order; the text can only
  // inherit colours from what was drawn ahead of it.
  designer.addElement(QStringLiteral("printRaceResults"));
  TTableRow row;
  TTableCell cell;
  cell.text = QStringLiteral("cell");
  cell.width = 2000;
  // Colours keep red in the lowest byte, so this is red and the 0x00FFFF below is yellow.
  cell.fontColor = 0x0000FF;  // red
  cell.backColor = 0x00FFFF;
  row.cells = {cell};
  designer.setRaceResults({row});
  addText(designer, QStringLiteral("after"));
  TRecordingCanvas canvas(kHugeDevice);
  designer.drawTo(canvas, 0, 0, 0, 0, 1.0f, 1);
  const TSheetOp* after = textOp(canvas.ops(), QStringLiteral("after"));
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after->state.fontColor, 0x0000FFu);  // a text element keeps the canvas's font colour
  EXPECT_EQ(after->state.brushColor, 0x00FFFFu);

  // The same canvas drawn again by a sheet of one text: it starts afresh.
  TPrintConstructor other;
  clearSheet(other);
  addText(other, QStringLiteral("fresh"));
  canvas.clear();
  other.drawTo(canvas, 0, 0, 0, 0, 1.0f, 1);
  const TSheetOp* fresh = textOp(canvas.ops(), QStringLiteral("fresh"));
  ASSERT_NE(fresh, nullptr);
  // A drawing begins with black text on solid white. Otherwise the look of a sheet would depend on
  // whichever sheet used the canvas before it.
  EXPECT_EQ(fresh->state.fontColor, clBlack);
  EXPECT_EQ(fresh->state.brushColor, clWhite);
  EXPECT_EQ(fresh->state.brushStyle, TSheetBrushStyle::bsSolid);
}

TEST(Designer, AScaleNotAboveZeroDrawsNothing) {
  TPrintConstructor designer;
  addText(designer, QStringLiteral("x"));
  // NaN compares false with everything, so a plain "scale <= 0" test would let it through.
  // Infinity is above zero and has to be refused separately.
  for (float s : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    TRecordingCanvas canvas(kHugeDevice);
    designer.drawTo(canvas, 10, 10, 0, 0, s, 0);
    EXPECT_TRUE(canvas.ops().empty()) << s;
  }
}

TEST(Designer, TheDataMethodsCopyAndBuildTheTables) {
  TPrintConstructor designer;
  designer.createResultsTable(3);
  ASSERT_EQ(designer.raceResults.size(), 3u);
  for (const TTableRow& row : designer.raceResults) {
    EXPECT_EQ(row.height, 400);
    ASSERT_EQ(row.cells.size(), 5u);
    for (std::size_t c = 0; c < 5; ++c) {
      const TTableCell& cell = row.cells[c];
      EXPECT_EQ(cell.text, QStringLiteral("TXT"));
      // The first four columns have a fixed width; the last one is marked with -1 instead of a
      // size.
      EXPECT_EQ(cell.width, c < 4 ? 2000 : -1);
      EXPECT_EQ(cell.format, platform::tfLeft | platform::tfSingleLine | platform::tfVerticalCenter);
      EXPECT_EQ(cell.rect, TRect{});
      EXPECT_EQ(cell.fontColor, clBlack);
      EXPECT_EQ(cell.backColor, 0xFFFFFFu);
    }
  }
  // A plain vector as the copy, so the comparison does not depend on storage shared with the
  // designer's list.
  const std::vector<TTableRow> before = designer.raceResults;
  // Handing the designer its own list must not lose it. A setter that emptied the list before
  // copying would wipe out its own argument.
  designer.setRaceResults(designer.raceResults);
  EXPECT_EQ(designer.raceResults, before);
  designer.createResultsTable(0);
  EXPECT_TRUE(designer.raceResults.empty());
  // A negative count means no rows. Converted to an unsigned size, -5 would ask for an enormous
  // table.
  designer.createResultsTable(-5);
  EXPECT_TRUE(designer.raceResults.empty());

  designer.setRaceCompetitors({{QStringLiteral("A"), QStringLiteral("a"), 1, 2, 3, 4}});
  designer.setRaceCompetitors(designer.raceCompetitors);
  ASSERT_EQ(designer.raceCompetitors.size(), 1u);
  EXPECT_EQ(designer.raceCompetitors[0].value4, 4);
}

TEST(Designer, TheDataListsAreSharedWithTheTablesNotAliased) {
  TPrintConstructor designer;
  clearSheet(designer);
  designer.addElement(QStringLiteral("printRaceResults"));
  designer.addElement(QStringLiteral("printRaceCompetitors"));
  std::vector<TTableRow> hostTable(3);
  for (TTableRow& row : hostTable) row.cells = {TTableCell{QStringLiteral("x"), {}, 1000, {}, clBlack, clWhite}};
  designer.setRaceResults(hostTable);
  // Changing the host's table after the call must not reach the designer, which works on its own
  // data from then on.
  hostTable[0].cells[0].text = QStringLiteral("changed by the host");
  designer.setRaceCompetitors({{QStringLiteral("A"), QString(), 0, 0, 0, 0}});

  drawAtUnitScale(designer);
  // Cell rectangles count from the table's corner, not from the sheet: the element stands at 1500,
  // 5000, yet its second row, below a first row 400 high, has its first cell at {0, 400, 1000,
  // 800}.
  auto* table = static_cast<TPrintRaceResults*>(designer.elements[0]);
  auto* list = static_cast<TPrintRaceCompetitors*>(designer.elements[1]);
  // Drawing hands the designer's list to the element without duplicating it, as long as neither
  // side writes to it. The checks on the rows below read through std::as_const so that they use
  // the const access and do not themselves count as a write.
  EXPECT_TRUE(list->competitors.sharesWith(designer.raceCompetitors));
  EXPECT_EQ(std::as_const(designer.raceResults)[0].cells[0].text, QStringLiteral("x"));
  // The draw wrote the cells' rectangles into the element's copy only.
  EXPECT_EQ(std::as_const(table->rows)[1].cells[0].rect, (TRect{0, 400, 1000, 800}));
  EXPECT_EQ(std::as_const(designer.raceResults)[1].cells[0].rect, TRect{});
  // A change of the designer's list shows at the next drawing, not before.
  designer.raceResults[1].cells[0].text = QStringLiteral("y");
  // The element still has the rows of the last drawing; they are taken over anew when the next one
  // starts, which is why the line below finds "y".
  EXPECT_EQ(std::as_const(table->rows)[1].cells[0].text, QStringLiteral("x"));
  EXPECT_NE(textOp(drawAtUnitScale(designer), QStringLiteral("y")), nullptr);
}
