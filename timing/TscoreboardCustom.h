#pragma once
// The scoreboard picture: a black-and-white BMP loaded, shown at twice its size, and sent to
// the board as 1-bit rows from one buffer of 1 MiB kept for the whole program run.

#include <QDialog>
#include <QImage>
#include <QPixmap>

#include "timing/ControllerInterface.h"

class QFrame;
class QLabel;
class QToolButton;

class TscoreboardCustom : public QDialog {
  Q_OBJECT

 public:
  explicit TscoreboardCustom(QWidget* parent = nullptr);

  // The board the picture goes to; null sends nothing.
  TabrixController* scoreboard = nullptr;

  QFrame* sBackground;
  QLabel* iScoreboardImage;
  QToolButton* SpeedButton3;
  QToolButton* SpeedButton1;
  QToolButton* SpeedButton2;
  QImage iShadow;

  void SpeedButton3Click();
  void SpeedButton1Click();
  void SpeedButton2Click();

 private:
  QPixmap canvas_;
};

// The one dialog; null until the program makes it.
extern TscoreboardCustom* scoreboardCustom;
