// The protocols page: a selected row fills the settings once without writing them back, the
// source runs follow the schedule's order, rows are added, renamed and deleted, a protocol
// that draws nothing leaves an empty preview, and printing keeps the page. The protocol is
// laid out away from the window's thread while its runs go on.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <fstream>
#include <memory>

#include "CommandOutput.h"
#include "PromptRecorder.h"
#include "QtRender.h"
#include "RecordingPrinters.h"
#include "ReportTestSupport.h"
#include "ScriptedDialogs.h"
#include "TempDir.h"
#include "controls/QtText.h"
#include "controls/TEditableListView.h"
#include "core/RunFlags.h"
#include "core/TRun.h"
#include "event/TGroup.h"
#include "event/TSportEvent.h"
#include "platform/Clock.h"
#include "platform/Cp1251.h"
#include "platform/DataRoot.h"
#include "platform/FileSystem.h"
#include "reports/TPageView.h"
#include "reports/TemplateFolder.h"
#include "reports/TprintPreview.h"
#include "reports/TprotocolsForm.h"

namespace {

using platform::ansi;

class ProtocolsForm : public ::testing::Test {
 protected:
  void SetUp() override {
    previousRoot_ = platform::dataRoot();
    platform::setDataRoot(root_.path().string());
    ASSERT_EQ(reports::installShippedTemplates(), 5);
    clock_.setSystemMs(1709294400000ULL);
    platform::setClock(&clock_);
    event = std::make_unique<TSportEvent>("E", std::filesystem::path(), nullptr, (dir_.path() / "ev").string());
    Vantor::TGroup* group = event->addGroup(ansi("Юниоры"));
    first = event->addRun(group, ansi("Заезд 1"));
    second = event->addRun(group, ansi("Заезд 2"));
    event->rebuildSchedule();

    TComplexProtocol* a = event->addProtocol(ansi("Кубок"));
    a->setTemplate("protocol.xml");
    a->setHeader(ansi("Кубок\r\nэтап 1"));
    a->addSourceRun(second);
    a->setSortMode(2);
    a->setSplitClasses(1);
    TComplexProtocol* b = event->addProtocol(ansi("Старый"));
    b->setTemplate("gone.xml");
    b->setHeader(ansi("B"));
    b->addSourceRun(first);
    b->setPrintAllLaps(1);
    event->save(std::string(), 0);

    form = std::make_unique<TprotocolsForm>();
    form->resize(1100, 640);
    form->calls.currentEvent = [this] { return event.get(); };
    form->FormCreate(nullptr);
    form->refreshDataForuse();
    form->lvProtocols()->setItemCount(event->protocolCount());
  }
  void TearDown() override {
    form.reset();
    event.reset();
    platform::setClock(nullptr);
    platform::setDataRoot(previousRoot_);
  }
  template <typename T>
  T* child(const char* name) {
    T* found = form->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  std::string eventFile() const {
    std::string bytes;
    platform::readFile(dir_.path() / "ev" / "default.evt", bytes);
    return bytes;
  }
  std::vector<Qt::CheckState> checks() {
    std::vector<Qt::CheckState> states;
    auto* list = child<QListWidget>("cbDataForuse");
    for (int i = 0; i < list->count(); ++i) states.push_back(list->item(i)->checkState());
    return states;
  }

  TempDir root_;
  TempDir dir_;
  std::string previousRoot_;
  platform::TManualClock clock_;
  PromptRecorder prompts;
  RecordingPrinters printers;
  std::unique_ptr<TSportEvent> event;
  TRun* first = nullptr;
  TRun* second = nullptr;
  std::unique_ptr<TprotocolsForm> form;
};

}  // namespace

TEST_F(ProtocolsForm, SelectingRowsFillsTheSettingsWithoutWritingThemBack) {
  auto* list = child<QListWidget>("cbDataForuse");
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->item(0)->text(), QStringLiteral("Заезд 1 (Юниоры)"));
  EXPECT_EQ(form->lvProtocols()->itemData(0).Caption, QStringLiteral("Кубок"));

