// Replaying recorded pages: PDF read back by poppler, PNG pixels where the layout put them.

#include <gtest/gtest.h>

#include <QImage>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <fstream>

#include "TempDir.h"
#include "controls/QtText.h"
#include "reports/PageReplay.h"
#include "reports/QtMetrics.h"

namespace {

// Gives an empty string when the tool can't be started or is still running after 30 seconds, so
// the caller's text checks fail instead of the test hanging. The exit code and the error output
// are not looked at.
QString runTool(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(30000)) return {};
  return QString::fromUtf8(process.readAllStandardOutput());
}

QString qpath(const std::filesystem::path& path) { return kqt::fromUtf8Bytes(path.string()); }

// Three pages: portrait, landscape, portrait, each with one Russian text.
void paintThreePages(platform::TPrintDocument& document) {
  const std::u16string texts[] = {u"Протокол первый", u"Вторая страница", u"Третья страница"};
  document.beginDoc();
  for (int i = 0; i < 3; ++i) {
    // beginDoc already gives the first page, so newPage is called only for the two after it. The
    // orientation is set before newPage because a page takes it when it is opened; the third sets
    // Portrait again explicitly.
    if (i > 0) {
      document.setOrientation(i == 1 ? platform::TOrientation::Landscape : platform::TOrientation::Portrait);
      document.newPage();
    }
    document.canvas().setFontSize(14);
    document.canvas().textRect({1500, 1500, 19000, 3000}, texts[i], platform::tfLeft);
    document.canvas().line(1500, 3000, 19000, 3000);
  }
  document.endDoc();
}

// Half grey is the limit: the pale edge pixels of smoothed text do not count as ink.
bool isDark(QRgb pixel) { return qGray(pixel) < 128; }

}  // namespace

TEST(PageReplay, PdfHasThePagesTheirOrientationAndTheTextsInOrder) {
  reports::QtMetrics metrics;
  platform::TPrintDocument document(metrics);
  paintThreePages(document);
  TempDir folder;
  const QString pdf = qpath(folder.path() / "report.pdf");
  ASSERT_TRUE(reports::writePdf(document, pdf, QStringLiteral("Протокол"), metrics));

  // With a page range pdfinfo prints a size line for each page; without one it gives a single size
  // for the first page.
  const QString info = runTool(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"),
                                                           QStringLiteral("-l"), QStringLiteral("3"), pdf});
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\n")))) << info.toStdString();
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Title:\\s+Протокол\\n")))) << info.toStdString();
  const QStringList lines = info.split(QLatin1Char('\n'));
  QStringList sizes;
  for (const QString& line : lines) {
    // Both conditions are needed: "Pages:" also starts with "Page", and "File size:" also contains
    // "size:".
    if (line.startsWith(QStringLiteral("Page")) && line.contains(QStringLiteral("size:"))) {
      sizes << line.section(QStringLiteral("size:"), 1).simplified();
    }
  }
  ASSERT_EQ(sizes.size(), 3) << info.toStdString();
  // Width and height in points: A4 upright, lying, upright.
  const bool landscape[] = {false, true, false};
  for (int i = 0; i < 3; ++i) {
    // A size reads like "595.28 x 841.89 pts (A4)", so the width is part 0, the "x" part 1 and the
    // height part 2.
    const QStringList sides = sizes[i].split(QLatin1Char(' '));
    ASSERT_GE(sides.size(), 3) << sizes[i].toStdString();
    const double width = sides[0].toDouble(), height = sides[2].toDouble();
    // The shorter and the longer side are checked first, whichever way the page lies: 210 mm /
    // 25.4 * 72 = 595.3 points and 297 mm gives 841.9. The orientation is then the comparison of
    // width with height.
    EXPECT_NEAR(std::min(width, height), 595.3, 1.0) << i;
    EXPECT_NEAR(std::max(width, height), 841.9, 1.0) << i;
    EXPECT_EQ(width > height, landscape[i]) << sizes[i].toStdString();
  }

  const QString text = runTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
  const qsizetype first = text.indexOf(QStringLiteral("Протокол первый"));
  const qsizetype second = text.indexOf(QStringLiteral("Вторая страница"));
  const qsizetype third = text.indexOf(QStringLiteral("Третья страница"));
  // indexOf gives -1 for a missing text, so once the first is found, the strict comparisons prove
  // that the others are there too and follow in page order.
  EXPECT_GE(first, 0) << text.toStdString();
  EXPECT_GT(second, first) << text.toStdString();
  EXPECT_GT(third, second) << text.toStdString();
}

TEST(PageReplay, PrinterGetsEveryPage) {
  reports::QtMetrics metrics;
  platform::TPrintDocument document(metrics);
  paintThreePages(document);
  TempDir folder;
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  // Output to a file lets the QPrinter path run without a real printer.
  printer.setOutputFileName(qpath(folder.path() / "printed.pdf"));
  ASSERT_TRUE(reports::printDocument(printer, document, metrics));
  const QString info = runTool(QStringLiteral("pdfinfo"), {qpath(folder.path() / "printed.pdf")});
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\n")))) << info.toStdString();

  // No beginDoc, so the document has no pages: both ways of output must report failure.
  platform::TPrintDocument empty(metrics);
  EXPECT_FALSE(reports::printDocument(printer, empty, metrics));
  EXPECT_FALSE(reports::writePdf(empty, qpath(folder.path() / "none.pdf"), QString(), metrics));
}

