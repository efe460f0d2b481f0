/*
 * Loads a BMP, previews it enlarged, and sends it to the scoreboard or clears the board. Loading
 * keeps two copies: iShadow holds the picture at its own size for sending, and canvas_ holds the
 * doubled drawing shown in the label. Sending flattens iShadow into 32-bit colours, packs them
 * into the shared buffer and hands the result to a driver made for that one call.
 */
#include "timing/TscoreboardCustom.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <span>
#include <vector>

#include "controls/QtPrompts.h"
#include "controls/TDialogs.h"
#include "timing/TScoreboardDriver.h"

TscoreboardCustom* scoreboardCustom = nullptr;

namespace {

std::vector<std::uint8_t>& pictureBuffer() {
  // Allocated on the first call and never deleted, so no destructor runs at program exit and the
  // returned reference stays valid.
  static std::vector<std::uint8_t>* buffer = new std::vector<std::uint8_t>(TScoreboardDriver::kPictureBufferSize);
  return *buffer;
}

QToolButton* speedButton(QWidget* parent, const char* name, const QString& caption, int top) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setText(caption);
  button->setGeometry(338, top, 90, 25);
  return button;
}

}  // namespace

TscoreboardCustom::TscoreboardCustom(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("scoreboardCustom"));
  setWindowTitle(QStringLiteral("Табло"));
  setFixedSize(436, 272);
  setModal(false);
  sBackground = new QFrame(this);
  sBackground->setObjectName(QStringLiteral("sBackground"));
  sBackground->setGeometry(8, 6, 322, 258);
  sBackground->setFrameShape(QFrame::Box);
  iScoreboardImage = new QLabel(this);
  iScoreboardImage->setObjectName(QStringLiteral("iScoreboardImage"));
  iScoreboardImage->setGeometry(9, 7, 320, 256);
  canvas_ = QPixmap(320, 256);
  canvas_.fill(Qt::white);
  iScoreboardImage->setPixmap(canvas_);
  SpeedButton3 = speedButton(this, "SpeedButton3", QStringLiteral("Загрузить"), 8);
  SpeedButton1 = speedButton(this, "SpeedButton1", QStringLiteral("Показать"), 40);
  SpeedButton2 = speedButton(this, "SpeedButton2", QStringLiteral("Сбросить"), 72);
  connect(SpeedButton3, &QToolButton::clicked, this, &TscoreboardCustom::SpeedButton3Click);
  connect(SpeedButton1, &QToolButton::clicked, this, &TscoreboardCustom::SpeedButton1Click);
  connect(SpeedButton2, &QToolButton::clicked, this, &TscoreboardCustom::SpeedButton2Click);
}

void TscoreboardCustom::SpeedButton3Click() {
  kqt::TFileRequest request;
  request.filter = QStringLiteral("BMP изображение (*.bmp)");
  const QString file = kqt::dialogs().chooseFile(this, request);
  if (file.isEmpty()) return;
  // Loading into a local means that a failed load leaves iShadow and the preview as they were.
  QImage picture;
  if (!picture.load(file)) {
    kqt::showPrompt(this, QStringLiteral("Не удалось загрузить изображение\n") + file, QStringLiteral("Ошибка"),
                    platform::TPromptIcon::Error);
    return;
  }
  iShadow = picture;
  QPainter painter(&canvas_);
  // A 160 x 128 picture exactly fills the 320 x 256 canvas; a larger one is clipped on screen,
  // though iShadow still holds it whole.
  painter.drawImage(QRect(0, 0, 2 * picture.width(), 2 * picture.height()), picture);
  painter.end();
  iScoreboardImage->setPixmap(canvas_);
}

void TscoreboardCustom::SpeedButton2Click() { TScoreboardDriver(scoreboard).clear(1); }

void TscoreboardCustom::SpeedButton1Click() {
  if (scoreboard == nullptr) return;
  // RGB32 gives one 32-bit word per pixel whatever the depth of the file; the cast of each scan
  // line relies on that.
  const QImage pixels = iShadow.convertToFormat(QImage::Format_RGB32);
  std::vector<std::uint32_t> colours;
  colours.reserve(static_cast<std::size_t>(pixels.width()) * static_cast<std::size_t>(pixels.height()));
  // Pixel (x, y) lands at y * width + x: with a width of 160, pixel (3, 2) is entry 323.
  for (int y = 0; y < pixels.height(); ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(pixels.constScanLine(y));
    colours.insert(colours.end(), row, row + pixels.width());
  }
  std::vector<std::uint8_t>& buffer = pictureBuffer();
  const TPackedPicture packed = packPicture(colours, pixels.width(), pixels.height(), buffer);
  TScoreboardDriver(scoreboard).showPicture(buffer.data(), packed);
}
