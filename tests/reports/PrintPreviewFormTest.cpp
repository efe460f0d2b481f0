// The run results preview: the show handler fills the options from the displayed run, each
// option handler changes the run and repaints it, printing reaches the chosen printer or a
// PDF file in the background, a failed print says so, and the schedule leaves the
// run alone.

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFocusEvent>
#include <QPlainTextEdit>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "CommandOutput.h"
#include "PrintFormFixture.h"
#include "QtRender.h"
#include "controls/QtText.h"
#include "reports/TPageView.h"
#include "reports/TPrintProgress.h"
#include "reports/TRunResultsLayout.h"
#include "reports/TprintGridPreview.h"
#include "reports/TprintPreview.h"

namespace {

class PrintPreviewForm : public PrintFormTest {
 protected:
  void SetUp() override {
    PrintFormTest::SetUp();
    form = std::make_unique<TprintPreview>();
    form->resize(980, 680);
    form->calls.displayedRun = [this] { return shownRun; };
    form->runResultsLayout = [this](TRun& painted) { return runLayout(painted); };
    form->previewPainter = [this](platform::TPrintDocument& d) { paintRun(*run, d); };
    shownRun = run.get();
  }
  template <typename T>
  T* child(const char* name) {
    T* found = form->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  QStringList items(QComboBox* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) texts << list->itemText(i);
    return texts;
  }

  TRun* shownRun = nullptr;
  std::unique_ptr<TprintPreview> form;
};

}  // namespace

TEST_F(PrintPreviewForm, ShowFillsTheOptionsFromTheDisplayedRun) {
  RecordingPrinters printers({QStringLiteral("Office"), QStringLiteral("Lab")}, 1);
  run->setSortMode(2);
  run->setPrintHeader(platform::ansi("Кубок\r\nФинал"));
  run->setReportTemplate("Protocol.XML");
  run->setSplitClasses(1);
  run->printSelection = 1;
  TprintPreview::headerEdited = 0;
  form->FormShow();

  EXPECT_EQ(items(child<QComboBox>("cbReportTemplate")),
            QStringList({QStringLiteral("default.xml"), QStringLiteral("protocol.xml"),
                         QStringLiteral("qualification.xml"), QStringLiteral("race_laps.xml"),
                         QStringLiteral("starting_grid.xml")}));
  // Chosen as Windows compares names.
  EXPECT_EQ(child<QComboBox>("cbReportTemplate")->currentIndex(), 1);
  EXPECT_EQ(child<QComboBox>("cbSortType")->currentIndex(), 2);
  EXPECT_EQ(child<QPlainTextEdit>("mRunHeader")->toPlainText(), QStringLiteral("Кубок\nФинал"));
  EXPECT_TRUE(child<QCheckBox>("cbSplitClasses")->isChecked());
  EXPECT_EQ(TprintPreview::headerEdited, 1);
  EXPECT_EQ(items(child<QComboBox>("cbPrintersList")),
            QStringList({QStringLiteral("Office"), QStringLiteral("Lab"), QStringLiteral("PDF")}));
  EXPECT_EQ(child<QComboBox>("cbPrintersList")->currentIndex(), 1);
  // "Результаты" is chosen: the run prints its results without laps; the run's settings
  // were not written back by the fill.
  EXPECT_EQ(run->printSelection, 0);
  EXPECT_EQ(run->getSortMode(), 2);
  EXPECT_EQ(run->getReportTemplate(), "Protocol.XML");
  EXPECT_EQ(runPaints, 1);  // the bound painter alone: the print choice is taken without a layout
  EXPECT_EQ(form->ppMain()->pageCount(), 1);
  EXPECT_EQ(form->ppMain()->objectName(), QStringLiteral("ppMain"));
  renderToPng(*form, QStringLiteral("TprintPreview"));

  // A template that is not listed shows none chosen.
  run->setReportTemplate("gone.xml");
  form->FormShow();
  EXPECT_EQ(child<QComboBox>("cbReportTemplate")->currentIndex(), -1);
}

