// A host prints the sheet: into a PDF read back with pdftotext, and onto images that are
// saved under renders/ to be looked at.

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "QtRender.h"
#include "SampleHost.h"

// Draws whole sheets through a real QPainter, as a host program would, and inspects what arrives.
// PDF output is run through pdftotext and searched for expected strings; image output is checked
// pixel by pixel for ink. The later tests cover the contract with the host's painter: its
// transformation and clip are respected, and its pen and render hints are restored after drawTo.
// Some results are also saved for viewing by eye.
TEST(HostOutput, EveryKindLandsInAPdfAsText) {
  if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
    // A missing tool fails the test instead of skipping it, and the macro returns at once, so the
    // process below is not started in vain.
    GTEST_FAIL() << "pdftotext is missing: scripts/deps.sh installs poppler-utils";
  }
  TPrintConstructor designer;
  samplehost::fill(designer);
  // Kept under renders/ to be looked at.
  QDir().mkpath(QStringLiteral(KESTROVA_RENDER_DIR));
  const QString path = QStringLiteral(KESTROVA_RENDER_DIR) + QStringLiteral("/printconstructor_host.pdf");
  {
    // The inner scope matters: the painter is destroyed first and then the writer, which completes
    // the PDF before pdftotext opens it.
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageOrientation(QPageLayout::Landscape);
    // Without margins the writer's width is the full paper width, which the scale below relies on.
    // Page size, orientation, margins and resolution are set before the painter begins and before
    // the width is read.
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(300);
    QPainter painter(&writer);
    // Device pixels per page unit, so the sheet's width fills the paper's exactly.
    const float scale = float(writer.width()) / float(designer.pageWidth);
    designer.drawTo(&painter, writer.width(), writer.height(), 0, 0, scale, 1);
  }
  QProcess pdftotext;
  // The dash sends the text to standard output, and the encoding matches the fromUtf8 call that
  // reads it.
  pdftotext.start(QStringLiteral("pdftotext"),
                  {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
  ASSERT_TRUE(pdftotext.waitForFinished(30000));
  const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
  for (const QString& expected :
       {QStringLiteral("Лучшее время дня"), QStringLiteral("Рекорд трассы:"), QStringLiteral("58.907"),
        QStringLiteral("Старт заезда:"), QStringLiteral("Номер заезда: 3"), QStringLiteral("Иванов"),
        QStringLiteral("Отстав."), QStringLiteral("+01.234"), QStringLiteral("Список участников гонки"),
        QStringLiteral("Гонщик 8"), QStringLiteral("Пилот 11"), QStringLiteral("Место"), QStringLiteral("Время"),
        QStringLiteral("Этап 3: кольцевые гонки"), QStringLiteral("Клуб «Кестрова»"),
        QStringLiteral("+7 900 000-00-00")}) {
    // Each string is searched for separately, so the order in which pdftotext emits the texts does
    // not matter. The whole text is printed on failure to show what did arrive.
    EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n---\n" << text.toStdString();
  }
  // Output shows no design aids and the next page is asked for: 12 entries, 8 a page.
  EXPECT_EQ(designer.morePages, 1);
}

TEST(HostOutput, TheSheetInDesignViewAndOnA4IsRendered) {
  TPrintConstructor designer;
  samplehost::fill(designer);
  // The flag on the element and the designer's selection list are set together by hand, since no
  // mouse press is there to keep them in step.
  designer.topResults->selected = 1;
  designer.selection = {designer.topResults};
  designer.resize(1088, 806);
  const QString design = renderToPng(designer, QStringLiteral("printconstructor_design_1088x806"));
  EXPECT_TRUE(QFile::exists(design));
  EXPECT_EQ(designer.offsetX, 32);
  EXPECT_EQ(designer.offsetY, 40);

  // A4 lying at 300 dpi: 3508 x 2480 pixels.
  QImage page(3508, 2480, QImage::Format_RGB32);
  page.fill(Qt::white);
  {
    QPainter painter(&page);
    // 300 dots per inch over 2540 page units per inch: a unit is a hundredth of a millimetre, so
    // 29700 units come to about 3508 pixels.
    designer.drawTo(&painter, page.width(), page.height(), 0, 0, 300.0f / 2540.0f, 1);
  }
  const QString a4 = QStringLiteral(KESTROVA_RENDER_DIR) + QStringLiteral("/printconstructor_a4_300dpi.png");
  QDir().mkpath(QStringLiteral(KESTROVA_RENDER_DIR));
  EXPECT_TRUE(page.save(a4));
  // Something was drawn in every quarter of the sheet's printed area.
  const QRect quarters[] = {{0, 0, 1754, 1240}, {1754, 0, 1754, 1240}, {0, 1240, 1754, 1240}, {1754, 1240, 1754, 1240}};
  for (const QRect& q : quarters) {
    bool inked = false;
    // Looks at every third pixel in both directions and stops at the first that is not white. The
    // bounds are inclusive because QRect's right and bottom are the last pixels inside.
    for (int y = q.top(); y <= q.bottom() && !inked; y += 3) {
      for (int x = q.left(); x <= q.right() && !inked; x += 3) inked = page.pixel(x, y) != qRgb(255, 255, 255);
    }
    EXPECT_TRUE(inked) << q.x() << "," << q.y();
  }
}

// Uses the designer as constructed, without filling it, so the expected strings are its default
// sample texts plus the two footer texts.
TEST(HostOutput, TheSampleSheetCarriesItsFooterOnPaperAndScreen) {
  TPrintConstructor designer;
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("sample.pdf"));
  {
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageOrientation(QPageLayout::Landscape);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(300);
    QPainter painter(&writer);
    designer.drawTo(&painter, writer.width(), writer.height(), 0, 0, float(writer.width()) / float(designer.pageWidth),
                    1);
  }
  QProcess pdftotext;
  pdftotext.start(QStringLiteral("pdftotext"),
                  {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
  ASSERT_TRUE(pdftotext.waitForFinished(30000));
  const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
  for (const QString& expected :
       {QStringLiteral("Kestrova — хронометраж гонок"), QStringLiteral("Конструктор печати Kestrova"),
        QStringLiteral("ClubName"), QStringLiteral("Лучшее время дня"), QStringLiteral("Номер заезда: 1")}) {
    EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n---\n" << text.toStdString();
  }

  // The selection is made only after the PDF is written, and shows in the design rendering; the A4
  // image below is drawn with the output flag again.
  designer.runResults->selected = 1;
  designer.selection = {designer.runResults};
  designer.resize(1088, 806);
  renderToPng(designer, QStringLiteral("printconstructor_sample_design_1088x806"));
  QImage page(3508, 2480, QImage::Format_RGB32);
  page.fill(Qt::white);
  {
    QPainter painter(&page);
    designer.drawTo(&painter, page.width(), page.height(), 0, 0, 300.0f / 2540.0f, 1);
  }
  EXPECT_TRUE(
      page.save(QStringLiteral(KESTROVA_RENDER_DIR) + QStringLiteral("/printconstructor_sample_a4_300dpi.png")));
}

TEST(HostOutput, AHostsTransformedPainterStillGetsTheWholeSheet) {
  TPrintConstructor designer;
  // The host draws at scale 1 (page units) and lets its painter scale down to the image.
  QImage scaled(1485, 1050, QImage::Format_RGB32);
  scaled.fill(Qt::white);
  {
    QPainter painter(&scaled);
    painter.scale(0.05, 0.05);
    // The size passed is in the painter's own units, 29700 x 21000, which its scale of 0.05 turns
    // into the 1485 x 1050 image. Bounding the drawing by the image's pixel size instead would
    // lose nearly the whole sheet.
    designer.drawTo(&painter, 29700, 21000, 0, 0, 1.0f, 1);
  }
  // The footer's rule, one line above the bottom margin, reached the image.
  bool ruled = false;
  // The rule lies at 19500 - 270 = 19230 units, about pixel row 961, and runs from column 75 to
  // 1410, so column 700 crosses it. The search over 100 rows leaves room for rounding.
  for (int y = 900; y < 1000 && !ruled; ++y) ruled = scaled.pixel(700, y) != qRgb(255, 255, 255);
  EXPECT_TRUE(ruled);
}

namespace {

// Pixels of the rectangle that are not white.
int inkIn(const QImage& image, const QRect& area) {
  int ink = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) ink += image.pixel(x, y) != qRgb(255, 255, 255) ? 1 : 0;
  }
  return ink;
}

}  // namespace

