/*
 * Shows a picture stretched over the element's rectangle and keeps a scaled copy of it between
 * repaints. setImagePath decodes a file into picture, and draw then shows that picture, the blank
 * one, or a crossed box when there is none. The scaled copy is checked against the device size
 * alone, so replacing picture has to go together with clearing scaled_.
 */
#include "printconstructor/TPrintImage.h"

#include <QFile>
#include <QImageReader>

#include "printconstructor/PageDrawing.h"

namespace {

// A scaled copy larger than this is not kept; the canvas then scales the visible part.
constexpr qint64 kMaxCachedPixels = qint64(2048) * 2048;

}  // namespace

TPrintImage::TPrintImage() {
  kind = QStringLiteral("printImage");
  x = 23700;
  y = 2300;
  width = 4500;
  height = 2200;
  setImagePath(QString());
}

void TPrintImage::setImagePath(const QString& path) {
  QString file;
  if (path.isEmpty()) {
    file = QStringLiteral(".") + QStringLiteral("/print_logo.bmp");
    ImagePath.clear();
  } else {
    file = path;
    ImagePath = path;
  }
  if (!QFile::exists(file)) return;
  QImageReader reader(file);
  reader.setAutoTransform(false);
  // Decoded into a local, so a failed read cannot touch the picture already held.
  QImage loaded = reader.read();
  if (loaded.isNull()) return;
  picture = std::move(loaded);
  pictureBlank = false;
  scaled_ = QImage();
}

void TPrintImage::draw(TSheetCanvas* canvas, float scale, int originX, int originY, int printing) {
  const int left = mapToDevice(originX, x, scale);
  const int top = mapToDevice(originY, y, scale);
  const platform::TRect device{left, top, mapToDevice(left, width, scale), mapToDevice(top, height, scale)};
  if (!pictureBlank && picture.isNull()) {
    // A zero size would collapse the box; 2000 is stored in the element itself, so it holds for
    // later draws too.
    if (width == 0) width = 2000;
    if (height == 0) height = 2000;
    canvas->setPenColor(clBlack);
    canvas->setPenStyle(TPenStyle::psSolid);
    const std::int64_t right = std::int64_t(x) + width;
    const std::int64_t bottom = std::int64_t(y) + height;
    auto at = [&](std::int64_t px, std::int64_t py) {
      return platform::TPoint{mapToDevice(originX, px, scale), mapToDevice(originY, py, scale)};
    };
    // The first five points trace the outline and the sixth adds the diagonal from the top left;
    // the other diagonal needs its own moveTo.
    const platform::TPoint path[] = {at(x, y),      at(right, y), at(right, bottom),
                                     at(x, bottom), at(x, y),     at(right, bottom)};
    canvas->moveTo(path[0].x, path[0].y);
    for (int i = 1; i < 6; ++i) canvas->lineTo(path[i].x, path[i].y);
    const platform::TPoint from = at(x, bottom);
    const platform::TPoint to = at(right, y);
    canvas->moveTo(from.x, from.y);
    canvas->lineTo(to.x, to.y);
  } else if (pictureBlank) {
    canvas->stretchDraw(device, QImage());
  } else {
    const qint64 w = device.width();
    const qint64 h = device.height();
    if (w > 0 && h > 0 && w * h <= kMaxCachedPixels) {
      // Width in the high 32 bits, height in the low: 300 x 200 gives 300 * 2^32 + 200, so no two
      // sizes share a key.
      const qint64 key = (w << 32) | h;
      if (scaled_.isNull() || scaledKey_ != key) {
        scaled_ = picture.scaled(int(w), int(h), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        scaledKey_ = key;
      }
      canvas->stretchDraw(device, scaled_);
    } else {
      canvas->stretchDraw(device, picture);
    }
  }
  TPrintElement::draw(canvas, scale, originX, originY, printing);
}