TEST_F(PrintPreviewForm, EachOptionHandlerChangesTheRunAndRepaints) {
  RecordingPrinters printers;
  form->FormShow();
  struct Case {
    const char* name;
    std::function<void()> act;
    std::function<bool(const TRun&)> holds;
  };
  const std::vector<Case> cases = {
      {"sort type",
       [&] {
         child<QComboBox>("cbSortType")->setCurrentIndex(1);
         form->cbSortTypeChange();
       },
       [](const TRun& r) { return r.getSortMode() == 1; }},
      {"header on leaving",
       [&] {
         child<QPlainTextEdit>("mRunHeader")->setPlainText(QStringLiteral("Этап 2\nФинал"));
         form->mRunHeaderExit();
       },
       [](const TRun& r) { return r.getPrintHeader() == platform::ansi("Этап 2\r\nФинал"); }},
      {"template",
       [&] {
         child<QComboBox>("cbReportTemplate")->setCurrentIndex(3);
         form->cbReportTemplateChange();
       },
       [](const TRun& r) { return r.getReportTemplate() == "race_laps.xml"; }},
      {"split classes",
       [&] {
         child<QCheckBox>("cbSplitClasses")->setChecked(true);
         form->cbSplitClassesClick();
       },
       [](const TRun& r) { return r.getSplitClasses() == 1; }},
      {"results with laps",
       [&] {
         child<QRadioButton>("rbResultsLaps")->setChecked(true);
         form->rgWhatPrintClick();
       },
       [](const TRun& r) { return r.printSelection == 0 && r.getPrintDetailedLaps() == 1; }},
      {"laps only",
       [&] {
         child<QRadioButton>("rbLapsOnly")->setChecked(true);
         form->rgWhatPrintClick();
       },
       [](const TRun& r) { return r.printSelection == 1 && r.getPrintDetailedLaps() == 1; }},
      {"results",
       [&] {
         child<QRadioButton>("rbResults")->setChecked(true);
         form->rgWhatPrintClick();
       },
       [](const TRun& r) { return r.printSelection == 0 && r.getPrintDetailedLaps() == 0; }},
  };
  for (const Case& c : cases) {
    const int before = runPaints;
    c.act();
    EXPECT_TRUE(c.holds(*run)) << c.name;
    EXPECT_EQ(runPaints, before + 1) << c.name;
  }
  // Without a displayed run nothing changes and nothing is painted.
  shownRun = nullptr;
  const int before = runPaints;
  child<QComboBox>("cbSortType")->setCurrentIndex(0);
  form->cbSortTypeChange();
  child<QCheckBox>("cbSplitClasses")->setChecked(false);
  form->cbSplitClassesClick();
  form->Button2Click();
  EXPECT_EQ(run->getSortMode(), 1);
  EXPECT_EQ(run->getSplitClasses(), 1);
  EXPECT_EQ(runPaints, before);
}

TEST_F(PrintPreviewForm, ATemplateWithABadNumberIsReportedOnceAndLaidOutOncePerChange) {
  RecordingPrinters printers;
  {
    std::ofstream bad(reports::reportsFolder() / "bad.xml");
    bad << "<report><header font=\"abc\"><text value=\"x\"/></header></report>";
  }
  run->setReportTemplate("bad.xml");
  // Bound as the run window binds it: the run's own results report, laid out in the
  // background.
  int layouts = 0;
  form->runResultsLayout = [&](TRun& shown) {
    ++layouts;
    return reports::takeResultsLayout(shown);
  };
  form->previewPainter = nullptr;
  form->FormShow();
  ASSERT_TRUE(waitForPages(*form->ppMain()));
  EXPECT_EQ(layouts, 1);
  ASSERT_EQ(prompts.shown.size(), 1u);
  EXPECT_EQ(prompts.shown[0].caption, platform::ansi("Ошибка"));
  EXPECT_EQ(form->ppMain()->pageCount(), 0);
  EXPECT_NE(form->ppMain()->notice().indexOf(QStringLiteral("bad.xml")), -1);
  // Painting the form on the screen lays nothing out again.
  form->show();
  form->grab();
  QCoreApplication::processEvents();
  form->hide();
  EXPECT_EQ(layouts, 1);
  EXPECT_EQ(prompts.shown.size(), 1u);
  // A change: one layout, one box.
  child<QComboBox>("cbSortType")->setCurrentIndex(1);
  form->cbSortTypeChange();
  ASSERT_TRUE(waitForPages(*form->ppMain()));
  EXPECT_EQ(layouts, 2);
  EXPECT_EQ(prompts.shown.size(), 2u);
}

namespace {
// A passing of the kart with this transponder at the end of lap `lap` (about a minute each).
void lapDone(TRun& run, std::uint32_t transponder, int lap) {
  const std::uint64_t at = kT0 + 10000 + std::uint64_t(lap) * 60000 + transponder * 37;
  run.addHit(static_cast<std::int64_t>(at), transponder, HIT_PASSING, "", 0, 0, 0, 0);
}
}  // namespace

