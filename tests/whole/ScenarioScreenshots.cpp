// The operator's guide in pictures (scripts/screenshots.sh): the program on the demo event,
// its race played by the simulator in real time, one picture per step of the main road.
// Dialogs are pictured and then cancelled, so the demo's data change only where a step
// needs it (free competitors seated in the practice, a protocol made).

#include <QAbstractItemView>
#include <QDataStream>
#include <QDialog>
#include <QIODevice>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <functional>
#include <memory>
#include <vector>

#include "Driver.h"
#include "Scenarios.h"

namespace {

const QString kPractice = QStringLiteral("Тренировка");
const QString kRace = QStringLiteral("Гонка");
constexpr const char16_t* kFreeCompetitors[] = {u"Белов Артём", u"Зайцева Ольга", u"Гусев Павел"};
// The log shows a row a lap, its sector times in the row: the start and the first crossings,
// then the third lap or so of every kart.
constexpr int kFirstRows = 4;
constexpr int kRaceRows = 80;
constexpr int kRaceMs = 150000;

QWidget* mainWindow(TDriver& d) { return d.widget(QStringLiteral("mainForm")); }

void showPage(TDriver& d, const QString& page) {
  d.find<QTabWidget>(QStringLiteral("mainPageControl"))->setCurrentWidget(d.widget(page));
  d.pause(200);
}

// The window with every list painted: a few turns of the event loop first.
void picture(TDriver& d, const QString& name, QWidget* window = nullptr) {
  d.pause(300);
  d.grab(name, window);
  d.report({{QStringLiteral("picture"), name}});
}

// A dialog pictured, then closed without a change; prepare sets it up for the picture.
TDriver::TAnswer pictureAndCancel(TDriver& d, const QString& name, std::function<void(QWidget*)> prepare = {}) {
  return [&d, name, prepare](QWidget* dialog) {
    if (prepare) prepare(dialog);
    d.pause(300);
    d.grab(name, dialog);
    d.report({{QStringLiteral("picture"), name}});
    static_cast<QDialog*>(dialog)->reject();
  };
}

QTreeWidget* eventTree(TDriver& d) { return d.find<QTreeWidget>(QStringLiteral("tvEvent")); }

void selectRunNode(TDriver& d, const QString& runName) {
  QTreeWidget* tree = eventTree(d);
  for (int g = 0; g < tree->topLevelItemCount(); ++g) {
    QTreeWidgetItem* group = tree->topLevelItem(g);
    for (int r = 0; r < group->childCount(); ++r) {
      QTreeWidgetItem* node = group->child(r);
      if (!node->text(0).endsWith(QStringLiteral(" - ") + runName)) continue;
      tree->scrollToItem(node);
      QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualItemRect(node).center());
      return;
    }
  }
  throw TDriverFailure(QStringLiteral("the event tree has no run %1").arg(runName));
}

QAbstractItemView* runCompetitors(TDriver& d) { return d.find<QAbstractItemView>(QStringLiteral("lvRunCompetitorsList")); }

// ---- The registration page and the groups-and-runs editor -------------------------------

// The event's header: the form of "Новая гонка", here on the open event.
void stepEventHeader(TDriver& d) {
  d.onDialog(QStringLiteral("newEventForm"), pictureAndCancel(d, QStringLiteral("00-event")));
  d.trigger(QStringLiteral("mEditEvent"));
  d.expectNoPendingDialogs(QStringLiteral("event header"));
}

void stepRegistration(TDriver& d) {
  showPage(d, QStringLiteral("tsRegPage"));
  auto* competitors = d.find<QAbstractItemView>(QStringLiteral("lvCompetitors"));
  d.waitUntil([&] { return TDriver::rowCount(competitors) == 20; }, QStringLiteral("the demo's 20 competitors"));
  picture(d, QStringLiteral("01-registration"));
}

void stepEventEditor(TDriver& d) {
  selectRunNode(d, kRace);
  QAbstractItemView* list = runCompetitors(d);
  d.waitUntil([&] { return TDriver::rowCount(list) == 20; }, QStringLiteral("the race's competitors"));
  picture(d, QStringLiteral("02-groups-and-runs"));
}

void stepRunDialog(TDriver& d) {
  selectRunNode(d, kRace);
  d.onDialog(QStringLiteral("runSettingsForm"), pictureAndCancel(d, QStringLiteral("03-run-dialog")));
  d.click(QStringLiteral("bEditRun"));
  d.expectNoPendingDialogs(QStringLiteral("run dialog"));
}

