#pragma once
// Replays recorded pages onto Qt devices: the preview, the printer, PDF and PNG. Text is
// drawn as the glyph runs QtMetrics measured, so it lands exactly where the layout put it.

#include <QHash>
#include <QImage>
#include <QString>
#include <functional>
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

// Told after each page written, with the number of pages written so far; false stops the
// writing there. Called on the writing thread.
using TPageProgress = std::function<bool(int pagesWritten)>;

// The paged devices below (printer, PDF writer) may be written on a thread of their own:
// the document is only read, and the metrics must be that thread's own (QtMetrics keeps
// fonts and caches that are not shared between threads).

// Every page onto a paged device (printer or PDF writer), each page in its own size and
// orientation, the page units from the paper's corner. False when the device refused or
// progress stopped the writing.
bool replayDocument(QPagedPaintDevice& device, const platform::TPrintDocument& document, const QtMetrics& metrics,
                    const TPageProgress& progress = {});

// Writes the document as PDF; false when there is nothing to write, the file failed (a full
// disk included) or progress stopped the writing. The file takes the document's name only
// when written whole: otherwise the file that was there stays as it was.
bool writePdf(const platform::TPrintDocument& document, const QString& path, const QString& title,
              const QtMetrics& metrics, const TPageProgress& progress = {});
// Prints on a printer chosen and set up by the form (printer, copies, job title); the page
// is used whole. A print that progress stops is aborted.
bool printDocument(QPrinter& printer, const platform::TPrintDocument& document, const QtMetrics& metrics,
                   const TPageProgress& progress = {});
// Writes one page as PNG at dpi.
bool writePng(const platform::TPrintDocument& document, int pageIndex, const QString& path, const QtMetrics& metrics,
              double dpi = 100);

}  // namespace reports