TEST(PageReplay, TextIsDrawnWhereItWasMeasuredAndThinLinesShow) {
  reports::QtMetrics metrics;
  platform::TPrintDocument document(metrics);
  document.beginDoc();
  platform::TCanvas& canvas = document.canvas();
  canvas.setFontSize(20);
  canvas.setFontBold(true);
  canvas.textRect({1000, 2000, 20000, 4000}, u"ЦЕНТР Waffle", platform::tfCenter);
  canvas.setPenWidth(1);
  canvas.line(1000, 15000, 20000, 15000);
  document.endDoc();

  const double dpi = 100;
  // Layout units are hundredths of a millimetre, 2540 to the inch. At 100 dpi the 21000 wide page
  // becomes 826.8 pixels, hence the 827 below.
  const double scale = dpi / 2540.0;
  const QImage image = reports::renderPage(document.page(0), metrics, dpi);
  EXPECT_EQ(image.width(), 827);

  // Ink of the text: within the band of its line.
  const int lineHeight = metrics.lineHeight(canvas.font());
  // The starting values are outside the image on opposite sides, so inkRight stays -1 when no dark
  // pixel is found, which the ASSERT_GE below catches.
  int inkLeft = image.width(), inkRight = -1;
  for (int y = int(2000 * scale); y < int((2000 + lineHeight) * scale) + 1; ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (!isDark(image.pixel(x, y))) continue;
      inkLeft = std::min(inkLeft, x);
      inkRight = std::max(inkRight, x);
    }
  }
  // The canvas still has the bold 20 point font the text was drawn with; a font change before this
  // line would make the measured width meaningless.
  const int width = static_cast<int>(metrics.textWidth(canvas.font(), u"ЦЕНТР Waffle"));
  const double measuredLeft = (1000 + (19000 - width) / 2) * scale;
  const double measuredRight = measuredLeft + width * scale;
  ASSERT_GE(inkRight, 0);
  // The middle of the rectangle is (1000 + 20000) / 2 = 10500 units, about 413 pixels. The +1 is
  // there because inkRight is the index of the last dark pixel, not its right edge.
  EXPECT_NEAR((inkLeft + inkRight + 1) / 2.0, 10500 * scale, 3.0);
  EXPECT_GE(inkLeft, measuredLeft - 1);
  EXPECT_LE(inkRight, measuredRight + 1);
  // Text drawn noticeably narrower than it was measured would leave a wider gap here.
  EXPECT_LT(measuredRight - inkRight, 6);

  int darkOnLine = 0;
  // A pen of 1 unit is about 0.04 pixel wide, yet must show. The line falls at y = 590.55, so rows
  // 589 to 591 are searched, as rounding may put it on a neighbouring one.
  for (int y = int(15000 * scale) - 1; y <= int(15000 * scale) + 1; ++y) {
    for (int x = int(1000 * scale) + 1; x < int(20000 * scale); ++x) darkOnLine += isDark(image.pixel(x, y)) ? 1 : 0;
  }
  // The length is 748 pixels, so at least 746 dark ones are required; the scan skips the ends,
  // where a pixel is only partly covered.
  EXPECT_GE(darkOnLine, int(19000 * scale) - 2);
}

TEST(PageReplay, PicturesStretchedOnceDecodedUnreadableOnesSkipped) {
  TempDir folder;
  QImage red(4, 4, QImage::Format_RGB32);
  red.fill(Qt::red);
  ASSERT_TRUE(red.save(qpath(folder.path() / "logo.png")));
  { std::ofstream(folder.path() / "broken.png") << "not a picture"; }

  platform::TPrintPage page{21000, 29700, platform::TOrientation::Portrait, {}};
  // The backslash before the file name is deliberate: the picture has to be found although the
  // rest of the path uses the system's separator. Its 2540 to 5080 units are pixels 100 to 200.
  page.ops.push_back(platform::TPictureOp{{2540, 2540, 5080, 5080}, folder.path().string() + "\\logo.png"});
  // One file does not exist and the next exists but holds no image. Their places start at pixels
  // 300 and 500.
  page.ops.push_back(platform::TPictureOp{{7620, 2540, 10160, 5080}, (folder.path() / "missing.png").string()});
  page.ops.push_back(platform::TPictureOp{{12700, 2540, 15240, 5080}, (folder.path() / "broken.png").string()});
  reports::QtMetrics metrics;
  const QImage image = reports::renderPage(page, metrics, 100);
  EXPECT_EQ(QColor(image.pixel(150, 150)), QColor(Qt::red));
  // One pixel inside the corner is red and two outside it are white, so the 4 by 4 picture fills
  // its whole rectangle and no more.
  EXPECT_EQ(QColor(image.pixel(101, 101)), QColor(Qt::red));
  EXPECT_EQ(QColor(image.pixel(98, 98)), QColor(Qt::white));
  EXPECT_EQ(QColor(image.pixel(350, 150)), QColor(Qt::white));
  EXPECT_EQ(QColor(image.pixel(550, 150)), QColor(Qt::white));
}
