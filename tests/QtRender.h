#pragma once
// Renders a widget to a PNG in the build folder's renders/, so every form a test drives
// can also be looked at. Returns the file's path.

#include <QDir>
#include <QPixmap>
#include <QString>
#include <QWidget>

inline QString renderToPng(QWidget& widget, const QString& name) {
  const QString folder = QStringLiteral(KESTROVA_RENDER_DIR);
  QDir().mkpath(folder);
  const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
  if (!widget.testAttribute(Qt::WA_WState_Created)) widget.ensurePolished();
  widget.grab().save(path);
  return path;
}