TEST_F(PrintPreviewForm, TheLapGridIsMadeAwayFromTheRunWhilePassingsComeAndGoesWhenTheFormCloses) {
  RecordingPrinters printers({QStringLiteral("Office"), QStringLiteral("PDF writer")}, 0);
  run->addHit(static_cast<std::int64_t>(kT0), 0, HIT_GREEN, "", 0, 0, 0, 0);
  for (int lap = 0; lap <= 150; ++lap) {
    for (const std::uint32_t kart : {11u, 22u, 33u}) lapDone(*run, kart, lap);
  }
  run->sortCompetitors();
  run->setReportTemplate("default.xml");
  // As the program binds it: no painter of its own, the displayed run's results.
  TprintPreview shown;
  shown.resize(980, 680);
  shown.calls.displayedRun = [this] { return run.get(); };
  reports::TPageView& preview = *shown.ppMain();
  const auto button = [&](const char* name) { return shown.findChild<QAbstractButton*>(QString::fromLatin1(name)); };
  const auto choose = [&](const char* name) {
    QAbstractButton* choice = button(name);
    QTest::mouseClick(choice, Qt::LeftButton, {}, QPoint(6, choice->height() / 2));
    EXPECT_TRUE(choice->isChecked()) << name;
  };
  // The pages of the run as it is now, painted at once.
  const auto pagesNow = [&] {
    std::unique_ptr<platform::TPrintDocument> expected = preview.document().makeStaging();
    run->printResults(*expected);
    return expected;
  };
  const auto expectPages = [&](const platform::TPrintDocument& expected) {
    ASSERT_EQ(preview.pageCount(), expected.pageCount());
    for (int page = 0; page < expected.pageCount(); ++page) {
      EXPECT_EQ(preview.document().page(page).ops, expected.page(page).ops) << "page " << page + 1;
    }
  };
  // The race goes on: a passing for every kart, each taken as the run window takes a batch.
  int lap = 151;
  const auto racePasses = [&] {
    for (const std::uint32_t kart : {11u, 22u, 33u}) {
      lapDone(*run, kart, lap);
      run->sortCompetitors();
      QCoreApplication::processEvents();
    }
    ++lap;
  };
  std::weak_ptr<const platform::TPrintDocument> shownPages;
  ScriptedDialogs dialogs;
  dialogs.onDialog([&](QDialog&) {
    shown.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&shown));
    EXPECT_TRUE(waitForPages(preview));

    choose("rbResultsLaps");
    // Copied at the click; until the pages come there are none to turn or print.
    EXPECT_TRUE(preview.layingOut());
    const std::unique_ptr<platform::TPrintDocument> withLaps = pagesNow();
    EXPECT_GT(withLaps->pageCount(), 2);
    EXPECT_EQ(preview.pageCount(), 0);
    EXPECT_FALSE(button("SpeedButton1")->isEnabled());
    EXPECT_FALSE(button("SpeedButton2")->isEnabled());
    renderToPng(shown, QStringLiteral("TprintPreview_laying_out"));
    // "PDF" meanwhile waits for the pages.
    QTest::mouseClick(button("Button3"), Qt::LeftButton);
    EXPECT_FALSE(reports::printService().busy());
    for (int batch = 0; batch < 5; ++batch) racePasses();
    EXPECT_TRUE(waitForPages(preview));
    expectPages(*withLaps);
    EXPECT_TRUE(button("SpeedButton2")->isEnabled());
    renderToPng(shown, QStringLiteral("TprintPreview_lap_grid"));
    EXPECT_TRUE(waitForPrints());
    EXPECT_EQ(printers.jobs.size(), 1u);
    if (!printers.jobs.empty()) {
      EXPECT_EQ(printers.jobs[0].printer, 1);
      EXPECT_EQ(printers.jobs[0].pages, withLaps->pageCount());
    }

    // A change while the pages are made: only the last choice's pages show, and "Печать"
    // asked meanwhile prints them.
    choose("rbLapsOnly");
    racePasses();
    choose("rbResults");
    const std::unique_ptr<platform::TPrintDocument> table = pagesNow();
    QTest::mouseClick(button("Button1"), Qt::LeftButton);
    EXPECT_NE(shown.result(), QDialog::Accepted);
    racePasses();
    EXPECT_TRUE(waitForPages(preview));
    expectPages(*table);
    EXPECT_TRUE(waitForPrints());
    EXPECT_EQ(shown.result(), QDialog::Accepted);
    EXPECT_EQ(printers.jobs.size(), 2u);
    if (!printers.jobs.empty()) {
      EXPECT_EQ(printers.jobs.back().printer, 0);
      EXPECT_EQ(printers.jobs.back().pages, table->pageCount());
    }
    shownPages = preview.sharedDocument();
    shown.hide();
    return int(QDialog::Accepted);
  });
  shown.ShowModal();
  EXPECT_TRUE(dialogs.done());
  // Closed, the preview lets its pages go, and a focus leaving the header memo afterwards
  // stores the header but lays nothing out again.
  EXPECT_EQ(preview.pageCount(), 0);
  const QDeadlineTimer deadline(10000);
  while (!shownPages.expired() && !deadline.hasExpired()) QTest::qWait(5);
  EXPECT_TRUE(shownPages.expired());
  auto* header = shown.findChild<QPlainTextEdit*>(QStringLiteral("mRunHeader"));
  header->setPlainText(QStringLiteral("Финал A"));
  QFocusEvent leaving(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
  QCoreApplication::sendEvent(header, &leaving);
  EXPECT_EQ(run->getPrintHeader(), platform::ansi("Финал A"));
  EXPECT_FALSE(preview.layingOut());
  EXPECT_EQ(preview.pageCount(), 0);
}