// Free competitors take the practice's seats: three names on the registration page, the
// practice's names cleared, the three dropped on its list and drawn at random.
void stepSeating(TDriver& d) {
  d.find<QTabWidget>(QStringLiteral("PageControl1"))->setCurrentWidget(d.widget(QStringLiteral("Дополнительная")));
  auto* free = d.find<QAbstractItemView>(QStringLiteral("lvFreeCompetitors"));
  std::vector<int> ids;
  QStringList names;
  for (const char16_t* name : kFreeCompetitors) {
    const int row = TDriver::rowCount(free);
    d.click(QStringLiteral("bAddFreeCompetitor"));
    d.waitUntil([&] { return TDriver::rowCount(free) == row + 1; }, QStringLiteral("a new free competitor"));
    QLineEdit* editor = d.openLineEditor(free);
    editor->setText(QString::fromUtf16(name));
    d.key(editor, Qt::Key_Return);
    d.waitUntil([&] { return TDriver::cellText(free, row, 1) == QString::fromUtf16(name); }, QStringLiteral("the name taken"));
    ids.push_back(TDriver::cellText(free, row, 0).toInt());
    names << QString::fromUtf16(name);
  }
  selectRunNode(d, kPractice);
  QAbstractItemView* seats = runCompetitors(d);
  d.waitUntil([&] { return TDriver::rowCount(seats) == 20; }, QStringLiteral("the practice's competitors"));
  d.onMessageBox(QStringLiteral("Точно очистить?"), QStringLiteral("Да"));
  TDriver::actionIn(d.widget(QStringLiteral("EventForm")), QStringLiteral("N5"))->trigger();
  d.expectNoPendingDialogs(QStringLiteral("names cleared"));

  auto data = TDriver::competitorDrop(QStringLiteral("TFreeCompetitorDragObject"), ids, names);
  d.onModal(
      QStringLiteral("the seats drawn at random"), [](QWidget* w) { return qobject_cast<QMenu*>(w) != nullptr; },
      [&d](QWidget* w) {
        auto* menu = static_cast<QMenu*>(w);
        for (QAction* a : menu->actions()) {
          if (a->objectName() == QStringLiteral("N7")) {
            menu->setActiveAction(a);
            QTest::keyClick(menu, Qt::Key_Return);
            return;
          }
        }
        menu->close();
        throw TDriverFailure(QStringLiteral("the seat menu has no N7"));
      });
  const QRect firstRow = seats->visualRect(seats->model()->index(0, 0));
  if (!d.drop(seats->viewport(), firstRow.center(), std::move(data))) throw TDriverFailure(QStringLiteral("the seats refused the drop"));
  d.expectNoPendingDialogs(QStringLiteral("seating"));
  d.waitUntil(
      [&] {
        int seated = 0;
        for (int row = 0; row < TDriver::rowCount(seats); ++row) seated += names.contains(TDriver::cellText(seats, row, 3)) ? 1 : 0;
        return seated == static_cast<int>(names.size());
      },
      QStringLiteral("the free competitors seated"));
  picture(d, QStringLiteral("04-seating"));
}

void stepStartingGrid(TDriver& d) {
  selectRunNode(d, kRace);
  d.onDialog(QStringLiteral("startingGridForm"), pictureAndCancel(d, QStringLiteral("05-starting-grid")));
  TDriver::actionIn(d.widget(QStringLiteral("EventForm")), QStringLiteral("N9"))->trigger();
  d.expectNoPendingDialogs(QStringLiteral("starting grid"));
}

// ---- Timing -------------------------------------------------------------------------------

QAbstractItemView* runLog(TDriver& d) { return d.find<QAbstractItemView>(QStringLiteral("lvRun")); }
QAbstractItemView* runResults(TDriver& d) { return d.find<QAbstractItemView>(QStringLiteral("lvResults")); }

void stepSchedule(TDriver& d) {
  showPage(d, QStringLiteral("tsTimingPage"));
  QWidget* results = d.widget(QStringLiteral("gbTiming"));
  d.waitUntil([results] { return results->property("title").toString().contains(kRace); },
              QStringLiteral("the run window showing the race"));
  QWidget* active = d.widget(QStringLiteral("sbShowActive"));
  d.waitUntil([active] { return active->isEnabled(); }, QStringLiteral("the race timed"));
  QAbstractItemView* log = runLog(d);
  d.waitUntil([&] { return TDriver::rowCount(log) >= kFirstRows; }, QStringLiteral("the first passings"), kRaceMs);
  picture(d, QStringLiteral("06-schedule"));
}

void stepRace(TDriver& d) {
  showPage(d, QStringLiteral("tsTimingPage"));
  QAbstractItemView* log = runLog(d);
  d.waitUntil([&] { return TDriver::rowCount(log) >= kRaceRows; }, QStringLiteral("three laps of every kart"), kRaceMs);
  QAbstractItemView* results = runResults(d);
  d.waitUntil([&] { return TDriver::rowCount(results) == 20; }, QStringLiteral("the standings"));
  picture(d, QStringLiteral("07-race"));
}

