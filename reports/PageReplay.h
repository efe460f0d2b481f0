#pragma once
// Replays recorded pages onto Qt devices: the preview, the printer, PDF and PNG. Text is
// drawn as the glyph runs QtMetrics measured, so it lands exactly where the layout put it.

#include <QHash>
#include <QImage>
#include <QString>
#include <string>

#include "platform/TPrintDocument.h"
#include "reports/QtMetrics.h"

class QPainter;
class QPagedPaintDevice;
class QPrinter;

namespace reports {

// Pictures of one replay, each file decoded once; unreadable files are remembered as such.
class TPictureCache {
 public:
  const QImage& image(const std::string& fileName);

 private:
  QHash<QString, QImage> images_;
};

// Draws the page on a painter whose transformation maps page units (0.01 mm from the
// paper's top-left corner) to the device.
void replayPage(QPainter& painter, const platform::TPrintPage& page, const QtMetrics& metrics, TPictureCache& pictures);

// The page on white at dpi dots per inch.
QImage renderPage(const platform::TPrintPage& page, const QtMetrics& metrics, double dpi);

// Every page onto a paged device (printer or PDF writer), each page in its own size and
// orientation, the page units from the paper's corner. False when the device refused.
bool replayDocument(QPagedPaintDevice& device, const platform::TPrintDocument& document, const QtMetrics& metrics);

// Writes the document as PDF; false when there is nothing to write or the file failed.
bool writePdf(const platform::TPrintDocument& document, const QString& path, const QString& title,
              const QtMetrics& metrics);
// Prints on a printer chosen and set up by the form (printer, copies, job title); the page
// is used whole.
bool printDocument(QPrinter& printer, const platform::TPrintDocument& document, const QtMetrics& metrics);
// Writes one page as PNG at dpi.
bool writePng(const platform::TPrintDocument& document, int pageIndex, const QString& path, const QtMetrics& metrics,
              double dpi = 100);

}  // namespace reports