// "Печать" and "PDF" pressed while the pages are made, the race going on: each is carried out
// on the pages once they come, in the order pressed; or, when the pages give nothing to print
// or the form is closed first, the operator is told which was not and why.
TEST_F(PrintPreviewForm, APrintAskedBeforeThePagesComeIsMadeOrTheOperatorIsToldWhyNot) {
  RecordingPrinters printers({QStringLiteral("Office"), QStringLiteral("PDF writer")}, 0);
  {
    std::ofstream bad(reports::reportsFolder() / "bad.xml");
    bad << "<report><header font=\"abc\"><text value=\"x\"/></header></report>";
  }
  // The run's results as the program lays them out, each layout held until the gate opens.
  auto gate = std::make_shared<std::atomic<bool>>(false);
  form->previewPainter = nullptr;
  form->runResultsLayout = [this, gate](TRun& shown) {
    const reports::TLayout layout = runLayout(shown);
    return [layout, gate](platform::TPrintDocument& document) {
      while (!gate->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      layout(document);
    };
  };
  const auto button = [&](const char* name) { return child<QPushButton>(name); };
  int lap = 1;
  const auto racePasses = [&] {
    for (const std::uint32_t kart : {11u, 22u, 33u}) lapDone(*run, kart, lap);
    run->sortCompetitors();
    ++lap;
  };
  const auto notPrinted = [](const std::string& what) {
    return what + ": окно просмотра закрыто до того, как были готовы страницы.";
  };
  struct Case {
    const char* name;
    const char* reportTemplate;
    bool closeFirst;
    std::vector<int> printers;  // the jobs made, by printer
    // What the boxes say (UTF-8; empty: their text is the template's fault) and their captions.
    std::vector<std::string> said;
    std::vector<std::string> captions;
  };
  const Case cases[] = {
      {"pages come: both, in the order pressed", "protocol.xml", false, {0, 1}, {}, {}},
      {"the template is missing", "gone.xml", false, {}, {"Нечего печатать."}, {"Ошибка"}},
      // The box of the template's fault says why; no second box follows it.
      {"the template has a bad number", "bad.xml", false, {}, {""}, {"Ошибка"}},
      {"the form is closed first",
       "protocol.xml",
       true,
       {},
       {notPrinted("«Финал» не напечатан"), notPrinted("PDF «Финал» не записан")},
       {"Предупреждение", "Предупреждение"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run->setReportTemplate(c.reportTemplate);
    printers.jobs.clear();
    prompts.shown.clear();
    gate->store(false);
    ScriptedDialogs dialogs;
    dialogs.onDialog([&](QDialog& shown) {
      EXPECT_TRUE(form->ppMain()->layingOut());
      QTest::mouseClick(button("Button1"), Qt::LeftButton);
      racePasses();
      QTest::mouseClick(button("Button3"), Qt::LeftButton);
      QTest::mouseClick(button("Button1"), Qt::LeftButton);  // asked already: once is enough
      EXPECT_FALSE(reports::printService().busy());
      if (c.closeFirst) {
        QTest::keyClick(&shown, Qt::Key_Escape);
        return shown.result();
      }
      racePasses();
      gate->store(true);
      EXPECT_TRUE(waitForPages(*form->ppMain()));
      EXPECT_TRUE(waitForPrints());
      return shown.result();
    });
    const int result = form->ShowModal();
    EXPECT_TRUE(dialogs.done());
    gate->store(true);  // a layout still held ends
    ASSERT_TRUE(waitForPrints());
    std::vector<int> made;
    for (const RecordingPrinters::Job& job : printers.jobs) made.push_back(job.printer);
    EXPECT_EQ(made, c.printers);
    // "Печать" closes the form once its print is on its way.
    EXPECT_EQ(result == QDialog::Accepted, !c.printers.empty());
    ASSERT_EQ(prompts.shown.size(), c.said.size());
    for (std::size_t i = 0; i < c.said.size(); ++i) {
      if (!c.said[i].empty()) {
        EXPECT_EQ(prompts.shown[i].text, platform::ansi(c.said[i]));
      }
      EXPECT_EQ(prompts.shown[i].caption, platform::ansi(c.captions[i]));
    }
  }
}

TEST_F(PrintPreviewForm, PageButtonsStopAtBothEnds) {
  RecordingPrinters printers;
  form->previewPainter = [](platform::TPrintDocument& d) {
    d.beginDoc();
    for (int page = 1; page < 4; ++page) d.newPage();
    d.endDoc();
  };
  form->FormShow();
  const int pages = form->ppMain()->pageCount();
  ASSERT_GE(pages, 3);
  auto* previous = child<QToolButton>("SpeedButton1");
  auto* next = child<QToolButton>("SpeedButton2");
  EXPECT_EQ(previous->text(), QStringLiteral("Пред. \nстраница"));
  previous->click();
  EXPECT_EQ(form->ppMain()->currentPage(), 0);
  for (int i = 0; i < pages + 2; ++i) next->click();
  EXPECT_EQ(form->ppMain()->currentPage(), pages - 1);
  previous->click();
  EXPECT_EQ(form->ppMain()->currentPage(), pages - 2);
}

TEST_F(PrintPreviewForm, PrintReachesTheChosenPrinterAndClosesTheForm) {
  RecordingPrinters printers({QStringLiteral("Office"), QStringLiteral("Lab")}, 0);
  run->setReportTemplate("protocol.xml");
  form->FormShow();
  auto* list = child<QComboBox>("cbPrintersList");
  list->setCurrentIndex(1);
  form->cbPrintersListChange();
  child<QSpinBox>("eNumCopies")->setValue(3);
  child<QPushButton>("Button1")->click();
  // Closed at once: the pages are written in the background.
  EXPECT_EQ(form->result(), QDialog::Accepted);
  ASSERT_TRUE(waitForPrints());
  ASSERT_EQ(printers.jobs.size(), 1u);
  EXPECT_EQ(printers.jobs[0].printer, 1);
  EXPECT_EQ(printers.jobs[0].copies, 3);
  EXPECT_EQ(printers.jobs[0].title, QStringLiteral("Финал"));
  EXPECT_EQ(printers.jobs[0].orientations,
            std::vector<platform::TOrientation>(1, platform::TOrientation::Landscape));
  EXPECT_EQ(form->result(), QDialog::Accepted);
  EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(PrintPreviewForm, ThePrinterListOpensOnTheDefaultPrinterElsePdf) {
  struct Case {
    QStringList installed;
    int defaultIndex;
    QString chosen;
  };
  const std::vector<Case> cases = {
      {{QStringLiteral("Office"), QStringLiteral("Lab")}, 1, QStringLiteral("Lab")},
      {{QStringLiteral("Office"), QStringLiteral("Lab")}, -1, QStringLiteral("PDF")},
      {{}, -1, QStringLiteral("PDF")},
  };
  for (const Case& c : cases) {
    RecordingPrinters printers(c.installed, c.defaultIndex);
    TprintPreview results;
    results.previewPainter = form->previewPainter;
    results.FormShow();
    TprintGridPreview grid;
    grid.FormShow();
    for (QWidget* shown : {static_cast<QWidget*>(&results), static_cast<QWidget*>(&grid)}) {
      auto* list = shown->findChild<QComboBox*>(QStringLiteral("cbPrintersList"));
      ASSERT_NE(list, nullptr);
      EXPECT_EQ(list->currentText(), c.chosen) << shown->objectName().toStdString() << " " << c.defaultIndex;
    }
    EXPECT_EQ(reports::printService().printers().value(reports::printService().printerIndex()), c.chosen);
  }
}

TEST_F(PrintPreviewForm, APrintThatFailsSaysSo) {
  // No printer installed: the list holds only "PDF", chosen, and showing is no error;
  // "Печать" asks for the file at once.
  {
    RecordingPrinters none;
    ScriptedDialogs dialogs;
    dialogs.onFile(QString());
    form->FormShow();
    EXPECT_EQ(items(child<QComboBox>("cbPrintersList")), QStringList({QStringLiteral("PDF")}));
    EXPECT_EQ(child<QComboBox>("cbPrintersList")->currentIndex(), 0);
    form->Button1Click();
    EXPECT_EQ(dialogs.fileRequests.size(), 1u);
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_NE(form->result(), QDialog::Accepted);
  }
  // A printer that cannot be opened is found so by the print in the background, once the
  // form has closed; it says so then.
  {
    RecordingPrinters broken({QStringLiteral("Office")}, 0);
    broken.refuse = true;
    form->FormShow();
    form->Button1Click();
    ASSERT_TRUE(waitForPrints());
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].caption, platform::ansi("Ошибка"));
    EXPECT_NE(kqt::fromAnsi(prompts.shown[0].text).indexOf(QStringLiteral("Office")), -1);
  }
  // The machine's own printers: on a machine without one the PDF entry is chosen.
  if (QPrinterInfo::availablePrinterNames().isEmpty()) {
    ScriptedDialogs dialogs;
    dialogs.onFile(QString());
    TprintPreview fresh;
    fresh.previewPainter = form->previewPainter;
    fresh.FormShow();
    ASSERT_GT(fresh.ppMain()->pageCount(), 0);
    EXPECT_EQ(fresh.findChild<QComboBox*>(QStringLiteral("cbPrintersList"))->currentText(), QStringLiteral("PDF"));
    fresh.Button1Click();
    EXPECT_EQ(dialogs.fileRequests.size(), 1u);
    EXPECT_NE(fresh.result(), QDialog::Accepted);
  }
}

TEST_F(PrintPreviewForm, PdfEntryWritesTheChosenFile) {
  RecordingPrinters printers({QStringLiteral("Office")}, 0);
  run->setReportTemplate("protocol.xml");
  form->FormShow();
  const int pages = form->ppMain()->pageCount();
  ASSERT_GE(pages, 1);
  auto* list = child<QComboBox>("cbPrintersList");
  list->setCurrentIndex(1);
  form->cbPrintersListChange();
  TempDir out;
  const auto file = out.path() / "Финал.pdf";
  {
    ScriptedDialogs dialogs;
    dialogs.onFile(QString());
    form->Button1Click();
    EXPECT_NE(form->result(), QDialog::Accepted);
    EXPECT_TRUE(std::filesystem::is_empty(out.path()));
    // A file that cannot be written says so and keeps the form.
    dialogs.onFile(kqt::fromUtf8Bytes((out.path() / "missing" / "x.pdf").string()));
    form->Button1Click();
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].caption, platform::ansi("Ошибка"));
    EXPECT_NE(form->result(), QDialog::Accepted);
    dialogs.onFile(kqt::fromUtf8Bytes(file.string()));
    form->Button1Click();
    ASSERT_TRUE(waitForPrints());
    ASSERT_EQ(dialogs.fileRequests.size(), 3u);
    EXPECT_EQ(dialogs.fileRequests[0].directory, inDocuments(QStringLiteral("Финал.pdf")));
    EXPECT_EQ(dialogs.fileRequests[0].filter, QStringLiteral("PDF (*.pdf)"));
    EXPECT_EQ(dialogs.fileRequests[0].mode, kqt::TFileRequest::TMode::Save);
  }
  EXPECT_EQ(form->result(), QDialog::Accepted);
  EXPECT_TRUE(printers.jobs.empty());
  const std::string info = commandOutput("pdfinfo " + quoted(file));
  EXPECT_EQ(pdfField(info, "Pages"), std::to_string(pages)) << info;
  EXPECT_EQ(pdfField(info, "Page size"), "842 x 595 pts (A4)") << info;  // landscape
  EXPECT_EQ(pdfField(info, "Title"), "Финал") << info;
  const std::string text = commandOutput("pdftotext -layout -f 1 -l 1 " + quoted(file) + " -");
  std::size_t at = 0;
  for (const char* name : {"Иванов Пётр", "Smith John", "Сидорова Анна", "Кузнецов Илья", "Иванов Пётр"}) {
    const std::size_t found = text.find(name, at);
    ASSERT_NE(found, std::string::npos) << name << "\n" << text;
    at = found + 1;
  }
}