void stepManualPassing(TDriver& d) {
  d.onDialog(QStringLiteral("selectManualPassForm"), pictureAndCancel(d, QStringLiteral("08-manual-passing")));
  d.trigger(QStringLiteral("actionF10"));
  d.expectNoPendingDialogs(QStringLiteral("manual passing"));
}

void stepPenalty(TDriver& d) {
  d.selectRow(runResults(d), 2, 1);
  d.onDialog(QStringLiteral("competitorPenalizationForm"), pictureAndCancel(d, QStringLiteral("09-penalty")));
  d.trigger(QStringLiteral("mCompetiorPenalization"));
  d.expectNoPendingDialogs(QStringLiteral("penalty"));
}

void stepPrintPreview(TDriver& d) {
  d.onDialog(QStringLiteral("printPreview"), pictureAndCancel(d, QStringLiteral("10-print-preview"), [&d](QWidget* preview) {
                TDriver::choose(TDriver::childOf(preview, QStringLiteral("cbPrintersList")), QStringLiteral("PDF"));
                // The pages are laid out in the background: the picture shows them.
                QWidget* nextPage = TDriver::childOf(preview, QStringLiteral("SpeedButton2"));
                d.waitUntil([nextPage] { return nextPage->isEnabled(); }, QStringLiteral("the preview's pages"));
              }));
  d.click(QStringLiteral("bPrintRunResults"));
  d.expectNoPendingDialogs(QStringLiteral("print preview"));
}

// The protocols page: a protocol of the race made from the shipped template.
void stepProtocols(TDriver& d) {
  showPage(d, QStringLiteral("tsReports"));
  QWidget* form = d.widget(QStringLiteral("protocolsForm"));
  auto* protocols = qobject_cast<QAbstractItemView*>(TDriver::childOf(form, QStringLiteral("lvProtocols")));
  TDriver::actionIn(form, QStringLiteral("N6"))->trigger();
  QLineEdit* editor = d.openLineEditor(protocols);
  const QString name = QStringLiteral("Итоги гонки");
  editor->setText(name);
  d.key(editor, Qt::Key_Return);
  d.waitUntil([&] { return TDriver::cellText(protocols, TDriver::rowCount(protocols) - 1, 0) == name; },
              QStringLiteral("the protocol named"));
  d.selectRow(protocols, TDriver::rowCount(protocols) - 1);
  auto* runs = qobject_cast<QListWidget*>(TDriver::childOf(form, QStringLiteral("cbDataForuse")));
  bool found = false;
  for (int i = 0; i < runs->count(); ++i) {
    if (runs->item(i)->text().startsWith(kRace + QLatin1Char(' '))) {
      runs->item(i)->setCheckState(Qt::Checked);
      found = true;
    }
  }
  if (!found) throw TDriverFailure(QStringLiteral("the protocol's run list has no race"));
  TDriver::choose(TDriver::childOf(form, QStringLiteral("cbReportTemplate")), QStringLiteral("protocol.xml"));
  d.click(TDriver::childOf(form, QStringLiteral("bMakeReport")));
  TDriver::choose(TDriver::childOf(form, QStringLiteral("cbPrintersList")), QStringLiteral("PDF"));
  // The pages are laid out in the background: the picture shows them.
  QWidget* nextPage = TDriver::childOf(form, QStringLiteral("SpeedButton2"));
  d.waitUntil([nextPage] { return nextPage->isEnabled(); }, QStringLiteral("the protocol's pages"));
  picture(d, QStringLiteral("11-protocols"));
}

void stepRaceList(TDriver& d) {
  d.onDialog(QStringLiteral("selectRaceForm"), pictureAndCancel(d, QStringLiteral("12-race-list")));
  d.trigger(QStringLiteral("mLoadEvent"));
  d.expectNoPendingDialogs(QStringLiteral("race list"));
}

}  // namespace

// The race's first passings, then the steps that need no passings while its first laps
// run, then the race and what is done with its results.
void screenshotsScenario(TDriver& d) {
  QWidget* main = mainWindow(d);
  d.waitUntil([main] { return main->isVisible(); }, QStringLiteral("the main window"));
  stepSchedule(d);
  stepEventHeader(d);
  stepRegistration(d);
  stepEventEditor(d);
  stepRunDialog(d);
  stepSeating(d);
  stepStartingGrid(d);
  stepRaceList(d);
  stepRace(d);
  stepManualPassing(d);
  stepPenalty(d);
  stepPrintPreview(d);
  stepProtocols(d);
}
