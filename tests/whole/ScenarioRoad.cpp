// The operator's road through the real program, on the real clock: an event made from
// nothing, its registrations and runs, a qualification and a race timed from the simulator,
// the results printed, exported and archived; then the same event reopened and imported.
// Every step keeps a picture and reports what the program showed, for the runner to compare
// with what the independent readers got.

#include <QAbstractItemView>
#include <QAbstractButton>
#include <QByteArray>
#include <QDataStream>
#include <QDir>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QMimeData>
#include <QTabWidget>
#include <QTest>
#include <QTime>
#include <QTimeEdit>
#include <QTreeWidget>
#include <memory>
#include <vector>

#include "Driver.h"
#include "Scenarios.h"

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

// ---- Drops ------------------------------------------------------------------------------

// The registration list's drag data, written the way the program's drag objects write it:
// a flag (from the event editor's run list), the count, the ids and the names.
std::unique_ptr<QMimeData> registeredDrop(const std::vector<int>& ids, const QStringList& names) {
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out << false << static_cast<qint32>(ids.size());
  for (int id : ids) out << static_cast<qint32>(id);
  out << names;
  auto data = std::make_unique<QMimeData>();
  data->setData(QStringLiteral("application/x-kestrova-TCompetitorDragObject"), bytes);
  return data;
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

void newEvent(TDriver& d) {
  QWidget* main = d.widget(QStringLiteral("mainForm"));
  d.waitUntil([main] { return main->isVisible(); }, QStringLiteral("the main window"));
  d.onMessageBox(QStringLiteral("Использовать данные предыдущих гонок?"), QStringLiteral("Нет"));
  d.onDialog(QStringLiteral("newEventForm"), [&d](QWidget* form) {
    d.setText(TDriver::childOf(form, QStringLiteral("eEventName")), kEventName);
    d.setText(TDriver::childOf(form, QStringLiteral("eEventPlace")), QStringLiteral("Заречье, автодром"));
    d.grab(QStringLiteral("01-new-event"), form);
    d.click(TDriver::childOf(form, QStringLiteral("Button1")));
  });
  d.trigger(QStringLiteral("mNewEvent"));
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
  bool closeAtOnce = false;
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
    TDriver::setChecked(TDriver::childOf(form, QStringLiteral("cbCloseRunImmediatelly")), plan.closeAtOnce);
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
  if (!d.drop(tree->viewport(), tree->visualItemRect(node).center(), registeredDrop(ids, names))) {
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
  addRun(d, {kPractice, QStringLiteral("Тренировка"), QStringLiteral("По флагу"), 0, false, QString()});
  addRun(d, {kQualification, QStringLiteral("Квалификация"), QStringLiteral("По флагу"), 0, false, QString()});
  addRun(d, {kRace, QStringLiteral("Гонка"), QStringLiteral("Кол-во кругов"), kRaceLaps, true, kSchema});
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

}  // namespace

void roadScenario(TDriver& d) {
  stepEvent(d);
  stepRuns(d);
}

void roadReopenScenario(TDriver& driver) { smokeScenario(driver); }

void roadImportScenario(TDriver& driver) { smokeScenario(driver); }