TEST_F(PrintPreviewForm, PdfCommandTakesTheFirstPdfPrinterAndRestoresTheChoice) {
  RecordingPrinters printers({QStringLiteral("Office"), QStringLiteral("Cute-pdf"), QStringLiteral("PDF writer")}, 0);
  form->FormShow();
  child<QSpinBox>("eNumCopies")->setValue(4);
  child<QPushButton>("Button3")->click();
  ASSERT_TRUE(waitForPrints());
  ASSERT_EQ(printers.jobs.size(), 1u);
  EXPECT_EQ(printers.jobs[0].printer, 1);
  EXPECT_EQ(printers.jobs[0].copies, 1);  // the copies are not set
  EXPECT_EQ(reports::printService().printerIndex(), 0);
  EXPECT_NE(form->result(), QDialog::Accepted);
}

namespace {
// The progress window of the print running, once it shows.
reports::TPrintProgress* shownProgress() {
  const QDeadlineTimer deadline(30000);
  QTimer tick;  // wakes the loop up to look again
  tick.start(10);
  while (!deadline.hasExpired()) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      auto* progress = qobject_cast<reports::TPrintProgress*>(window);
      if (progress && progress->isVisible()) return progress;
    }
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return nullptr;
}
}  // namespace

TEST_F(PrintPreviewForm, APrintStartedFromTheOpenFormCanBeCancelledThereAndAfterItCloses) {
  // As the program opens it: modal over the main window.
  QWidget mainWindow;
  mainWindow.resize(1000, 700);
  mainWindow.show();
  TprintPreview shown(&mainWindow);
  shown.calls.displayedRun = form->calls.displayedRun;
  shown.previewPainter = form->previewPainter;
  RecordingPrinters printers({QStringLiteral("Office"), QStringLiteral("PDF writer")}, 0);
  printers.held = true;
  shown.FormShow();
  shown.setWindowModality(Qt::ApplicationModal);
  shown.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown));
  // "PDF" leaves the form open, the operator's clicks held by it.
  for (const bool closeFirst : {false, true}) {
    QTest::mouseClick(shown.findChild<QPushButton*>(QStringLiteral("Button3")), Qt::LeftButton);
    ASSERT_TRUE(reports::printService().busy());
    reports::TPrintJob* job = reports::printService().jobs().front();
    if (closeFirst) shown.accept();
    reports::TPrintProgress* progress = shownProgress();
    ASSERT_NE(progress, nullptr) << closeFirst;
    if (!closeFirst) {
      // Over the open form, clear of its buttons.
      for (const char* name : {"Button1", "Button2", "Button3"}) {
        const auto* button = shown.findChild<QPushButton*>(QString::fromLatin1(name));
        EXPECT_FALSE(progress->frameGeometry().intersects(QRect(button->mapToGlobal(QPoint()), button->size())))
            << name;
      }
    }
    // Through the window system, which holds back the clicks a modal window blocks.
    QPushButton* cancel = progress->cancelButton();
    QTest::mouseClick(progress->windowHandle(), Qt::LeftButton, {}, cancel->mapTo(progress, cancel->rect().center()));
    EXPECT_TRUE(job->cancelled()) << closeFirst;
    job->cancel();  // what the click should have done: the print ends either way
    ASSERT_TRUE(waitForPrints());
  }
  EXPECT_TRUE(printers.jobs.empty());
  EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(PrintPreviewForm, OpenedForTheScheduleTheRunIsLeftAlone) {
  RecordingPrinters printers;
  run->printSelection = 1;
  run->setPrintDetailedLaps(1);
  int schedulePaints = 0;
  form->previewPainter = [&](platform::TPrintDocument& d) {
    ++schedulePaints;
    paintSampleReport(d, "default.xml", 3);
  };
  form->showsSchedule = true;
  form->FormShow();
  EXPECT_EQ(schedulePaints, 1);
  EXPECT_EQ(runPaints, 0);
  EXPECT_EQ(run->printSelection, 1);
  EXPECT_EQ(run->getPrintDetailedLaps(), 1);
  for (const char* name : {"cbSortType", "mRunHeader", "cbReportTemplate", "cbSplitClasses", "rgWhatPrint", "Button2"}) {
    EXPECT_FALSE(child<QWidget>(name)->isEnabled()) << name;
  }
  EXPECT_TRUE(child<QWidget>("Button1")->isEnabled());
  renderToPng(*form, QStringLiteral("TprintPreview_schedule"));

  // Opened for the results again, the options come back.
  form->showsSchedule = false;
  form->FormShow();
  EXPECT_TRUE(child<QWidget>("cbSortType")->isEnabled());
}

