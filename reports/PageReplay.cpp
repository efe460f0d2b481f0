#include "reports/PageReplay.h"

#include <QImageReader>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>
#include <cmath>
#include <variant>

#include "controls/QtText.h"

namespace reports {

namespace {

constexpr double unitsPerInch = platform::TFont::unitsPerInch;

QRect rectOf(const platform::TRect& r) { return QRect(QPoint(r.left, r.top), QSize(r.width(), r.height())); }

struct Replayer {
  QPainter& painter;
  const QtMetrics& metrics;
  TPictureCache& pictures;
  double thinnest;  // one device pixel in page units

  void operator()(const platform::TTextOp& op) const {
    if (op.clip) {
      painter.setClipRect(rectOf(*op.clip));
    } else {
      painter.setClipping(false);
    }
    if (op.opaque) {
      // The cell is filled white first. A table line along the cell's top keeps its upper
      // half on a Windows printer; below printer resolution that half is under a pixel, so
      // the fill leaves the line's top device pixel alone.
      const QRectF cell(op.line.x, op.line.y + thinnest, op.line.width, op.lineHeight - thinnest);
      if (cell.height() > 0) painter.fillRect(cell, Qt::white);
    }
    if (!op.line.text.empty()) {
      const QGlyphRun run = metrics.glyphRun(op.font, op.line.text);
      painter.drawGlyphRun(QPointF(op.line.x, op.line.y + metrics.ascent(op.font)), run);
    }
  }

  void operator()(const platform::TLineOp& op) const {
    painter.setClipping(false);
    QPen pen(Qt::black);
    // As a Windows pen: never thinner than one device pixel.
    if (op.penWidth <= thinnest) {
      pen.setCosmetic(true);
      pen.setWidth(1);
    } else {
      pen.setWidthF(op.penWidth);
      pen.setCapStyle(Qt::RoundCap);
    }
    painter.setPen(pen);
    painter.drawLine(QPoint(op.from.x, op.from.y), QPoint(op.to.x, op.to.y));
    painter.setPen(Qt::black);
  }

  void operator()(const platform::TPictureOp& op) const {
    const QImage& image = pictures.image(op.fileName);
    if (image.isNull()) return;
    painter.setClipping(false);
    painter.drawImage(QRectF(rectOf(op.rect)), image);
  }
};

double deviceScale(const QPainter& painter) {
  const QTransform& t = painter.worldTransform();
  return std::sqrt(std::abs(t.determinant()));
}

void setPageLayout(QPagedPaintDevice& device, const platform::TPrintPage& page) {
  const bool landscape = page.orientation == platform::TOrientation::Landscape;
  // The sheet as it stands in portrait, in millimetres.
  const double shortSide = (landscape ? page.paperHeight : page.paperWidth) / 100.0;
  const double longSide = (landscape ? page.paperWidth : page.paperHeight) / 100.0;
  const QPageSize size(QSizeF(shortSide, longSide), QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
  device.setPageLayout(QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                   QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
}

}  // namespace

const QImage& TPictureCache::image(const std::string& fileName) {
  QString path = kqt::fromUtf8Bytes(fileName);
  // Templates written on Windows separate folders with "\".
  path.replace(QLatin1Char('\\'), QLatin1Char('/'));
  auto it = images_.find(path);
  if (it == images_.end()) {
    QImageReader reader(path);
    it = images_.insert(path, reader.read());
  }
  return *it;
}

void replayPage(QPainter& painter, const platform::TPrintPage& page, const QtMetrics& metrics,
                TPictureCache& pictures) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.setPen(Qt::black);
  const double scale = deviceScale(painter);
  const Replayer replayer{painter, metrics, pictures, scale > 0 ? 1.0 / scale : 1.0};
  for (const platform::TDrawOp& op : page.ops) std::visit(replayer, op);
  painter.restore();
}

QImage renderPage(const platform::TPrintPage& page, const QtMetrics& metrics, double dpi) {
  const double scale = dpi / unitsPerInch;
  QImage image(std::max(1, static_cast<int>(std::lround(page.paperWidth * scale))),
               std::max(1, static_cast<int>(std::lround(page.paperHeight * scale))), QImage::Format_RGB32);
  image.fill(Qt::white);
  image.setDotsPerMeterX(static_cast<int>(std::lround(dpi / 0.0254)));
  image.setDotsPerMeterY(static_cast<int>(std::lround(dpi / 0.0254)));
  QPainter painter(&image);
  painter.scale(scale, scale);
  TPictureCache pictures;
  replayPage(painter, page, metrics, pictures);
  return image;
}

namespace {

enum class TReplay { NotOpened, Stopped, Failed, Written };

TReplay replay(QPagedPaintDevice& device, const platform::TPrintDocument& document, const QtMetrics& metrics,
               const TPageProgress& progress) {
  if (document.pageCount() == 0) return TReplay::NotOpened;
  setPageLayout(device, document.page(0));
  QPainter painter;
  if (!painter.begin(&device)) return TReplay::NotOpened;
  TPictureCache pictures;
  for (int i = 0; i < document.pageCount(); ++i) {
    const platform::TPrintPage& page = document.page(i);
    if (i > 0) {
      setPageLayout(device, page);
      if (!device.newPage()) return TReplay::Failed;
    }
    painter.resetTransform();
    const double scale = device.logicalDpiX() / unitsPerInch;
    painter.scale(scale, device.logicalDpiY() / unitsPerInch);
    replayPage(painter, page, metrics, pictures);
    if (progress && !progress(i + 1)) {
      painter.end();
      return TReplay::Stopped;
    }
  }
  return painter.end() ? TReplay::Written : TReplay::Failed;
}

}  // namespace

bool replayDocument(QPagedPaintDevice& device, const platform::TPrintDocument& document, const QtMetrics& metrics,
                    const TPageProgress& progress) {
  return replay(device, document, metrics, progress) == TReplay::Written;
}

bool writePdf(const platform::TPrintDocument& document, const QString& path, const QString& title,
              const QtMetrics& metrics, const TPageProgress& progress) {
  if (document.pageCount() == 0) return false;
  // Written beside the file and put in its place only when whole: a disk that fills or a
  // print stopped half way leaves the file that was there (or none), never a part of the
  // document under its name. A file that cannot be written is someone else's and stays.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  TReplay result = TReplay::NotOpened;
  {
    QPdfWriter writer(&file);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("Kestrova"));
    writer.setResolution(1200);
    result = replay(writer, document, metrics, progress);
  }
  // The writer does not look at what the file made of its writes: the save does.
  if (result != TReplay::Written) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

bool printDocument(QPrinter& printer, const platform::TPrintDocument& document, const QtMetrics& metrics,
                   const TPageProgress& progress) {
  if (document.pageCount() == 0) return false;
  printer.setFullPage(true);
  const TPageProgress abortWhenStopped = [&](int pagesWritten) {
    if (!progress || progress(pagesWritten)) return true;
    printer.abort();
    return false;
  };
  return replayDocument(printer, document, metrics, abortWhenStopped);
}

bool writePng(const platform::TPrintDocument& document, int pageIndex, const QString& path, const QtMetrics& metrics,
              double dpi) {
  if (pageIndex < 0 || pageIndex >= document.pageCount()) return false;
  return renderPage(document.page(pageIndex), metrics, dpi).save(path, "PNG");
}

}  // namespace reports