  form->lvProtocols()->SelectItem(0, 0);
  EXPECT_EQ(child<QComboBox>("cbReportTemplate")->currentText(), QStringLiteral("protocol.xml"));
  EXPECT_EQ(child<QPlainTextEdit>("mReportHeader")->toPlainText(), QStringLiteral("Кубок\nэтап 1"));
  EXPECT_EQ(checks(), (std::vector<Qt::CheckState>{Qt::Unchecked, Qt::Checked}));
  EXPECT_EQ(child<QComboBox>("cbSortCriteria")->currentIndex(), 2);
  EXPECT_EQ(child<QComboBox>("cbSortCriteria")->itemText(2), QStringLiteral("Cумма времени кругов"));
  EXPECT_TRUE(child<QCheckBox>("cbSplitClasses")->isChecked());
  EXPECT_FALSE(child<QCheckBox>("cbPrintAllLaps")->isChecked());
  EXPECT_TRUE(waitForPages(*form->ppProtocols()));
  EXPECT_GT(form->ppProtocols()->pageCount(), 0);
  renderToPng(*form, QStringLiteral("TprotocolsForm"));
  const std::string saved = eventFile();

  TprintPreview::headerEdited = 0;
  form->lvProtocols()->SelectItem(1, 0);
  EXPECT_EQ(child<QComboBox>("cbReportTemplate")->currentIndex(), -1);  // "gone.xml" is not listed
  EXPECT_EQ(checks(), (std::vector<Qt::CheckState>{Qt::Checked, Qt::Unchecked}));
  EXPECT_TRUE(child<QCheckBox>("cbPrintAllLaps")->isChecked());
  EXPECT_EQ(TprintPreview::headerEdited, 1);
  form->lvProtocols()->SelectItem(0, 0);

  // Nothing of one protocol went into the other, and the event file is as it was.
  EXPECT_EQ(event->getProtocol(1)->getTemplate(), "gone.xml");
  EXPECT_EQ(event->getProtocol(0)->getTemplate(), "protocol.xml");
  EXPECT_EQ(event->getProtocol(0)->hasSourceRun(second), 1);
  EXPECT_EQ(event->getProtocol(0)->hasSourceRun(first), 0);
  EXPECT_EQ(event->getProtocol(1)->getHeader(), "B");
  EXPECT_EQ(eventFile(), saved);

  // Showing the page fills the row once more, the same.
  form->FormShow();
  EXPECT_EQ(eventFile(), saved);
  EXPECT_EQ(child<QComboBox>("cbSortCriteria")->currentIndex(), 2);
}

TEST_F(ProtocolsForm, SettingsFollowTheUserAndSourceRunsTheSchedule) {
  form->lvProtocols()->SelectItem(1, 0);
  TComplexProtocol* b = event->getProtocol(1);
  auto* list = child<QListWidget>("cbDataForuse");
  list->item(0)->setCheckState(Qt::Unchecked);
  list->item(1)->setCheckState(Qt::Checked);
  list->item(0)->setCheckState(Qt::Checked);
  ASSERT_EQ(b->sourceRuns().size(), 2u);
  EXPECT_TRUE(b->hasSourceRun(first) && b->hasSourceRun(second));
  EXPECT_EQ(b->sourceRuns()[0]->runId, first->getRunId());

  child<QComboBox>("cbReportTemplate")->setCurrentIndex(0);
  form->cbReportTemplateChange();
  EXPECT_EQ(b->getTemplate(), "default.xml");
  child<QPlainTextEdit>("mReportHeader")->setPlainText(QStringLiteral("Итог\nдня"));
  EXPECT_EQ(b->getHeader(), ansi("Итог\r\nдня"));
  child<QComboBox>("cbSortCriteria")->setCurrentIndex(4);
  form->cbSortCriteriaChange();
  EXPECT_EQ(b->getSortMode(), 4);
  child<QCheckBox>("cbSplitClasses")->click();
  EXPECT_EQ(b->getSplitClasses(), 1);
  child<QCheckBox>("cbPrintAllLaps")->click();
  EXPECT_EQ(b->getPrintAllLaps(), 0);
}