// Each printout's PDF carries its own title: the run for its results and its grid, the
// schedule's caption for the schedule.
TEST_F(PrintPreviewForm, EveryPdfIsTitledAfterItsPrintout) {
  RecordingPrinters printers;  // no printer: "PDF" is chosen
  run->setRunName(platform::ansi("Финал 1/2"));
  TprintGridPreview grid;
  grid.run = run.get();
  grid.previewPainter = [this](platform::TPrintDocument& d) { paintRun(*run, d); };
  struct Case {
    const char* what;
    std::function<void()> print;
    std::string title;
  };
  const Case cases[] = {
      {"results",
       [&] {
         form->showsSchedule = false;
         form->FormShow();
         child<QPushButton>("Button1")->click();
       },
       "Финал 1/2"},
      {"schedule",
       [&] {
         form->showsSchedule = true;
         form->FormShow();
         child<QPushButton>("Button1")->click();
       },
       "Расписание"},
      {"grid",
       [&] {
         grid.FormShow();
         grid.findChild<QPushButton*>(QStringLiteral("Button1"))->click();
       },
       "Финал 1/2"},
  };
  TempDir out;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto file = out.path() / (std::string(c.what) + ".pdf");
    ScriptedDialogs dialogs;
    dialogs.onFile(kqt::fromUtf8Bytes(file.string()));
    c.print();
    ASSERT_TRUE(waitForPrints());
    EXPECT_EQ(pdfTitle(file), c.title);
  }
}

