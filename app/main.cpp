// Program entry: the application object and the main window.

#include <QApplication>
#include <QMainWindow>

#include "controls/ProgramFont.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  kqt::loadProgramFont();
  QMainWindow mainWindow;
  // The caption names the open event once there is one.
  mainWindow.setWindowTitle(QStringLiteral("Kestrova"));
  mainWindow.resize(1008, 677);
  mainWindow.show();
  return app.exec();
}
