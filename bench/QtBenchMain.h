#pragma once
// Entry of every Qt benchmark program: one QApplication, offscreen unless the caller chose a
// platform, the program's font loaded as the program loads it, then Google Benchmark.
// `setUp` runs once the application exists (fonts, data roots), before any benchmark;
// `tearDown` after the last, while the application still exists.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <functional>

#include "controls/ProgramFont.h"

inline int runQtBenchmarks(int argc, char** argv, const std::function<void()>& setUp = {},
                           const std::function<void()>& tearDown = {}) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  kqt::loadProgramFont();
  if (setUp) setUp();
  benchmark::Initialize(&argc, argv);
  const bool argumentsKnown = !benchmark::ReportUnrecognizedArguments(argc, argv);
  if (argumentsKnown) benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (tearDown) tearDown();
  return argumentsKnown ? 0 : 1;
}