TEST(HostOutput, TextsStayWithinTheHostsClipAsLinesDo) {
  TPrintConstructor designer;
  samplehost::clearSheet(designer);
  // A text across the whole sheet, and the footer's texts at both margins.
  auto* text = samplehost::add<TPrintText>(designer, u"printText");
  // At scale 0.02 the text box spans columns 30 to 564 and so crosses the clip edge at 297, with
  // letters 60 pixels high on both sides of it.
  text->x = 1500;
  text->y = 3000;
  text->width = 26700;
  text->height = 4000;
  text->FontSize = 3000;
  text->Value = QStringLiteral("ЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖ");
  QImage page(594, 420, QImage::Format_RGB32);
  page.fill(Qt::white);
  {
    QPainter painter(&page);
    // Set before drawTo, so the clip a text gets for its own rectangle has to be intersected with
    // this one; replacing it would let letters spill into the right half.
    painter.setClipRect(QRect(0, 0, 297, 420));  // the host allows the left half only
    designer.drawTo(&painter, page.width(), page.height(), 0, 0, 0.02f, 1);
  }
  page.save(QStringLiteral(KESTROVA_RENDER_DIR) + QStringLiteral("/printconstructor_host_clip.png"));
  // Guards the next check: an empty right half proves something only if the left half was really
  // drawn on.
  EXPECT_GT(inkIn(page, QRect(0, 0, 297, 420)), 1000);
  EXPECT_EQ(inkIn(page, QRect(297, 0, 297, 420)), 0);
}