TEST_F(PrintPreviewForm, ExportWritesTheWorkbookOrSaysWhy) {
  RecordingPrinters printers;
  form->FormShow();
  TempDir out;
  {
    ScriptedDialogs dialogs;
    dialogs.onFile(kqt::fromUtf8Bytes((out.path() / "r.xlsx").string()));
    dialogs.onFile(kqt::fromUtf8Bytes((out.path() / "missing" / "r.xlsx").string()));
    dialogs.onFile(QString());
    form->Button2Click();
    form->Button2Click();
    form->Button2Click();
    ASSERT_EQ(dialogs.fileRequests.size(), 3u);
    EXPECT_EQ(dialogs.fileRequests[0].directory, inDocuments(QStringLiteral("Финал.xlsx")));
    // The last folder used; a folder that is gone gives the documents folder again.
    EXPECT_EQ(dialogs.fileRequests[1].directory, kqt::fromUtf8Bytes((out.path() / "Финал.xlsx").string()));
    EXPECT_EQ(dialogs.fileRequests[2].directory, inDocuments(QStringLiteral("Финал.xlsx")));
    EXPECT_EQ(dialogs.fileRequests[0].filter, QStringLiteral("Excel (*.xlsx)"));
    EXPECT_EQ(dialogs.fileRequests[0].defaultSuffix, QStringLiteral("xlsx"));
  }
  EXPECT_TRUE(std::filesystem::exists(out.path() / "r.xlsx"));
  ASSERT_EQ(prompts.shown.size(), 1u);
  EXPECT_EQ(prompts.shown[0].caption, platform::ansi("Ошибка"));
  EXPECT_NE(kqt::fromAnsi(prompts.shown[0].text).indexOf(QStringLiteral("missing/r.xlsx")), -1);
}

