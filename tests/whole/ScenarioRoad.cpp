// The operator's road through the real program, on the real clock: an event made from
// nothing, its registrations and runs, a qualification and a race timed from the simulator,
// the results printed, exported and archived; then the same event reopened and imported.
// Every step keeps a picture and reports what the program showed, for the runner to compare
// with what the independent readers got.

#include <QAbstractItemView>
#include <QAbstractButton>
#include <QApplication>
#include <QByteArray>
#include <QDataStream>
#include <QDate>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QTabWidget>
#include <QTest>
#include <QTime>
#include <QTimeEdit>
#include <QTreeWidget>
#include <algorithm>
#include <memory>
#include <vector>

#include "Driver.h"
#include "RacePlan.h"
#include "Scenarios.h"
#include "SimLink.h"

namespace {

struct TClassPlan {
  const char16_t* name;
  const char16_t* shortName;
};
constexpr TClassPlan kClasses[] = {{u"Туринг", u"ТУР"}, {u"Спорт-1600", u"С16"}, {u"Открытый", u"ОТК"}};

struct TCompetitorPlan {
  int number;
  const char16_t* name;
  const char16_t* classShortName;
  int transponder;
};
constexpr TCompetitorPlan kCompetitors[] = {
    {7, u"Иванов Пётр", u"ТУР", 101},      {12, u"Смирнова Анна", u"ТУР", 102}, {23, u"Кузнецов Илья", u"С16", 103},
    {31, u"Попова Мария", u"С16", 104},    {44, u"Соколов Дмитрий", u"ОТК", 105}, {58, u"Лебедев Фёдор", u"ОТК", 106},
};
constexpr int kCompetitorCount = 6;
// Passes in the qualification without a registration.
constexpr int kUnregisteredTransponder = 199;

const QString kEventName = QStringLiteral("Кубок Заречья");
const QString kGroupName = QStringLiteral("Кубок города");
const QString kPractice = QStringLiteral("Тренировка");
const QString kQualification = QStringLiteral("Квалификация");
const QString kRace = QStringLiteral("Гонка");
const QString kSchema = QStringLiteral("Кубок");
constexpr int kSchemaPoints[] = {25, 18, 15, 12, 10, 8};
constexpr int kRaceLaps = 5;

QString text(const char16_t* utf16) { return QString::fromUtf16(utf16); }

QJsonObject step(const QString& name) { return QJsonObject{{QStringLiteral("step"), name}}; }

// An item of the main window's "Файл" menu (other forms reuse its objectNames).
void fileMenu(TDriver& d, const QString& name) {
  auto* menu = qobject_cast<QMenu*>(d.widget(QStringLiteral("menuFile")));
  for (QAction* a : menu->actions()) {
    if (a->objectName() == name) {
      a->trigger();
      return;
    }
  }
  throw TDriverFailure(QStringLiteral("the file menu has no %1").arg(name));
}

// ---- The event editor's tree ----------------------------------------------------------------

QTreeWidget* eventTree(TDriver& d) { return d.find<QTreeWidget>(QStringLiteral("tvEvent")); }

QTreeWidgetItem* runNode(TDriver& d, const QString& runName) {
  QTreeWidget* tree = eventTree(d);
  for (int g = 0; g < tree->topLevelItemCount(); ++g) {
    QTreeWidgetItem* group = tree->topLevelItem(g);
    for (int r = 0; r < group->childCount(); ++r) {
      if (group->child(r)->text(0).endsWith(QStringLiteral(" - ") + runName)) return group->child(r);
    }
  }
  throw TDriverFailure(QStringLiteral("the event tree has no run %1").arg(runName));
}

void clickNode(TDriver& d, QTreeWidgetItem* node) {
  QTreeWidget* tree = eventTree(d);
  tree->scrollToItem(node);
  const QRect rect = tree->visualItemRect(node);
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
}

// ---- Step 1: the event, its classes and competitors --------------------------------------

QDate eventStart() { return QDate::currentDate().addDays(-2); }

void newEvent(TDriver& d) {
  QWidget* main = d.widget(QStringLiteral("mainForm"));
  d.waitUntil([main] { return main->isVisible(); }, QStringLiteral("the main window"));
  d.onMessageBox(QStringLiteral("Использовать данные предыдущих гонок?"), QStringLiteral("Нет"));
  d.onDialog(QStringLiteral("newEventForm"), [&d](QWidget* form) {
    d.setText(TDriver::childOf(form, QStringLiteral("eEventName")), kEventName);
    d.setText(TDriver::childOf(form, QStringLiteral("eEventPlace")), QStringLiteral("Заречье, автодром"));
    // An event of several days, begun before today: printed results carry the run's own date.
    static_cast<QDateEdit*>(TDriver::childOf(form, QStringLiteral("dtStartDate")))->setDate(eventStart());
    static_cast<QDateEdit*>(TDriver::childOf(form, QStringLiteral("dtEndDate")))->setDate(QDate::currentDate().addDays(1));
    d.grab(QStringLiteral("01-new-event"), form);
    d.click(TDriver::childOf(form, QStringLiteral("Button1")));
  });
  fileMenu(d, QStringLiteral("mNewEvent"));
  d.expectNoPendingDialogs(QStringLiteral("new event"));
  d.waitUntil([main] { return main->windowTitle().contains(kEventName); }, QStringLiteral("the new event's caption"));
}

void addClasses(TDriver& d) {
  auto* classes = d.find<QAbstractItemView>(QStringLiteral("lvClasses"));
  for (const TClassPlan& plan : kClasses) {
    const int row = TDriver::rowCount(classes);
    d.click(QStringLiteral("bAddClass"));
    d.waitUntil([&] { return TDriver::rowCount(classes) == row + 1; }, QStringLiteral("a new class row"));
    QLineEdit* editor = d.openLineEditor(classes);
    editor->setText(text(plan.name));
    d.key(editor, Qt::Key_Return);
  }
  // The rows are sorted by name; the short names go to the rows that show each name.
  for (const TClassPlan& plan : kClasses) {
    for (int row = 0; row < TDriver::rowCount(classes); ++row) {
      if (TDriver::cellText(classes, row, 1) == text(plan.name)) d.editCell(classes, row, 2, text(plan.shortName));
    }
  }
}

void addCompetitors(TDriver& d) {
  auto* list = d.find<QAbstractItemView>(QStringLiteral("lvCompetitors"));
  for (const TCompetitorPlan& plan : kCompetitors) {
    const int row = TDriver::rowCount(list);
    d.click(QStringLiteral("bAddCompetitor"));
    d.waitUntil([&] { return TDriver::rowCount(list) == row + 1; }, QStringLiteral("a new competitor row"));
    QLineEdit* editor = d.openLineEditor(list);
    editor->setText(QString::number(plan.number));
    d.key(editor, Qt::Key_Return);
    d.editCell(list, row, 2, text(plan.name));
    d.editCell(list, row, 4, text(plan.classShortName));
    d.editCell(list, row, 5, QString::number(plan.transponder));
  }
}

// The points schema of the race, made on the registration page: the schemas window, a new
// schema of six places, their points, its name.
void addPointsSchema(TDriver& d) {
  d.onDialog(QStringLiteral("assignPointsForm"), [&d](QWidget* form) {
    d.onDialog(QStringLiteral("newSchemaDialog"), [&d](QWidget* dialog) {
      d.onInput(QStringLiteral("Значение"), QString::number(std::size(kSchemaPoints)));
      d.click(TDriver::childOf(dialog, QStringLiteral("Button3")));
      auto* places = static_cast<QAbstractItemView*>(TDriver::childOf(dialog, QStringLiteral("lvSchema")));
      d.waitUntil([&] { return TDriver::rowCount(places) == static_cast<int>(std::size(kSchemaPoints)); },
                  QStringLiteral("the schema's places"));
      for (int i = 0; i < static_cast<int>(std::size(kSchemaPoints)); ++i) {
        d.editCell(places, i, 1, QString::number(kSchemaPoints[i]));
      }
      d.setText(TDriver::childOf(dialog, QStringLiteral("eName")), kSchema);
      d.grab(QStringLiteral("02-points-schema"), dialog);
      d.click(TDriver::childOf(dialog, QStringLiteral("Button1")));
    });
    d.click(TDriver::childOf(form, QStringLiteral("bNewSchema")));
    d.click(TDriver::childOf(form, QStringLiteral("Button1")));
  });
  d.click(QStringLiteral("bPointsSchemas"));
  d.expectNoPendingDialogs(QStringLiteral("points schema"));
}

void stepEvent(TDriver& d) {
  newEvent(d);
  addClasses(d);
  addCompetitors(d);
  addPointsSchema(d);
  QJsonObject line = step(QStringLiteral("event"));
  line.insert(QStringLiteral("classes"), TDriver::listRows(d.find<QAbstractItemView>(QStringLiteral("lvClasses"))));
  line.insert(QStringLiteral("competitors"), TDriver::listRows(d.find<QAbstractItemView>(QStringLiteral("lvCompetitors"))));
  d.grab(QStringLiteral("01-event"));
  d.report(line);
}

// ---- Step 2: the group, its runs and their competitors ----------------------------------

struct TRunPlan {
  QString name;
  QString mode;        // "Тренировка", "Квалификация", "Гонка"
  QString finishMode;  // "По флагу", "Кол-во кругов", "Время заезда"
  int totalLaps = 0;
  QString schema;
};

void addRun(TDriver& d, const TRunPlan& plan) {
  d.onDialog(QStringLiteral("runSettingsForm"), [&d, plan](QWidget* form) {
    d.setText(TDriver::childOf(form, QStringLiteral("eRunName")), plan.name);
    TDriver::choose(TDriver::childOf(form, QStringLiteral("cbRunMode")), plan.mode);
    // Laps of a few seconds: the shortest lap taken is 2 s (minutes and seconds shown).
    static_cast<QTimeEdit*>(TDriver::childOf(form, QStringLiteral("dtMinLapTime")))->setTime(QTime(0, 2));
    TDriver::choose(TDriver::childOf(form, QStringLiteral("cbFinishMode")), plan.finishMode);
    if (plan.totalLaps > 0) d.setText(TDriver::childOf(form, QStringLiteral("eRunTotalLaps")), QString::number(plan.totalLaps));
    if (!plan.schema.isEmpty()) TDriver::choose(TDriver::childOf(form, QStringLiteral("cbPointsSchemas")), plan.schema);
    d.grab(QStringLiteral("02-run-") + plan.name, form);
    d.click(TDriver::childOf(form, QStringLiteral("Button1")));
  });
  clickNode(d, eventTree(d)->topLevelItem(0));
  d.click(QStringLiteral("bAddRun"));
  d.expectNoPendingDialogs(QStringLiteral("run ") + plan.name);
  runNode(d, plan.name);
}

void dropCompetitors(TDriver& d, const QString& runName, const std::vector<int>& order) {
  std::vector<int> ids;
  QStringList names;
  for (int i : order) {
    ids.push_back(i);  // registration ids follow the order of registration, from 0
    names << text(kCompetitors[i].name);
  }
  QTreeWidget* tree = eventTree(d);
  QTreeWidgetItem* node = runNode(d, runName);
  tree->scrollToItem(node);
  if (!d.drop(tree->viewport(), tree->visualItemRect(node).center(), TDriver::competitorDrop(QStringLiteral("TCompetitorDragObject"), ids, names))) {
    throw TDriverFailure(QStringLiteral("the run %1 refused the drop").arg(runName));
  }
}

void stepRuns(TDriver& d) {
  d.click(QStringLiteral("bAddGroup"));
  QLineEdit* editor = d.openLineEditor(eventTree(d));
  editor->setText(kGroupName);
  d.key(editor, Qt::Key_Return);
  d.waitUntil([&] { return eventTree(d)->topLevelItemCount() == 1 && eventTree(d)->topLevelItem(0)->text(0) == kGroupName; },
              QStringLiteral("the group named"));
  addRun(d, {kPractice, QStringLiteral("Тренировка"), QStringLiteral("По флагу"), 0, QString()});
  addRun(d, {kQualification, QStringLiteral("Квалификация"), QStringLiteral("По флагу"), 0, QString()});
  addRun(d, {kRace, QStringLiteral("Гонка"), QStringLiteral("Кол-во кругов"), kRaceLaps, kSchema});
  const std::vector<int> all{0, 1, 2, 3, 4, 5};
  dropCompetitors(d, kPractice, all);
  dropCompetitors(d, kQualification, all);
  clickNode(d, runNode(d, kQualification));
  auto* runList = d.find<QAbstractItemView>(QStringLiteral("lvRunCompetitorsList"));
  d.waitUntil([&] { return TDriver::rowCount(runList) == kCompetitorCount; }, QStringLiteral("the qualification's competitors"));
  QJsonObject line = step(QStringLiteral("runs"));
  line.insert(QStringLiteral("qualification_competitors"), TDriver::listRows(runList));
  line.insert(QStringLiteral("schedule"), TDriver::listRows(d.find<QAbstractItemView>(QStringLiteral("lvSchedule"))));
  d.grab(QStringLiteral("02-runs"));
  d.report(line);
}

// ---- Timing -------------------------------------------------------------------------------

QAbstractItemView* mainSchedule(TDriver& d) {
  auto* view = qobject_cast<QAbstractItemView*>(TDriver::childOf(d.widget(QStringLiteral("tsTimingPage")), QStringLiteral("lvSchedule")));
  if (view == nullptr) throw TDriverFailure(QStringLiteral("the timing page has no schedule"));
  return view;
}

QAbstractItemView* runResults(TDriver& d) { return d.find<QAbstractItemView>(QStringLiteral("lvResults")); }
QAbstractItemView* runLog(TDriver& d) { return d.find<QAbstractItemView>(QStringLiteral("lvRun")); }

// Double-click on the run's schedule row: the run window shows it.
void showFromSchedule(TDriver& d, const QString& runName) {
  d.find<QTabWidget>(QStringLiteral("mainPageControl"))->setCurrentWidget(d.widget(QStringLiteral("tsTimingPage")));
  QAbstractItemView* schedule = mainSchedule(d);
  for (int row = 0; row < TDriver::rowCount(schedule); ++row) {
    if (TDriver::cellText(schedule, row, 1) != runName) continue;
    d.doubleClickRow(schedule, row, 1);
    // The run window's caption: "Хронометраж - <run> (<group>)".
    auto* box = d.widget(QStringLiteral("gbTiming"));
    d.waitUntil([&] { return box->property("title").toString().contains(QStringLiteral(" - ") + runName + QStringLiteral(" (")); },
                QStringLiteral("the run window showing %1").arg(runName));
    return;
  }
  throw TDriverFailure(QStringLiteral("the schedule has no run %1").arg(runName));
}

// A column of a view by its caption.
int column(QAbstractItemView* view, const QString& caption) {
  for (int c = 0; c < view->model()->columnCount(); ++c) {
    if (view->model()->headerData(c, Qt::Horizontal).toString() == caption) return c;
  }
  throw TDriverFailure(QStringLiteral("%1 has no column %2").arg(view->objectName(), caption));
}

QJsonObject runState(TDriver& d) {
  QJsonObject state;
  state.insert(QStringLiteral("results"), TDriver::listRows(runResults(d)));
  state.insert(QStringLiteral("log"), TDriver::listRows(runLog(d)));
  return state;
}

QString controllerDir() { return qEnvironmentVariable("KESTROVA_CONTROLLER_DIR"); }

// ---- Step 3: the qualification, then the race's grid ----------------------------------

// Best laps of the qualification, fastest first by rank: 103, 105, 101, 106, 102, 104.
constexpr int kQualificationRank[kCompetitorCount] = {2, 4, 0, 5, 1, 3};

TSessionPlan qualificationPlan() {
  TSessionPlan plan;
  plan.sectors = false;
  for (int i = 0; i < kCompetitorCount; ++i) {
    TCarPlan car;
    car.transponder = kCompetitors[i].transponder;
    car.firstCrossing = 1500 + 300 * i;
    const std::int64_t best = 3600 + 150 * kQualificationRank[i];
    car.lapTimes = {best + 400, best, best + 250};
    plan.cars.push_back(car);
  }
  TCarPlan stranger;
  stranger.transponder = kUnregisteredTransponder;
  stranger.firstCrossing = 3500;
  stranger.lapTimes = {5200, 5100};
  plan.cars.push_back(stranger);
  return plan;
}

// The start-numbers column of the results, top to bottom.
QStringList resultNumbers(TDriver& d) {
  QAbstractItemView* results = runResults(d);
  const int numbers = column(results, QStringLiteral("№"));
  QStringList out;
  for (int row = 0; row < TDriver::rowCount(results); ++row) out << TDriver::cellText(results, row, numbers);
  return out;
}

QStringList stepQualification(TDriver& d, TSimLink& sim) {
  showFromSchedule(d, kQualification);
  const TSessionPlan plan = qualificationPlan();
  TSessionPlayer player(d, sim, plan);
  player.start();
  d.trigger(QStringLiteral("actionF4"));
  d.trigger(QStringLiteral("actionF5"));
  player.playUntil(plan.lastCrossing() / 2);
  d.grab(QStringLiteral("03-qualification-running"));
  player.playUntil(plan.lastCrossing() + 300);
  d.trigger(QStringLiteral("actionF8"));
  d.trigger(QStringLiteral("actionF9"));
  d.pause(300);
  QJsonObject line = step(QStringLiteral("qualification"));
  line.insert(QStringLiteral("run"), runState(d));
  line.insert(QStringLiteral("script"), QString::fromUtf8(plan.script()));
  line.insert(QStringLiteral("base_time"), static_cast<double>(player.baseTime()));
  d.grab(QStringLiteral("03-qualification"));
  d.report(line);
  return resultNumbers(d);
}

// The race's grid from the qualification's results, in the run window's grid editor: the
// qualification chosen as source (a double click, the first place to take asked), then the
// grid reversed. Closing the editor stores the grid, and the race gets its competitors in
// that order. Returns the competitors by their place on the grid.
std::vector<int> stepGrid(TDriver& d, const QStringList& qualificationOrder) {
  showFromSchedule(d, kRace);
  QJsonObject line = step(QStringLiteral("grid"));
  d.onDialog(QStringLiteral("startingGridForm"), [&d, &line](QWidget* form) {
    auto* sources = qobject_cast<QAbstractItemView*>(TDriver::childOf(form, QStringLiteral("lvSourceList")));
    auto* grid = qobject_cast<QAbstractItemView*>(TDriver::childOf(form, QStringLiteral("lvStartingGrid")));
    int source = -1;
    for (int row = 0; row < TDriver::rowCount(sources); ++row) {
      if (TDriver::cellText(sources, row, 1) == kQualification) source = row;
    }
    if (source < 0) throw TDriverFailure(QStringLiteral("the grid editor offers no qualification"));
    // Asked only when the source's results do not start at the first place.
    d.onInput(QStringLiteral("Введите начальную позицию"), QStringLiteral("1"), true);
    d.doubleClickRow(sources, source, 1);
    d.waitUntil([&] { return TDriver::rowCount(grid) > 0; }, QStringLiteral("the grid filled"));
    line.insert(QStringLiteral("filled"), TDriver::listRows(grid));
    d.grab(QStringLiteral("03-grid-filled"), form);
    d.click(TDriver::childOf(form, QStringLiteral("rbGridReversed")));
    line.insert(QStringLiteral("reversed"), TDriver::listRows(grid));
    d.grab(QStringLiteral("03-grid-reversed"), form);
    form->close();
  });
  d.click(QStringLiteral("bStartingGrid"));
  d.expectNoPendingDialogs(QStringLiteral("grid"));
  // The race's places, top to bottom, as the editor left them.
  std::vector<int> grid;
  const QJsonArray reversed = line.value(QStringLiteral("reversed")).toObject().value(QStringLiteral("rows")).toArray();
  for (const QJsonValue& row : reversed) {
    const QString number = row.toArray().at(1).toString();
    for (int i = 0; i < kCompetitorCount; ++i) {
      if (QString::number(kCompetitors[i].number) == number) grid.push_back(i);
    }
  }
  line.insert(QStringLiteral("qualification_order"), QJsonArray::fromStringList(qualificationOrder));
  line.insert(QStringLiteral("race_results"), TDriver::listRows(runResults(d)));
  d.grab(QStringLiteral("03-grid"));
  d.report(line);
  if (grid.size() != kCompetitorCount) {
    throw TDriverFailure(QStringLiteral("the grid holds %1 of the %2 competitors").arg(grid.size()).arg(kCompetitorCount));
  }
  return grid;
}

// ---- Step 4: the race -------------------------------------------------------------------

constexpr std::int64_t kRacePace[kCompetitorCount] = {4300, 4550, 4200, 4700, 4400, 4650};
constexpr int kPitCar = 0;     // 101 stops in lap 3
constexpr int kLateCar = 4;    // 105's crossing of lap 2 comes 1.5 s late
constexpr int kMissedCar = 3;  // the loop misses 104 in lap 2: the operator adds it (F10)
constexpr int kMissedLap = 2;

TSessionPlan racePlan(const std::vector<int>& grid) {
  TSessionPlan plan;
  plan.repeater = true;
  for (std::size_t place = 0; place < grid.size(); ++place) {
    const int i = grid[place];
    TCarPlan car;
    car.transponder = kCompetitors[i].transponder;
    car.firstCrossing = 2000 + 250 * static_cast<std::int64_t>(place);
    for (int lap = 1; lap <= kRaceLaps + 1; ++lap) car.lapTimes.push_back(kRacePace[i] + (lap * 37 + i * 53) % 120);
    if (i == kPitCar) {
      car.pitLap = 3;
      car.lapTimes[2] += 1500;
    }
    if (i == kLateCar) car.lateLap = 2;
    if (i == kMissedCar) car.missedLap = kMissedLap;
    plan.cars.push_back(car);
  }
  return plan;
}

// When to press F10 for the missed crossing, ms after the script's start. A manual passing
// is stamped with the current whole second: the press falls just after the whole second
// nearest the missed crossing that lies after the car's sector loop of that lap (so more
// than the shortest lap after its last crossing) and before its next loop.
std::int64_t manualPassingMoment(const TSessionPlan& plan, std::int64_t baseTime) {
  for (const TCarPlan& car : plan.cars) {
    if (car.missedLap == 0) continue;
    const std::int64_t lap = car.lapTimes[static_cast<std::size_t>(car.missedLap - 1)];
    std::int64_t missed = car.firstCrossing;
    for (int i = 0; i < car.missedLap; ++i) missed += car.lapTimes[static_cast<std::size_t>(i)];
    const std::int64_t earliest = baseTime + missed - lap / 2 + 300;
    const std::int64_t latest = baseTime + missed + lap / 2 - 300;
    std::int64_t wholeSecond = (baseTime + missed + 500) / 1000 * 1000;
    if (wholeSecond < earliest) wholeSecond += 1000;
    if (wholeSecond > latest) wholeSecond -= 1000;
    return wholeSecond + 150 - baseTime;
  }
  return 0;
}

void manualPassing(TDriver& d) {
  const QString name = text(kCompetitors[kMissedCar].name);
  d.onDialog(QStringLiteral("selectManualPassForm"), [&d, name](QWidget* form) {
    auto* all = qobject_cast<QListWidget*>(TDriver::childOf(form, QStringLiteral("lbAllRunCompetitors")));
    if (all == nullptr) throw TDriverFailure(QStringLiteral("the manual passing has no competitor list"));
    for (int row = 0; row < all->count(); ++row) {
      if (all->item(row)->text().contains(name)) {
        d.selectRow(all, row);
        d.grab(QStringLiteral("04-manual-passing"), form);
        d.click(TDriver::childOf(form, QStringLiteral("Button1")));
        return;
      }
    }
    throw TDriverFailure(QStringLiteral("the manual passing does not offer %1").arg(name));
  });
  d.trigger(QStringLiteral("actionF10"));
  d.expectNoPendingDialogs(QStringLiteral("manual passing"));
}

const QString kPenaltyComment = QStringLiteral("Штраф +1 место: столкновение в повороте 3");

// A place down for the competitor on row, with the comment.
QString penalize(TDriver& d, int row) {
  QAbstractItemView* results = runResults(d);
  const QString number = TDriver::cellText(results, row, column(results, QStringLiteral("№")));
  d.selectRow(results, row, 1);
  d.onDialog(QStringLiteral("competitorPenalizationForm"), [&d](QWidget* form) {
    // Down the list: a place lost.
    d.click(TDriver::childOf(form, QStringLiteral("sbPosPenaltyDown")));
    if (TDriver::childOf(form, QStringLiteral("lPosPenalty"))->property("text").toString().remove(QLatin1Char('+')) != QStringLiteral("1")) {
      throw TDriverFailure(QStringLiteral("the penalty window shows no place lost"));
    }
    d.setText(TDriver::childOf(form, QStringLiteral("mComment")), kPenaltyComment);
    d.grab(QStringLiteral("04-penalty"), form);
    d.click(TDriver::childOf(form, QStringLiteral("Button1")));
  });
  d.trigger(QStringLiteral("mCompetiorPenalization"));
  d.expectNoPendingDialogs(QStringLiteral("penalty"));
  return number;
}

void stepRace(TDriver& d, TSimLink& sim, const std::vector<int>& grid) {
  showFromSchedule(d, kRace);
  TDriver::setChecked(d.widget(QStringLiteral("checkboxShowSectors")), true);
  const TSessionPlan plan = racePlan(grid);
  TSessionPlayer player(d, sim, plan);
  player.start();
  d.trigger(QStringLiteral("actionF4"));
  d.trigger(QStringLiteral("actionF5"));
  const std::int64_t manualAt = manualPassingMoment(plan, player.baseTime());
  player.playUntil(manualAt);
  manualPassing(d);
  player.playUntil(manualAt + 3000);
  d.grab(QStringLiteral("04-race-running"));
  const QString penalized = penalize(d, 0);
  // The automatic finish comes at the leader's last lap; the others finish as they cross.
  // "Сразу закрыть заезд" acts on a finish by time only, so the operator closes the run
  // (F9), which awards the schema's points.
  player.playUntil(plan.lastCrossing() + 500);
  d.grab(QStringLiteral("04-race-finished"));
  auto* active = d.widget(QStringLiteral("sbShowActive"));
  d.trigger(QStringLiteral("actionF9"));
  d.waitUntil([&] { return !active->isEnabled(); }, QStringLiteral("the race closed"));
  d.pause(300);
  QJsonObject line = step(QStringLiteral("race"));
  line.insert(QStringLiteral("run"), runState(d));
  line.insert(QStringLiteral("script"), QString::fromUtf8(plan.script()));
  line.insert(QStringLiteral("base_time"), static_cast<double>(player.baseTime()));
  line.insert(QStringLiteral("penalized"), penalized);
  line.insert(QStringLiteral("comment"), kPenaltyComment);
  line.insert(QStringLiteral("missed_transponder"), kCompetitors[kMissedCar].transponder);
  QJsonArray late;
  for (const TLatePassing& p : plan.latePassings()) {
    late.append(QJsonObject{{QStringLiteral("transponder"), p.transponder},
                            {QStringLiteral("at"), static_cast<double>(p.at)},
                            {QStringLiteral("deliver_at"), static_cast<double>(p.deliverAt)}});
  }
  line.insert(QStringLiteral("late"), late);
  d.grab(QStringLiteral("04-race"));
  d.report(line);
}

// ---- Step 5: printed, exported, archived --------------------------------------------------

QString outFile(TDriver& d, const QString& name) { return QDir(d.outDir()).absoluteFilePath(name); }

// Printouts are written in the background, each with its progress window until it ends: a
// file is whole once no print is left.
void waitForPrints(TDriver& d) {
  d.waitUntil(
      [] {
        const QWidgetList widgets = QApplication::allWidgets();
        return std::none_of(widgets.begin(), widgets.end(),
                            [](const QWidget* w) { return w->objectName() == QStringLiteral("printProgress"); });
      },
      QStringLiteral("the background prints to end"), 120000);
}

// The race's results: the preview from the run window, its spreadsheet export, then printed
// on the printer list's "PDF" entry, which asks where to write.
void printRaceResults(TDriver& d) {
  const QString xlsx = outFile(d, QStringLiteral("race.xlsx"));
  const QString pdf = outFile(d, QStringLiteral("race.pdf"));
  d.onDialog(QStringLiteral("printPreview"), [&d, xlsx, pdf](QWidget* preview) {
    // The pages are laid out in the background: the page buttons wait for them.
    QWidget* nextPage = TDriver::childOf(preview, QStringLiteral("SpeedButton2"));
    const auto pagesReady = [&d, nextPage] {
      d.waitUntil([nextPage] { return nextPage->isEnabled(); }, QStringLiteral("the preview's pages"));
    };
    pagesReady();
    d.grab(QStringLiteral("05-results-preview"), preview);
    d.onFileDialog(xlsx);
    d.click(TDriver::childOf(preview, QStringLiteral("Button2")));
    TDriver::choose(TDriver::childOf(preview, QStringLiteral("cbPrintersList")), QStringLiteral("PDF"));
    pagesReady();
    d.onFileDialog(pdf);
    d.click(TDriver::childOf(preview, QStringLiteral("Button1")));
  });
  d.click(QStringLiteral("bPrintRunResults"));
  d.expectNoPendingDialogs(QStringLiteral("results print"));
  waitForPrints(d);
  for (const QString& file : {xlsx, pdf}) {
    if (!QFileInfo(file).isFile()) throw TDriverFailure(QStringLiteral("%1 was not written").arg(file));
  }
}

const QString kProtocolName = QStringLiteral("Итоги: квалификация и гонка");

// The protocols page: a new protocol of the qualification and the race, made and printed on
// the "PDF" entry of its own printer list.
QJsonObject printCombinedProtocol(TDriver& d) {
  QWidget* page = d.widget(QStringLiteral("tsReports"));
  d.find<QTabWidget>(QStringLiteral("mainPageControl"))->setCurrentWidget(page);
  QWidget* form = d.widget(QStringLiteral("protocolsForm"));
  auto* protocols = qobject_cast<QAbstractItemView*>(TDriver::childOf(form, QStringLiteral("lvProtocols")));
  TDriver::actionIn(form, QStringLiteral("N6"))->trigger();
  QLineEdit* editor = d.openLineEditor(protocols);
  editor->setText(kProtocolName);
  d.key(editor, Qt::Key_Return);
  d.waitUntil([&] { return TDriver::cellText(protocols, TDriver::rowCount(protocols) - 1, 0) == kProtocolName; },
              QStringLiteral("the protocol named"));
  d.selectRow(protocols, TDriver::rowCount(protocols) - 1);
  auto* runs = qobject_cast<QListWidget*>(TDriver::childOf(form, QStringLiteral("cbDataForuse")));
  QStringList used;
  for (int i = 0; i < runs->count(); ++i) {
    const QString item = runs->item(i)->text();
    if (item.startsWith(kQualification + QLatin1Char(' ')) || item.startsWith(kRace + QLatin1Char(' '))) {
      runs->item(i)->setCheckState(Qt::Checked);
      used << item;
    }
  }
  if (used.size() != 2) throw TDriverFailure(QStringLiteral("the protocol's run list offers %1").arg(used.join(QStringLiteral(", "))));
  // A new protocol has no template yet: the shipped protocol one.
  TDriver::choose(TDriver::childOf(form, QStringLiteral("cbReportTemplate")), QStringLiteral("protocol.xml"));
  auto* sort = TDriver::childOf(form, QStringLiteral("cbSortCriteria"));
  const QString sortText = sort->property("currentText").toString();
  // The pages are laid out in the background: the page buttons wait for them.
  QWidget* nextPage = TDriver::childOf(form, QStringLiteral("SpeedButton2"));
  const auto pagesReady = [&d, nextPage] {
    d.waitUntil([nextPage] { return nextPage->isEnabled(); }, QStringLiteral("the protocol's pages"));
  };
  d.click(TDriver::childOf(form, QStringLiteral("bMakeReport")));
  pagesReady();
  d.grab(QStringLiteral("05-protocol"));
  TDriver::choose(TDriver::childOf(form, QStringLiteral("cbPrintersList")), QStringLiteral("PDF"));
  pagesReady();
  const QString pdf = outFile(d, QStringLiteral("protocol.pdf"));
  d.onFileDialog(pdf);
  d.click(TDriver::childOf(form, QStringLiteral("Button1")));
  d.expectNoPendingDialogs(QStringLiteral("protocol print"));
  waitForPrints(d);
  if (!QFileInfo(pdf).isFile()) throw TDriverFailure(QStringLiteral("%1 was not written").arg(pdf));
  QJsonObject protocol{{QStringLiteral("name"), kProtocolName}, {QStringLiteral("sort"), sortText}};
  protocol.insert(QStringLiteral("runs"), QJsonArray::fromStringList(used));
  return protocol;
}

void exportEvent(TDriver& d, const QString& archive) {
  d.onFileDialog(archive);
  fileMenu(d, QStringLiteral("N2"));
  d.expectNoPendingDialogs(QStringLiteral("export"));
  if (!QFileInfo(archive).isFile()) throw TDriverFailure(QStringLiteral("%1 was not written").arg(archive));
}

// The standings and logs of the qualification and the race as the run window shows them.
QJsonObject shownRuns(TDriver& d) {
  QJsonObject runs;
  // The sector columns are a setting of the program, not of the event: shown for every reading.
  auto* sectors = qobject_cast<QAbstractButton*>(d.widget(QStringLiteral("checkboxShowSectors")));
  d.find<QTabWidget>(QStringLiteral("mainPageControl"))->setCurrentWidget(d.widget(QStringLiteral("tsTimingPage")));
  if (!sectors->isChecked()) TDriver::setChecked(sectors, true);
  for (const QString& name : {kQualification, kRace}) {
    showFromSchedule(d, name);
    d.pause(100);
    runs.insert(name, runState(d));
  }
  return runs;
}

void stepOutputs(TDriver& d) {
  printRaceResults(d);
  const QJsonObject protocol = printCombinedProtocol(d);
  const QString archive = outFile(d, QStringLiteral("event.sr"));
  exportEvent(d, archive);
  QJsonObject line = step(QStringLiteral("outputs"));
  line.insert(QStringLiteral("race_pdf"), outFile(d, QStringLiteral("race.pdf")));
  line.insert(QStringLiteral("race_xlsx"), outFile(d, QStringLiteral("race.xlsx")));
  line.insert(QStringLiteral("protocol_pdf"), outFile(d, QStringLiteral("protocol.pdf")));
  line.insert(QStringLiteral("protocol"), protocol);
  line.insert(QStringLiteral("archive"), archive);
  line.insert(QStringLiteral("event_name"), kEventName);
  line.insert(QStringLiteral("event_start"), eventStart().toString(QStringLiteral("dd.MM.yyyy")));
  line.insert(QStringLiteral("run_date"), QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
  line.insert(QStringLiteral("runs"), shownRuns(d));
  d.grab(QStringLiteral("05-outputs"));
  d.report(line);
}

}  // namespace

void roadScenario(TDriver& d) {
  stepEvent(d);
  stepRuns(d);
  TSimLink sim(controllerDir());
  const QStringList qualified = stepQualification(d, sim);
  const std::vector<int> grid = stepGrid(d, qualified);
  stepRace(d, sim, grid);
  stepOutputs(d);
}

namespace {

// ---- Step 6: the program again, and the archive imported --------------------------------

// Where the road's start left its archive: its report folder beside this one.
QString roadArchive(TDriver& d) { return QDir(d.outDir()).absoluteFilePath(QStringLiteral("../road/event.sr")); }

void waitForEvent(TDriver& d) {
  QWidget* main = d.widget(QStringLiteral("mainForm"));
  d.waitUntil([main] { return main->isVisible() && main->windowTitle().contains(kEventName); },
              QStringLiteral("the event open"));
}

// The run window after the event it showed was closed: no run of it left on screen.
QJsonObject runWindowState(TDriver& d) {
  QJsonObject state;
  state.insert(QStringLiteral("title"), d.widget(QStringLiteral("gbTiming"))->property("title").toString());
  state.insert(QStringLiteral("results_rows"), TDriver::rowCount(runResults(d)));
  state.insert(QStringLiteral("log_rows"), TDriver::rowCount(runLog(d)));
  state.insert(QStringLiteral("active"), d.widget(QStringLiteral("sbShowActive"))->isEnabled());
  state.insert(QStringLiteral("caption"), d.widget(QStringLiteral("mainForm"))->windowTitle());
  return state;
}

void importArchive(TDriver& d, const QString& archive) {
  d.onFileDialog(archive);
  fileMenu(d, QStringLiteral("N4"));
}

}  // namespace

// The same data root again: the event opens as it was left, standings and logs included.
// Then the archive is imported over it while the practice is timed, and a damaged archive
// is refused; the sanitizers watch both.
void roadReopenScenario(TDriver& d) {
  waitForEvent(d);
  d.grab(QStringLiteral("06-reopened"));
  QJsonObject reopened = step(QStringLiteral("reopened"));
  reopened.insert(QStringLiteral("runs"), shownRuns(d));
  d.report(reopened);

  showFromSchedule(d, kPractice);
  d.trigger(QStringLiteral("actionF4"));
  d.waitUntil([&] { return d.widget(QStringLiteral("sbShowActive"))->isEnabled(); }, QStringLiteral("the practice timed"));
  d.onMessageBox(QStringLiteral("Гонка уже есть, перезаписать?"), QStringLiteral("Да"));
  importArchive(d, roadArchive(d));
  d.expectNoPendingDialogs(QStringLiteral("import while timed"));
  waitForEvent(d);
  d.pause(200);
  QJsonObject timed = step(QStringLiteral("import_while_timed"));
  timed.insert(QStringLiteral("window"), runWindowState(d));
  d.grab(QStringLiteral("06-imported-while-timed"));
  timed.insert(QStringLiteral("runs"), shownRuns(d));
  d.report(timed);

  // The archive cut short: refused, the open event stays.
  QFile whole(roadArchive(d));
  if (!whole.open(QIODevice::ReadOnly)) throw TDriverFailure(QStringLiteral("no archive %1").arg(roadArchive(d)));
  const QByteArray bytes = whole.readAll();
  const QString damaged = QDir(d.outDir()).absoluteFilePath(QStringLiteral("damaged.sr"));
  QFile cut(damaged);
  if (!cut.open(QIODevice::WriteOnly) || cut.write(bytes.left(bytes.size() / 2)) != bytes.size() / 2) {
    throw TDriverFailure(QStringLiteral("cannot write %1").arg(damaged));
  }
  cut.close();
  showFromSchedule(d, kRace);
  d.onModal(QStringLiteral("the damaged archive refused"),
            [](QWidget* w) {
              auto* box = qobject_cast<QMessageBox*>(w);
              return box != nullptr && box->text().startsWith(QStringLiteral("Файл не является архивом гонки"));
            },
            [&d](QWidget* w) {
              d.grab(QStringLiteral("06-damaged-archive"), w);
              TDriver::buttonByText(w, QStringLiteral("OK"))->click();
            });
  importArchive(d, damaged);
  d.expectNoPendingDialogs(QStringLiteral("damaged import"));
  waitForEvent(d);
  QJsonObject refused = step(QStringLiteral("damaged_import"));
  refused.insert(QStringLiteral("window"), runWindowState(d));
  refused.insert(QStringLiteral("runs"), shownRuns(d));
  d.grab(QStringLiteral("06-after-damaged-archive"));
  d.report(refused);
}

// A second, empty data root imports the road's archive.
void roadImportScenario(TDriver& d) {
  QWidget* main = d.widget(QStringLiteral("mainForm"));
  d.waitUntil([main] { return main->isVisible(); }, QStringLiteral("the main window"));
  importArchive(d, roadArchive(d));
  d.expectNoPendingDialogs(QStringLiteral("import"));
  waitForEvent(d);
  QJsonObject imported = step(QStringLiteral("imported"));
  imported.insert(QStringLiteral("runs"), shownRuns(d));
  d.grab(QStringLiteral("06-imported"));
  d.report(imported);
}