TEST_F(ProtocolsForm, AddRenameAndDelete) {
  form->N6Click();
  ASSERT_EQ(event->protocolCount(), 3);
  EXPECT_EQ(event->getProtocolName(2), ansi("Новый протокол"));
  EXPECT_EQ(form->lvProtocols()->getSelectedItem(), 2);
  ASSERT_TRUE(form->lvProtocols()->EditControl->isVisible() || !form->lvProtocols()->EditControl->isHidden());
  form->lvProtocols()->EditControl->setText(QStringLiteral("Финал дня"));
  form->lvProtocols()->endEdit(1);
  EXPECT_EQ(event->getProtocolName(2), ansi("Финал дня"));
  // A new protocol has no template: its preview is empty, not the previous protocol's pages.
  EXPECT_EQ(form->ppProtocols()->pageCount(), 0);

  prompts.answer = platform::TPromptAnswer::No;
  form->N8Click();
  ASSERT_EQ(prompts.shown.size(), 1u);
  EXPECT_EQ(prompts.shown[0].text, ansi("Точно удалить?"));
  EXPECT_EQ(prompts.shown[0].caption, ansi("Подтверждение"));
  EXPECT_EQ(prompts.shown[0].icon, platform::TPromptIcon::Question);
  EXPECT_EQ(prompts.shown[0].buttons, platform::TPromptButtons::YesNo);
  EXPECT_EQ(event->protocolCount(), 3);
  prompts.answer = platform::TPromptAnswer::Yes;
  form->N8Click();
  EXPECT_EQ(event->protocolCount(), 2);
  EXPECT_EQ(form->lvProtocols()->itemCount(), 2);
}

// Clicks the row, then "Удалить" in the list's menu, answered Yes.
void deleteRowByHand(TEditableListView& list, int row) {
  const QRect cell = list.visualRect(list.model()->index(row, 0));
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, cell.center());
  ScriptedDialogs script;
  script.onMenu([](QMenu& menu) {
    QAction* remove = menu.findChild<QAction*>(QStringLiteral("N8"));
    EXPECT_NE(remove, nullptr);
    if (remove != nullptr) remove->trigger();
    return remove;
  });
  QContextMenuEvent click(QContextMenuEvent::Mouse, cell.center(), list.viewport()->mapToGlobal(cell.center()));
  QApplication::sendEvent(list.viewport(), &click);
}