TEST_F(PrintPreviewForm, SaveDialogsStartWhereTheLastFileWentElseInTheDocumentsFolder) {
  RecordingPrinters printers;
  run->setRunName(platform::ansi("Финал 1/2"));
  form->FormShow();
  child<QComboBox>("cbPrintersList")->setCurrentIndex(0);  // "PDF"
  form->cbPrintersListChange();
  TempDir out;
  {
    ScriptedDialogs dialogs;
    dialogs.onFile(QString());
    dialogs.onFile(kqt::fromUtf8Bytes((out.path() / "r.pdf").string()));
    dialogs.onFile(QString());
    form->Button2Click();
    form->Button1Click();
    form->Button2Click();
    ASSERT_EQ(dialogs.fileRequests.size(), 3u);
    // The run's name, its "/" kept from pointing into another folder.
    EXPECT_EQ(dialogs.fileRequests[0].directory, inDocuments(QStringLiteral("Финал 1_2.xlsx")));
    EXPECT_EQ(dialogs.fileRequests[1].directory, inDocuments(QStringLiteral("Финал 1_2.pdf")));
    EXPECT_EQ(dialogs.fileRequests[2].directory, kqt::fromUtf8Bytes((out.path() / "Финал 1_2.xlsx").string()));
  }
  EXPECT_TRUE(waitForPrints());
}

TEST_F(PrintPreviewForm, TheRunsOwnResultsReportReachesThePdfInResultOrder) {
  RecordingPrinters printers;
  TprintPreview real;
  real.calls.displayedRun = [this] { return run.get(); };
  real.previewPainter = [this](platform::TPrintDocument& d) { run->printResults(d); };
  run->setReportTemplate("protocol.xml");
  real.FormShow();
  ASSERT_GE(real.ppMain()->pageCount(), 1);
  renderToPng(real, QStringLiteral("TprintPreview_results"));
  real.findChild<QComboBox*>(QStringLiteral("cbPrintersList"))->setCurrentIndex(0);
  real.cbPrintersListChange();
  TempDir out;
  const auto file = out.path() / "r.pdf";
  {
    ScriptedDialogs dialogs;
    dialogs.onFile(kqt::fromUtf8Bytes(file.string()));
    real.Button1Click();
  }
  EXPECT_EQ(real.result(), QDialog::Accepted);
  ASSERT_TRUE(waitForPrints());
  const std::string text = commandOutput("pdftotext -layout " + quoted(file) + " -");
  std::size_t at = 0;
  for (const TRunCompetitor* competitor : run->competitors) {
    const std::string name = platform::cp1251ToUtf8(competitor->getName());
    ASSERT_FALSE(name.empty());
    const std::size_t found = text.find(name, at);
    ASSERT_NE(found, std::string::npos) << name << "\n" << text;
    at = found + name.size();
  }
}