TEST(HostOutput, TheHostsPainterComesBackAsItWas) {
  TPrintConstructor designer;
  QImage page(600, 300, QImage::Format_RGB32);
  page.fill(Qt::white);
  QPainter painter(&page);
  // Hint, pen and brush are given values that differ from a new painter's or are easy to
  // recognise, so a state left behind by drawTo would show in the line drawn later.
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(QPen(Qt::red, 3));
  painter.setBrush(Qt::NoBrush);
  designer.drawTo(&painter, page.width(), page.height(), 0, 0, 0.01f, 1);  // 297 x 210 at the left
  EXPECT_TRUE(painter.testRenderHint(QPainter::Antialiasing));
  // The host goes on drawing with its own pen, smoothed: red, with pixels of the line's edge
  // blended with the white paper.
  painter.drawLine(QPointF(320.3, 20.6), QPointF(580.7, 280.2));
  // Ends painting before the pixels are read, so the image is no longer in use by the painter.
  painter.end();
  int red = 0;
  int blended = 0;
  for (int y = 0; y < page.height(); ++y) {
    // The sheet covers 297 columns, so from 310 on only the host's line should be found.
    for (int x = 310; x < page.width(); ++x) {
      const QColor c = page.pixelColor(x, y);
      if (c == QColor(Qt::white)) continue;
      // Red mixed with white keeps the red channel at 255 and lowers green and blue equally: 0 is
      // the full pen colour, and values between are smoothed edge pixels.
      if (c.red() == 255 && c.green() == c.blue()) {
        ++(c.green() == 0 ? red : blended);
      } else {
        ADD_FAILURE() << "not the host's red at " << x << "," << y;
        // Stops at the first foreign pixel, as a wrong pen would otherwise report hundreds of
        // failures.
        return;
      }
    }
  }
  EXPECT_GT(red, 100);
  // A slanted line drawn without smoothing would have no blended pixels, so this shows the hint at
  // work, not just still set.
  EXPECT_GT(blended, 100);
}