TEST_F(ProtocolsForm, AfterADeleteTheSettingsAndThePreviewAreTheSelectedRowsOrNone) {
  TComplexProtocol* c = event->addProtocol(ansi("Третий"));
  c->setTemplate("protocol.xml");
  c->setHeader(ansi("C"));
  c->addSourceRun(first);
  form->lvProtocols()->setItemCount(event->protocolCount());
  form->show();
  prompts.answer = platform::TPromptAnswer::Yes;
  RecordingPrinters office({QStringLiteral("Office")}, 0);
  auto* header = child<QPlainTextEdit>("mReportHeader");
  auto* runs = child<QListWidget>("cbDataForuse");
  using Checks = std::vector<Qt::CheckState>;
  struct Case {
    int row;             // clicked and deleted
    int selected;        // the row selected afterwards, -1 for none
    const char* name;    // its protocol, or none
    const char* header;  // as the memo shows it
    Checks runs;
  };
  // "Кубок", "Старый", "Третий": a middle row, then the last, then the only one left.
  const Case cases[] = {{1, 1, "Третий", "C", {Qt::Checked, Qt::Unchecked}},
                        {1, 0, "Кубок", "Кубок\nэтап 1", {Qt::Unchecked, Qt::Checked}},
                        {0, -1, nullptr, "", {Qt::Unchecked, Qt::Unchecked}}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.row);
    const int before = event->protocolCount();
    deleteRowByHand(*form->lvProtocols(), k.row);
    ASSERT_EQ(event->protocolCount(), before - 1);
    EXPECT_EQ(form->lvProtocols()->itemCount(), before - 1);
    EXPECT_EQ(form->lvProtocols()->getSelectedItem(), k.selected);
    EXPECT_EQ(header->toPlainText(), QString::fromUtf8(k.header));
    EXPECT_EQ(checks(), k.runs);
    office.jobs.clear();
    if (k.name == nullptr) {
      EXPECT_TRUE(form->lvProtocols()->selectionModel()->selectedRows().isEmpty());
      EXPECT_EQ(child<QComboBox>("cbReportTemplate")->currentIndex(), -1);
      EXPECT_EQ(form->ppProtocols()->pageCount(), 0);
      renderToPng(*form, QStringLiteral("TprotocolsForm_afterDeletingTheLast"));
      // Nothing is left to write into or to print.
      QTest::keyClicks(header, QStringLiteral("x"));
      const QRect box = runs->visualItemRect(runs->item(0));
      QTest::mouseClick(runs->viewport(), Qt::LeftButton, {}, QPoint(box.left() + box.height() / 2, box.center().y()));
      child<QPushButton>("Button1")->click();
      ASSERT_TRUE(waitForPrints());
      EXPECT_TRUE(office.jobs.empty());
      continue;
    }
    const TComplexProtocol* shown = event->getProtocol(k.selected);
    ASSERT_EQ(shown->getName(), ansi(k.name));
    renderToPng(*form, QStringLiteral("TprotocolsForm_afterDelete%1").arg(k.row));
    EXPECT_EQ(child<QComboBox>("cbReportTemplate")->currentText(), QStringLiteral("protocol.xml"));
    // "Распечатать" prints the pages of the protocol shown.
    ASSERT_TRUE(waitForPages(*form->ppProtocols()));
    ASSERT_GT(form->ppProtocols()->pageCount(), 0);
    child<QPushButton>("Button1")->click();
    ASSERT_TRUE(waitForPrints());
    ASSERT_EQ(office.jobs.size(), 1u);
    EXPECT_EQ(office.jobs[0].pages, form->ppProtocols()->pageCount());
    // A keystroke and a tick go to the protocol shown, added to what it had.
    const std::string stored = shown->getHeader();
    header->moveCursor(QTextCursor::End);
    QTest::keyClicks(header, QStringLiteral("!"));
    EXPECT_EQ(shown->getHeader(), stored + "!");
    // A click on the unticked run's check box.
    const QRect unticked = runs->visualItemRect(runs->item(k.runs[0] == Qt::Checked ? 1 : 0));
    QTest::mouseClick(runs->viewport(), Qt::LeftButton, {},
                      QPoint(unticked.left() + unticked.height() / 2, unticked.center().y()));
    EXPECT_TRUE(shown->hasSourceRun(first) && shown->hasSourceRun(second));
  }
  form->hide();
}

TEST_F(ProtocolsForm, AProtocolDrawingNothingEmptiesThePreview) {
  form->lvProtocols()->SelectItem(0, 0);
  ASSERT_TRUE(waitForPages(*form->ppProtocols()));
  ASSERT_GT(form->ppProtocols()->pageCount(), 0);
  form->lvProtocols()->SelectItem(1, 0);  // its template is missing
  ASSERT_TRUE(waitForPages(*form->ppProtocols()));
  EXPECT_EQ(form->ppProtocols()->pageCount(), 0);
  form->Button1Click();
  EXPECT_TRUE(printers.jobs.empty());
}

TEST_F(ProtocolsForm, PrintTakesTheCopiesWhenTheyAreANumber) {
  RecordingPrinters office({QStringLiteral("Office")}, 0);
  form->FormShow();
  form->lvProtocols()->SelectItem(0, 0);
  ASSERT_TRUE(waitForPages(*form->ppProtocols()));
  auto* copies = child<QLineEdit>("eNumCopies");
  EXPECT_EQ(copies->text(), QStringLiteral("1"));
  copies->setText(QStringLiteral("3"));
  form->Button1Click();
  copies->setText(QStringLiteral("три"));
  form->Button1Click();
  ASSERT_TRUE(waitForPrints());
  ASSERT_EQ(office.jobs.size(), 2u);
  EXPECT_EQ(office.jobs[0].copies, 3);
  EXPECT_EQ(office.jobs[1].copies, 3);
  EXPECT_EQ(office.jobs[0].title, QStringLiteral("Кубок"));
}

