/*
 * Picks the application's default font: an installed Tahoma, else one loaded from font files, else
 * DejaVu Sans. The choice is stored in a file-level variable that later queries read.
 */
#include "controls/ProgramFont.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QFontDatabase>

namespace kqt {
namespace {

QString chosenFamily;

bool hasFamily(const QString& family) {
  return QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}

}  // namespace

QString loadProgramFont(const QString& fontFolder) {
  const QString tahoma = QStringLiteral("Tahoma");
  if (!hasFamily(tahoma)) {
    const QDir folder(fontFolder);
    for (const QString& file : {QStringLiteral("tahoma.ttf"), QStringLiteral("tahomabd.ttf")}) {
      if (folder.exists(file)) QFontDatabase::addApplicationFont(folder.filePath(file));
    }
  }
  // Asking again, rather than trusting the load, covers missing files and files that fail to
  // register.
  chosenFamily = hasFamily(tahoma) ? tahoma : QStringLiteral("DejaVu Sans");
  QFont font(chosenFamily);
  font.setPointSize(8);
  QApplication::setFont(font);
  return chosenFamily;
}

QString programFontFamily() { return chosenFamily; }

}  // namespace kqt
