// Entry of every Qt test executable: one QApplication for the whole run, offscreen unless
// the caller chose a platform, with the program's font loaded as the program loads it.

#include <gtest/gtest.h>

#include <QApplication>

#include "PoolThreads.h"
#include "controls/ProgramFont.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  kqt::loadProgramFont();
  const int status = RUN_ALL_TESTS();
  ktest::stopQtPoolThreads();
  return status;
}
