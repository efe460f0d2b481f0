#pragma once
// What the print forms' tests share: a data root with the shipped templates, a run of three
// competitors, recorded prompts, scripted dialogs and recording printers, and a stand-in
// for the run's results painter that counts its calls.

#include <gtest/gtest.h>

#include <QByteArray>
#include <memory>

#include "PromptRecorder.h"
#include "RecordingPrinters.h"
#include "SampleReport.h"
#include "ScriptedDialogs.h"
#include "TempDir.h"
#include "controls/QtText.h"
#include "core/RunFixture.h"
#include "platform/DataRoot.h"
#include "reports/TemplateFolder.h"

class PrintFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousRoot_ = platform::dataRoot();
    platform::setDataRoot(root_.path().string());
    // The user's documents folder, where save dialogs start.
    previousDocuments_ = qgetenv("XDG_DOCUMENTS_DIR");
    qputenv("XDG_DOCUMENTS_DIR", QByteArray::fromStdString(documents_.path().string()));
    ASSERT_EQ(reports::installShippedTemplates(), 5);
    registerCompetitor(event, 1, 7, "Иванов Пётр", 11);
    registerCompetitor(event, 2, 12, "Smith John", 22);
    registerCompetitor(event, 3, 3, "Ким", 33);
    run = std::make_unique<TRun>(1, platform::ansi("Финал"), runs_.path().string(), &event, nullptr);
    run->hitCount();
    run->addCompetitor(1, platform::ansi("Иванов Пётр"));
    run->addCompetitor(2, platform::ansi("Smith John"));
    run->addCompetitor(3, platform::ansi("Ким"));
  }
  void TearDown() override {
    platform::setDataRoot(previousRoot_);
    if (previousDocuments_.isNull()) {
      qunsetenv("XDG_DOCUMENTS_DIR");
    } else {
      qputenv("XDG_DOCUMENTS_DIR", previousDocuments_);
    }
  }
  // Where a save dialog offers name while the documents folder is the test's own.
  QString inDocuments(const QString& name) const {
    return kqt::fromUtf8Bytes(documents_.path().string()) + QLatin1Char('/') + name;
  }

  // Paints the sample report of the run's template, rows rows long.
  void paintRun(TRun& painted, platform::TPrintDocument& document) {
    ++runPaints;
    paintSampleReport(document, painted.getReportTemplate(), rows);
  }
  // The same as a layout that runs away from the run: it keeps the template's name.
  reports::TLayout runLayout(TRun& painted) {
    ++runPaints;
    return [name = painted.getReportTemplate(), count = rows](platform::TPrintDocument& document) {
      paintSampleReport(document, name, count);
    };
  }

  TempDir root_;
  TempDir runs_;
  TempDir documents_;
  std::string previousRoot_;
  QByteArray previousDocuments_;
  ClockGuard clock;
  TSportEvent event;
  std::unique_ptr<TRun> run;
  PromptRecorder prompts;
  int runPaints = 0;
  int rows = 8;
};