TEST_F(ProtocolsForm, APdfIsTitledWithTheProtocolsName) {
  RecordingPrinters none;  // no printer: "PDF" is chosen
  form->FormShow();
  form->lvProtocols()->SelectItem(0, 0);
  ASSERT_TRUE(waitForPages(*form->ppProtocols()));
  TempDir out;
  const auto file = out.path() / "cup.pdf";
  {
    ScriptedDialogs dialogs;
    dialogs.onFile(kqt::fromUtf8Bytes(file.string()));
    child<QPushButton>("Button1")->click();
    ASSERT_TRUE(waitForPrints());
    ASSERT_EQ(dialogs.fileRequests.size(), 1u);
  }
  EXPECT_EQ(pdfTitle(file), "Кубок");
}

namespace {
// A passing of the kart with this transponder at the end of lap `lap` (about a minute each).
void lapDone(TRun& run, std::uint32_t transponder, int lap) {
  const std::int64_t at = 1709294400000LL + 10000 + std::int64_t(lap) * 60000 + transponder * 37;
  run.addHit(at, transponder, HIT_PASSING, "", 0, 0, 0, 0);
}
}  // namespace

TEST_F(ProtocolsForm, TheProtocolIsLaidOutAwayFromItsRunWhilePassingsComeAndItsPrintWaitsForThePages) {
  RecordingPrinters office({QStringLiteral("Office")}, 0);
  second->addHit(1709294400000LL, 0, HIT_GREEN, "", 0, 0, 0, 0);
  for (int lap = 0; lap <= 200; ++lap) {
    for (const std::uint32_t kart : {11u, 22u, 33u}) lapDone(*second, kart, lap);
  }
  second->sortCompetitors();
  TComplexProtocol* cup = event->getProtocol(0);
  cup->setPrintAllLaps(1);
  form->show();
  reports::TPageView& preview = *form->ppProtocols();
  // What the protocol prints of the run as it is at the click, painted at once.
  const std::unique_ptr<platform::TPrintDocument> expected = preview.document().makeStaging();
  cup->makeReport(*expected);
  ASSERT_GT(expected->pageCount(), 3);

  const QRect row = form->lvProtocols()->visualRect(form->lvProtocols()->model()->index(0, 0));
  QTest::mouseClick(form->lvProtocols()->viewport(), Qt::LeftButton, {}, row.center());
  // The click returns at once: a notice until the pages come, none to turn or print.
  EXPECT_TRUE(preview.layingOut());
  EXPECT_EQ(preview.pageCount(), 0);
  EXPECT_EQ(preview.notice(), QStringLiteral("Подготовка страниц…"));
  EXPECT_FALSE(child<QToolButton>("SpeedButton2")->isEnabled());
  renderToPng(*form, QStringLiteral("TprotocolsForm_laying_out"));
  // "Распечатать" meanwhile waits for the pages, with the copies typed at its click.
  auto* copies = child<QLineEdit>("eNumCopies");
  copies->setText(QStringLiteral("2"));
  QTest::mouseClick(child<QPushButton>("Button1"), Qt::LeftButton);
  copies->setText(QStringLiteral("5"));
  EXPECT_FALSE(reports::printService().busy());
  // The race goes on: every kart passes, each passing taken as the run window takes a batch.
  for (int lap = 201; lap <= 220; ++lap) {
    for (const std::uint32_t kart : {11u, 22u, 33u}) {
      lapDone(*second, kart, lap);
      second->sortCompetitors();
      QCoreApplication::processEvents();
    }
  }
  ASSERT_TRUE(waitForPages(preview));
  EXPECT_TRUE(samePages(preview.document(), *expected));
  EXPECT_TRUE(child<QToolButton>("SpeedButton2")->isEnabled());
  QTest::mouseClick(child<QToolButton>("SpeedButton2"), Qt::LeftButton);
  EXPECT_EQ(preview.currentPage(), 1);
  ASSERT_TRUE(waitForPrints());
  ASSERT_EQ(office.jobs.size(), 1u);
  EXPECT_EQ(office.jobs[0].pages, expected->pageCount());
  EXPECT_EQ(office.jobs[0].copies, 2);
  EXPECT_EQ(office.jobs[0].title, QStringLiteral("Кубок"));

  // Leaving the page lets the pages go; coming back lays the protocol out anew, passings and all.
  const std::weak_ptr<const platform::TPrintDocument> shownPages = preview.sharedDocument();
  form->hide();
  EXPECT_EQ(preview.pageCount(), 0);
  const QDeadlineTimer deadline(10000);
  while (!shownPages.expired() && !deadline.hasExpired()) QTest::qWait(5);
  EXPECT_TRUE(shownPages.expired());
  form->show();
  form->FormShow();
  ASSERT_TRUE(waitForPages(preview));
  const std::unique_ptr<platform::TPrintDocument> now = preview.document().makeStaging();
  cup->makeReport(*now);
  EXPECT_TRUE(samePages(preview.document(), *now));
  EXPECT_FALSE(samePages(preview.document(), *expected));
  form->hide();
}

