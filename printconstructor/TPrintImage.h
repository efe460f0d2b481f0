#pragma once
// "printImage": a picture stretched into the element's rectangle.

#include <QImage>
#include <QSize>

#include "printconstructor/TPrintElement.h"

class TPrintImage : public TPrintElement {
 public:
  TPrintImage();

  // Sets ImagePath and loads its picture; an empty path loads "./print_logo.bmp" from the
  // current folder. A missing or unreadable file leaves the picture as it was.
  void setImagePath(const QString& path);
  void draw(TSheetCanvas* canvas, float scale, int originX, int originY, int printing) override;

  // The drawn picture. Until a file loads it is the blank 4000 x 4000 picture, drawn white
  // (pictureBlank); a picture that is neither blank nor loaded is empty and draws as a box
  // with its diagonals.
  QImage picture;
  bool pictureBlank = true;
  QString ImagePath;

 private:
  // The picture scaled to the size it was last drawn at, so a repaint does not rescale it.
  QImage scaled_;
  qint64 scaledKey_ = 0;
};