// "Распечатать" pressed while a protocol is laid out prints that protocol, whatever is chosen
// meanwhile: once its pages show, or, when another protocol (or none) is shown before they
// come, not at all and with a word naming it and why. Never another protocol's pages. The race
// goes on between the clicks.
TEST_F(ProtocolsForm, APrintAskedWhileAProtocolIsLaidOutPrintsThatProtocolOrSaysWhyNot) {
  RecordingPrinters office({QStringLiteral("Office")}, 0);
  event->getProtocol(1)->setTemplate("protocol.xml");  // "Старый" prints as well
  second->addHit(1709294400000LL, 0, HIT_GREEN, "", 0, 0, 0, 0);
  int lap = 0;
  const auto racePasses = [&] {
    for (const std::uint32_t kart : {11u, 22u, 33u}) lapDone(*second, kart, lap);
    second->sortCompetitors();
    ++lap;
  };
  racePasses();
  form->show();
  TEditableListView& list = *form->lvProtocols();
  const auto clickRow = [&](int row) {
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(list.model()->index(row, 0)).center());
  };
  reports::TPageView& preview = *form->ppProtocols();
  auto* print = child<QPushButton>("Button1");
  const auto calledOff = [](const std::string& name, const std::string& why) {
    return ansi("Протокол «" + name + "» не напечатан: пока готовились его страницы, " + why + ".");
  };

  // Another protocol chosen before the pages came: "Кубок" is not printed, and says so;
  // "Старый", whose pages come instead, is not printed in its place.
  clickRow(0);
  ASSERT_TRUE(preview.layingOut());
  QTest::mouseClick(print, Qt::LeftButton);
  racePasses();
  clickRow(1);
  ASSERT_EQ(prompts.shown.size(), 1u);
  EXPECT_EQ(prompts.shown[0].text, calledOff("Кубок", "выбран другой протокол"));
  EXPECT_EQ(prompts.shown[0].caption, ansi("Предупреждение"));
  EXPECT_EQ(prompts.shown[0].icon, platform::TPromptIcon::Warning);
  ASSERT_TRUE(waitForPages(preview));
  ASSERT_GT(preview.pageCount(), 0);
  ASSERT_TRUE(waitForPrints());
  EXPECT_TRUE(office.jobs.empty());

  // Laid out again meanwhile ("Сформировать"), the same protocol prints its new pages.
  clickRow(0);
  QTest::mouseClick(print, Qt::LeftButton);
  racePasses();
  QTest::mouseClick(child<QPushButton>("bMakeReport"), Qt::LeftButton);
  ASSERT_TRUE(waitForPages(preview));
  ASSERT_TRUE(waitForPrints());
  ASSERT_EQ(office.jobs.size(), 1u);
  EXPECT_EQ(office.jobs[0].title, QStringLiteral("Кубок"));
  EXPECT_EQ(office.jobs[0].pages, preview.pageCount());
  EXPECT_EQ(prompts.shown.size(), 1u);

  // Deleted before its pages came.
  QTest::mouseClick(child<QPushButton>("bMakeReport"), Qt::LeftButton);
  QTest::mouseClick(print, Qt::LeftButton);
  racePasses();
  prompts.answer = platform::TPromptAnswer::Yes;
  deleteRowByHand(list, 0);
  ASSERT_EQ(event->protocolCount(), 1);
  ASSERT_EQ(prompts.shown.size(), 3u);
  EXPECT_EQ(prompts.shown[1].text, ansi("Точно удалить?"));
  EXPECT_EQ(prompts.shown[2].text, calledOff("Кубок", "протокол удалён"));

  // The event closed before the pages came.
  ASSERT_TRUE(preview.layingOut());  // "Старый", shown in the deleted one's place
  QTest::mouseClick(print, Qt::LeftButton);
  form->currentEventClosing();
  ASSERT_EQ(prompts.shown.size(), 4u);
  EXPECT_EQ(prompts.shown[3].text, calledOff("Старый", "соревнование закрыто"));
  ASSERT_TRUE(waitForPages(preview));
  ASSERT_TRUE(waitForPrints());
  EXPECT_EQ(office.jobs.size(), 1u);
  form->hide();
}

// A protocol whose template is gone has no pages: a print asked while they were made says
// there is nothing to print, once, instead of nothing.
TEST_F(ProtocolsForm, APrintAskedForPagesThatDoNotComeSaysThereIsNothingToPrint) {
  RecordingPrinters office({QStringLiteral("Office")}, 0);
  form->show();
  TEditableListView& list = *form->lvProtocols();
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(list.model()->index(1, 0)).center());
  ASSERT_TRUE(form->ppProtocols()->layingOut());
  QTest::mouseClick(child<QPushButton>("Button1"), Qt::LeftButton);
  QTest::mouseClick(child<QPushButton>("Button1"), Qt::LeftButton);
  ASSERT_TRUE(waitForPages(*form->ppProtocols()));
  ASSERT_TRUE(waitForPrints());
  EXPECT_TRUE(office.jobs.empty());
  ASSERT_EQ(prompts.shown.size(), 1u);
  EXPECT_EQ(prompts.shown[0].text, ansi("Нечего печатать."));
  EXPECT_EQ(prompts.shown[0].caption, ansi("Ошибка"));
  EXPECT_NE(form->ppProtocols()->notice().indexOf(QStringLiteral("gone.xml")), -1);
  form->hide();
}

TEST_F(ProtocolsForm, ATemplateWithABadNumberIsReportedOncePerLayoutAndNothingIsPrinted) {
  {
    std::ofstream bad(reports::reportsFolder() / "bad.xml");
    bad << "<report><header font=\"abc\"><text value=\"x\"/></header></report>";
  }
  event->getProtocol(0)->setTemplate("bad.xml");
  form->show();
  const QRect row = form->lvProtocols()->visualRect(form->lvProtocols()->model()->index(0, 0));
  QTest::mouseClick(form->lvProtocols()->viewport(), Qt::LeftButton, {}, row.center());
  // Asked while the pages are made: there will be none to print.
  QTest::mouseClick(child<QPushButton>("Button1"), Qt::LeftButton);
  ASSERT_TRUE(waitForPages(*form->ppProtocols()));
  ASSERT_TRUE(waitForPrints());
  EXPECT_TRUE(printers.jobs.empty());
  ASSERT_EQ(prompts.shown.size(), 1u);
  EXPECT_EQ(prompts.shown[0].caption, ansi("Ошибка"));
  EXPECT_EQ(form->ppProtocols()->pageCount(), 0);
  EXPECT_NE(form->ppProtocols()->notice().indexOf(QStringLiteral("bad.xml")), -1);
  QTest::mouseClick(child<QPushButton>("bMakeReport"), Qt::LeftButton);
  ASSERT_TRUE(waitForPages(*form->ppProtocols()));
  EXPECT_EQ(prompts.shown.size(), 2u);
  form->hide();
}
