/*
 * Builds the run dialog in code and carries one run's settings both ways: showValues writes a
 * TRunSettingsValues into the controls and shownValues reads the controls back. The template and
 * points-schema lists are filled and selected by calls of their own, a fill before its select. On
 * showing, showEvent leads to FormShow, which fits the dependent fields to the current choices; a
 * user's later pick runs the same handlers. Closing with OK or with "add another" first passes
 * durationReadable, while cancel closes at once. Which field belongs to which choice is decided by
 * the runsettings functions.
 */
#include "app/TrunSettingsForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <cmath>

#include "controls/QtText.h"
#include "event/TPointsSchemas.h"
#include "event/TSportEvent.h"
#include "platform/Clock.h"
#include "platform/Cp1251.h"
#include "platform/Prompts.h"
#include "reports/TemplateFolder.h"

TrunSettingsForm* runSettingsForm = nullptr;

TDurationEdit::TDurationEdit(QWidget* parent) : QLineEdit(parent) {
  // Both digits of the hours and of the minutes are needed: a half-typed "1:5" stays
  // visibly incomplete instead of reading as some other duration.
  setInputMask(QStringLiteral("99:99;_"));
}

// text() leaves out the mask's unfilled places, so an untouched field arrives here as ":" and one
// digit in each half as "1:5". An empty result becomes a message in durationReadable and -1 in
// shownValues.
std::optional<std::int32_t> TDurationEdit::ms() const { return runsettings::parseDuration(kqt::toAnsi(text())); }

void TDurationEdit::setMs(std::int32_t ms) {
  int hours = 0;
  int minutes = 0;
  runsettings::msToHourMin(ms, hours, minutes);
  // A stored duration past 99:59 (or below 0) shows the nearest the field holds; untouched,
  // the run editor stores the stored value back.
  hours = std::clamp(hours, 0, runsettings::kMaxDurationHours);
  minutes = std::clamp(minutes, 0, 59);
  // Padded to two digits because the mask requires both: 9 hours 5 minutes is written as "09:05".
  setText(QStringLiteral("%1:%2").arg(hours, 2, 10, QLatin1Char('0')).arg(minutes, 2, 10, QLatin1Char('0')));
}

namespace {

// The position of an entry is the value that showValues and shownValues exchange, so reordering
// the items would change the meaning of settings already stored. A selected index of -1 leaves
// nothing chosen.
QComboBox* pickList(QWidget* parent, const char* name, std::initializer_list<const char*> items, int selected) {
  auto* box = new QComboBox(parent);
  box->setObjectName(QString::fromLatin1(name));
  for (const char* item : items) box->addItem(QString::fromUtf8(item));
  box->setCurrentIndex(selected);
  return box;
}

// The format leaves two sections, which serve either as hours and minutes of a start time or,
// through showMinSec and minSecShown, as minutes and seconds.
QTimeEdit* timePicker(QWidget* parent, const char* name) {
  auto* picker = new QTimeEdit(parent);
  picker->setObjectName(QString::fromLatin1(name));
  picker->setDisplayFormat(QStringLiteral("HH:mm"));
  return picker;
}

// Hands back the same pointer with its concrete type, so a control can be created, named and
// assigned to its member in one expression.
template <class T>
T* named(T* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

// A "MM:SS" picker's hour field holds the minutes; a value past 23:59 shows as 23:59.
void showMinSec(QTimeEdit* picker, std::int32_t ms) {
  int minutes = 0;
  int seconds = 0;
  runsettings::msToMinSec(ms, minutes, seconds);
  // A negative part would make the QTime invalid, and the picker ignores an invalid time: it would
  // go on showing the previous run's value.
  if (ms < 0) minutes = seconds = 0;
  if (minutes > 23) minutes = 23, seconds = 59;
  // 3 minutes 20 seconds goes in as the clock time 03:20.
  picker->setTime(QTime(minutes, seconds));
}

// The reverse of showMinSec: the hour section counts as minutes and the minute section as seconds,
// so a picker at 00:03 gives 3000 ms.
std::int32_t minSecShown(const QTimeEdit* picker) {
  return runsettings::minSecToMs(picker->time().hour(), picker->time().minute());
}

// A value that cannot be decoded shows as 30 December 1899, day zero of the TDateTime count, which
// agrees with the 0 shownValues returns for a date it cannot encode.
QDate toQDate(platform::TDateTime value) {
  const auto parts = platform::decodeDateTime(value);
  return parts ? QDate(parts->year, parts->month, parts->day) : QDate(1899, 12, 30);
}

// Midnight stands in for a value that cannot be decoded.
QTime toQTime(platform::TDateTime value) {
  const auto parts = platform::decodeDateTime(value);
  return parts ? QTime(parts->hour, parts->minute, parts->second, parts->millisecond) : QTime(0, 0);
}

}  // namespace

TrunSettingsForm::TrunSettingsForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("runSettingsForm"));
  setWindowTitle(QStringLiteral("Настройка заезда"));
  // Must come before FormCreate, which writes the current time into pickers created here; until
  // then the control pointers are uninitialised.
  buildControls();
  FormCreate();
}

// The global is cleared just when it points at this dialog, so destroying another instance leaves
// the program's dialog reachable.
TrunSettingsForm::~TrunSettingsForm() {
  if (runSettingsForm == this) runSettingsForm = nullptr;
}

// Each control is created under its group box or the dialog, and Qt's parent ownership deletes it;
// the members are plain pointers. The values set here are what the dialog shows until showValues
// replaces them.
void TrunSettingsForm::buildControls() {
  GroupBox1 = named(new QGroupBox(QStringLiteral("Общие"), this), "GroupBox1");
  eRunName = named(new QLineEdit(GroupBox1), "eRunName");
  dtStartDate = named(new QDateEdit(GroupBox1), "dtStartDate");
  dtStartDate->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
  dtStartDate->setCalendarPopup(true);
  dtStartTime = timePicker(GroupBox1, "dtStartTime");
  cbRunMode = pickList(GroupBox1, "cbRunMode", {"Тренировка", "Квалификация", "Гонка"}, 0);
  auto* general = new QFormLayout(GroupBox1);
  general->addRow(QStringLiteral("Название"), eRunName);
  general->addRow(QStringLiteral("Дата"), dtStartDate);
  general->addRow(QStringLiteral("Время"), dtStartTime);
  general->addRow(QStringLiteral("Режим"), cbRunMode);

  GroupBox2 = named(new QGroupBox(QStringLiteral("Хронометраж"), this), "GroupBox2");
  cbStartMode = pickList(GroupBox2, "cbStartMode", {"По флагу", "По первому участнику", "По светофору"}, 1);
  cbZeroLap = named(new QCheckBox(QStringLiteral("Первый проход - полный круг  "), GroupBox2), "cbZeroLap");
  // Right-to-left direction places the box after its caption.
  cbZeroLap->setLayoutDirection(Qt::RightToLeft);
  dtMinLapTime = timePicker(GroupBox2, "dtMinLapTime");
  // On this picker hour 0, minute 3 means three seconds.
  dtMinLapTime->setTime(QTime(0, 3));
  cbFinishMode = pickList(GroupBox2, "cbFinishMode", {"По флагу", "Кол-во кругов", "Время заезда"}, 0);
  eRunTotalLaps = named(new QLineEdit(QStringLiteral("1"), GroupBox2), "eRunTotalLaps");
  dtRunDuration = named(new TDurationEdit(GroupBox2), "dtRunDuration");
  // Ten minutes, shown as "00:10". The field needs a readable value from the start because OK
  // checks it even while it is hidden.
  dtRunDuration->setMs(600000);
  lRunDuration = named(new QLabel(QStringLiteral("ЧЧ:ММ"), GroupBox2), "lRunDuration");
  eExtraLaps = named(new QLineEdit(QStringLiteral("0"), GroupBox2), "eExtraLaps");
  eExtraLaps->setToolTip(QStringLiteral("Количество дополнительных полных кругов, после истечения времени заезда"));
  lExtraLaps = named(new QLabel(QStringLiteral("Доп. круги"), GroupBox2), "lExtraLaps");
  cbCloseRunImmediatelly =
      named(new QCheckBox(QStringLiteral("Сразу закрыть заезд"), GroupBox2), "cbCloseRunImmediatelly");
  cbQualLapsMode =
      pickList(GroupBox2, "cbQualLapsMode", {"Все", "Первые N", "Кроме первых N", "Перечисленные, через запятую"}, 0);
  eQualLapsN = named(new QLineEdit(QStringLiteral("3"), GroupBox2), "eQualLapsN");
  cbPointsSchemas = named(new QComboBox(GroupBox2), "cbPointsSchemas");
  // The blank first entry means no points schema; fillSchemas and Button3Click put it back
  // whenever they clear the list.
  cbPointsSchemas->addItem(QString());
  Button3 = named(new QPushButton(QStringLiteral("Настроить"), GroupBox2), "Button3");
  auto* timing = new QFormLayout(GroupBox2);
  timing->addRow(QStringLiteral("Старт"), cbStartMode);
  timing->addRow(cbZeroLap);
  auto* minLap = new QHBoxLayout;
  minLap->addWidget(dtMinLapTime);
  minLap->addWidget(new QLabel(QStringLiteral("ММ:СС"), GroupBox2));
  minLap->addStretch();
  timing->addRow(QStringLiteral("Мин. время круга"), minLap);
  auto* finish = new QHBoxLayout;
  finish->addWidget(cbFinishMode);
  finish->addWidget(eRunTotalLaps);
  finish->addWidget(dtRunDuration);
  finish->addWidget(lRunDuration);
  timing->addRow(QStringLiteral("Финиш"), finish);
  auto* extra = new QHBoxLayout;
  extra->addWidget(lExtraLaps);
  extra->addWidget(eExtraLaps);
  extra->addWidget(cbCloseRunImmediatelly);
  timing->addRow(extra);
  auto* qualLaps = new QHBoxLayout;
  qualLaps->addWidget(cbQualLapsMode);
  qualLaps->addWidget(eQualLapsN);
  timing->addRow(QStringLiteral("Зачетные круги"), qualLaps);
  auto* schemas = new QHBoxLayout;
  schemas->addWidget(cbPointsSchemas, 1);
  schemas->addWidget(Button3);
  timing->addRow(QStringLiteral("Схема начисления очков"), schemas);

  GroupBox3 = named(new QGroupBox(QStringLiteral("Результаты"), this), "GroupBox3");
  cbQualRequirements =
      pickList(GroupBox3, "cbQualRequirements",
               {"Всех стартовавших", "Максимальное количество участников", "Максимальное время круга",
                "Минимальное количество кругов", "% пройденной дистанции", "Всех зарегистрированных в заезде"},
               -1);
  cbQualRequirements->setEnabled(false);
  eQualNumber = named(new QLineEdit(QStringLiteral("20"), GroupBox3), "eQualNumber");
  eQualNumber->installEventFilter(this);
  dtQualTime = timePicker(GroupBox3, "dtQualTime");
  // Read as minutes and seconds: ten minutes, not ten o'clock.
  dtQualTime->setTime(QTime(10, 0));
  lQualTime = named(new QLabel(QStringLiteral("ММ:СС"), GroupBox3), "lQualTime");
  // Until a requirement is chosen neither its number nor its time applies; each choice
  // then shows one of them (a new run has none).
  for (QWidget* field :
       {static_cast<QWidget*>(eQualNumber), static_cast<QWidget*>(dtQualTime), static_cast<QWidget*>(lQualTime)})
    field->hide();
  cbSortType =
      pickList(GroupBox3, "cbSortType", {"По лучшему кругу", "По кругам/общему времени", "По сумме кругов"}, 0);
  ePrintHeader = named(new QPlainTextEdit(GroupBox3), "ePrintHeader");
  ePrintHeader->setLineWrapMode(QPlainTextEdit::NoWrap);
  // Tab goes on to the next field, as in every other field of the dialog; it types nothing.
  ePrintHeader->setTabChangesFocus(true);
  ePrintHeader->setFixedHeight(60);
  cbReportTemplate = named(new QComboBox(GroupBox3), "cbReportTemplate");
  cbSplitClasses = named(new QCheckBox(QStringLiteral("Разбить по классам"), GroupBox3), "cbSplitClasses");
  cbPrintDetailedLaps = named(new QCheckBox(QStringLiteral("Печатать все круги"), GroupBox3), "cbPrintDetailedLaps");
  auto* results = new QFormLayout(GroupBox3);
  auto* qual = new QHBoxLayout;
  qual->addWidget(cbQualRequirements);
  qual->addWidget(eQualNumber);
  qual->addWidget(dtQualTime);
  qual->addWidget(lQualTime);
  results->addRow(QStringLiteral("Квалифицировать"), qual);
  results->addRow(QStringLiteral("Сортировка"), cbSortType);
  results->addRow(QStringLiteral("Заголовок\nпротокола"), ePrintHeader);
  results->addRow(QStringLiteral("Шаблон протокола"), cbReportTemplate);
  results->addRow(cbSplitClasses);
  results->addRow(cbPrintDetailedLaps);

  Button1 = named(new QPushButton(QStringLiteral("OK"), this), "Button1");
  Button2 = named(new QPushButton(QStringLiteral("Отмена"), this), "Button2");
  bAddContinue = named(new QPushButton(QStringLiteral("ОК и добавить новый"), this), "bAddContinue");
  bAddContinue->hide();
  // No default button: Enter in a field must not close the dialog with what it shows.
  for (QPushButton* button : {Button1, Button2, bAddContinue, Button3}) button->setAutoDefault(false);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(bAddContinue);
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);

  auto* columns = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  left->addWidget(GroupBox1);
  left->addWidget(GroupBox2);
  columns->addLayout(left);
  // Aligned to the top so that this group keeps its own height instead of stretching to match the
  // left column.
  columns->addWidget(GroupBox3, 0, Qt::AlignTop);
  auto* all = new QVBoxLayout(this);
  all->addLayout(columns);
  all->addLayout(buttons);
  // The window follows its size hint: it grows and shrinks as the handlers show and hide fields,
  // and the user cannot resize it.
  layout()->setSizeConstraint(QLayout::SetFixedSize);

  // activated fires on a user's choice but not on setCurrentIndex. That lets showValues set the
  // lists without moving the focus and without cbRunModeChange replacing the run's stored sort
  // order.
  connect(cbFinishMode, &QComboBox::activated, this, &TrunSettingsForm::cbFinishModeCloseUp);
  connect(cbQualRequirements, &QComboBox::activated, this, &TrunSettingsForm::cbQualRequirementsCloseUp);
  connect(cbQualLapsMode, &QComboBox::activated, this, &TrunSettingsForm::cbQualLapsModeChange);
  connect(cbRunMode, &QComboBox::activated, this, &TrunSettingsForm::cbRunModeChange);
  connect(Button1, &QPushButton::clicked, this, &TrunSettingsForm::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &TrunSettingsForm::Button2Click);
  connect(Button3, &QPushButton::clicked, this, &TrunSettingsForm::Button3Click);
  connect(bAddContinue, &QPushButton::clicked, this, [this] {
    if (durationReadable()) done(AddContinueResult);
  });
  // selectSchema changes the index without firing this signal, so the flag records just what the
  // user did.
  connect(cbPointsSchemas, &QComboBox::activated, this, [this] { schemaPicked_ = true; });
}

void TrunSettingsForm::FormCreate() { showStart(platform::currentClock().localNow()); }

void TrunSettingsForm::showStart(platform::TDateTime start) { showStart(start, start); }

// Takes the day from the first value and the time of day from the second, ignoring the other half
// of each, so a run's separately held date and time need not be added together.
void TrunSettingsForm::showStart(platform::TDateTime date, platform::TDateTime time) {
  dtStartDate->setDate(toQDate(date));
  dtStartTime->setTime(toQTime(time));
}

// The fields are adjusted on each show event, after the caller has put its values into the
// controls.
void TrunSettingsForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

void TrunSettingsForm::FormShow() {
  // Called by hand because setting the lists from code runs no handler; without these calls the
  // fields of the previously shown run would stay visible.
  cbFinishModeCloseUp();
  cbQualRequirementsCloseUp();
  cbQualLapsModeChange();
  // Comes after the handlers, since the first two can move the focus to a field of their own. With
  // the name selected, typing replaces it at once.
  eRunName->setFocus();
  eRunName->selectAll();
}

// Shows the fields that go with the chosen finish mode. Hidden fields keep their content and
// shownValues still reads them, so switching modes back and forth loses nothing.
void TrunSettingsForm::cbFinishModeCloseUp() {
  const auto fields = runsettings::finishFields(cbFinishMode->currentIndex());
  // An index without a field set leaves visibility and focus as they are.
  if (!fields) return;
  eRunTotalLaps->setVisible(fields->totalLaps);
  dtRunDuration->setVisible(fields->duration);
  lRunDuration->setVisible(fields->duration);
  eExtraLaps->setVisible(fields->extraLaps);
  lExtraLaps->setVisible(fields->extraLaps);
  cbCloseRunImmediatelly->setVisible(fields->closeImmediately);
  if (fields->focus == runsettings::TFinishFields::TFocus::TotalLaps) eRunTotalLaps->setFocus();
  if (fields->focus == runsettings::TFinishFields::TFocus::Duration) dtRunDuration->setFocus();
}

// Shows the number or the time that the chosen requirement takes and moves the focus to it. When
// qualReqFields has no answer the fields keep their state, so those hidden at construction stay
// hidden.
void TrunSettingsForm::cbQualRequirementsCloseUp() {
  const auto fields = runsettings::qualReqFields(cbQualRequirements->currentIndex());
  if (!fields) return;
  eQualNumber->setVisible(fields->number);
  dtQualTime->setVisible(fields->time);
  lQualTime->setVisible(fields->time);
  if (fields->number) eQualNumber->setFocus();
  if (fields->time) dtQualTime->setFocus();
}

void TrunSettingsForm::cbQualLapsModeChange() {
  eQualLapsN->setVisible(runsettings::qualLapsTextShown(cbQualLapsMode->currentIndex()));
}

// FormShow leaves this handler out on purpose of the stored sort order: opening a run must keep
// it, and a change of mode by the user may replace it. No matching sort leaves the list alone.
void TrunSettingsForm::cbRunModeChange() {
  if (const auto sort = runsettings::sortForRunMode(cbRunMode->currentIndex())) cbSortType->setCurrentIndex(*sort);
}

// Codes below 32 are control characters such as backspace (8) and have to get through for editing
// to work. '7' gives false and is typed; 'a', '-' or a space gives true and is dropped.
bool TrunSettingsForm::eQualNumberKeyPress(QChar key) {
  return key.unicode() >= 32 && !(key >= QLatin1Char('0') && key <= QLatin1Char('9'));
}

bool TrunSettingsForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == eQualNumber && event->type() == QEvent::KeyPress) {
    const QString text = static_cast<QKeyEvent*>(event)->text();
    // Returning true ends the event here, before the field sees it. Keys without text, such as the
    // arrows, go on to the base class; the emptiness test also guards front().
    if (!text.isEmpty() && eQualNumberKeyPress(text.front())) return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TrunSettingsForm::Button1Click() {
  if (durationReadable()) done(QDialog::Accepted);
}

// Tests the duration in every finish mode, because shownValues reads it whatever the mode. On
// failure the dialog stays open with all entries intact.
bool TrunSettingsForm::durationReadable() {
  if (dtRunDuration->ms()) return true;
  platform::showPrompt(static_cast<QWidget*>(this),
                       platform::ansi("Неверно указано время заезда: введите часы и минуты как ЧЧ:ММ, "
                                      "от 00:00 до 99:59"),
                       platform::ansi("Ошибка"), platform::TPromptIcon::Error);
  // In a finish mode that hides the duration the focus stays where it was, not on a field the user
  // cannot see.
  if (dtRunDuration->isVisible()) dtRunDuration->setFocus();
  return false;
}

void TrunSettingsForm::Button2Click() { done(QDialog::Rejected); }

void TrunSettingsForm::Button3Click() {
  // The schema chosen before the schema dialog stays chosen when the store still has it;
  // clearing it would drop the run's points schema on OK without the user asking.
  const std::string chosen = kqt::toAnsi(cbPointsSchemas->currentText());
  cbPointsSchemas->clear();
  cbPointsSchemas->addItem(QString());
  // The user may add, rename or delete schemas during this call, so the names are read from the
  // store after it returns.
  if (calls.editPointsSchemas) calls.editPointsSchemas();
  for (const std::string& name : schemaNames()) cbPointsSchemas->addItem(kqt::fromAnsi(name));
  // Adding the blank entry to an emptied list selects it, so the selection is taken away again. If
  // the earlier schema is gone, the list shows nothing and shownValues gives an empty name.
  cbPointsSchemas->setCurrentIndex(-1);
  if (!chosen.empty()) selectSchema(chosen);
}

// Names come in store order. Without an event or a store the result is empty, and the callers then
// offer just the blank entry.
std::vector<std::string> TrunSettingsForm::schemaNames() const {
  std::vector<std::string> names;
  if (schemaEvent == nullptr || schemaEvent->pointsSchemas == nullptr) return names;
  const TPointsSchemas& store = *schemaEvent->pointsSchemas;
  for (std::int32_t i = 0; i < store.schemaCount(); ++i) names.push_back(store.getSchemaName(i));
  return names;
}

void TrunSettingsForm::fillSchemas() {
  cbPointsSchemas->clear();
  cbPointsSchemas->addItem(QString());
  for (const std::string& name : schemaNames()) cbPointsSchemas->addItem(kqt::fromAnsi(name));
  cbPointsSchemas->setCurrentIndex(0);
  // Reset for each fill, so a pick made for one run does not count as a pick for the next.
  schemaPicked_ = false;
}

// Compares in the ANSI form the stored name has. A name not found leaves the selection alone: the
// blank entry after fillSchemas, nothing after Button3Click.
void TrunSettingsForm::selectSchema(const std::string& name) {
  std::vector<std::string> entries;
  for (int i = 0; i < cbPointsSchemas->count(); ++i) entries.push_back(kqt::toAnsi(cbPointsSchemas->itemText(i)));
  const int index = runsettings::schemaIndex(entries, name);
  if (index >= 0) cbPointsSchemas->setCurrentIndex(index);
}

void TrunSettingsForm::fillTemplates() {
  cbReportTemplate->clear();
  for (const std::string& name : reports::listTemplates()) cbReportTemplate->addItem(kqt::fromAnsi(name));
  // An empty folder leaves no selection, which shownValues turns into an empty template name.
  cbReportTemplate->setCurrentIndex(cbReportTemplate->count() > 0 ? 0 : -1);
}

void TrunSettingsForm::selectTemplate(const std::string& name) {
  std::vector<std::string> entries;
  for (int i = 0; i < cbReportTemplate->count(); ++i) entries.push_back(kqt::toAnsi(cbReportTemplate->itemText(i)));
  int index = runsettings::templateIndex(entries, name);
  // With two templates listed, a missing name is added at index 2, which is count() - 1 after the
  // insertion. It stays in the list until fillTemplates clears it.
  if (index < 0) {
    cbReportTemplate->addItem(kqt::fromAnsi(name));
    index = cbReportTemplate->count() - 1;
  }
  cbReportTemplate->setCurrentIndex(index);
}

// Sets values but not visibility: the fields that depend on a mode are fitted by FormShow, so fill
// the dialog before showing it.
void TrunSettingsForm::showValues(const TRunSettingsValues& v) {
  eRunName->setText(kqt::fromAnsi(v.runName));
  showStart(v.startDate, v.startTime);
  cbRunMode->setCurrentIndex(v.runMode);
  cbStartMode->setCurrentIndex(v.startMode);
  cbZeroLap->setChecked(v.zeroLap);
  showMinSec(dtMinLapTime, v.minLapMs);
  cbFinishMode->setCurrentIndex(v.finishMode);
  eRunTotalLaps->setText(kqt::fromAnsi(v.totalLapsText));
  dtRunDuration->setMs(v.durationMs);
  eExtraLaps->setText(kqt::fromAnsi(v.extraLapsText));
  cbCloseRunImmediatelly->setChecked(v.closeImmediately);
  cbQualLapsMode->setCurrentIndex(v.qualLapsMode);
  eQualLapsN->setText(kqt::fromAnsi(v.qualLapsText));
  cbQualRequirements->setCurrentIndex(v.qualReq);
  eQualNumber->setText(kqt::fromAnsi(v.qualNumberText));
  showMinSec(dtQualTime, v.qualTimeMs);
  cbSortType->setCurrentIndex(v.sortMode);
  ePrintHeader->setPlainText(kqt::captionFromAnsi(v.printHeader));
  cbSplitClasses->setChecked(v.splitClasses);
  cbPrintDetailedLaps->setChecked(v.printDetailedLaps);
}

// Reads hidden controls as well as visible ones. Counts and lap lists are returned as the text
// typed, with no check of their content here.
TRunSettingsValues TrunSettingsForm::shownValues() const {
  TRunSettingsValues v;
  v.runName = kqt::toAnsi(eRunName->text());
  const QDate date = dtStartDate->date();
  v.startDate = platform::encodeDate(date.year(), date.month(), date.day()).value_or(0);
  const QTime time = dtStartTime->time();
  // Seconds are set to zero, as the picker does not display them: a start shown from 14:30:25
  // comes back as 14:30:00.
  v.startTime = platform::encodeTime(time.hour(), time.minute(), 0, 0).value_or(0);
  v.runMode = cbRunMode->currentIndex();
  v.startMode = cbStartMode->currentIndex();
  v.zeroLap = cbZeroLap->isChecked();
  v.minLapMs = minSecShown(dtMinLapTime);
  v.finishMode = cbFinishMode->currentIndex();
  v.totalLapsText = kqt::toAnsi(eRunTotalLaps->text());
  // Text that is no duration (refused by OK) reads as none.
  v.durationMs = dtRunDuration->ms().value_or(-1);
  v.extraLapsText = kqt::toAnsi(eExtraLaps->text());
  v.closeImmediately = cbCloseRunImmediatelly->isChecked();
  v.qualLapsMode = cbQualLapsMode->currentIndex();
  v.qualLapsText = kqt::toAnsi(eQualLapsN->text());
  v.pointsSchemaName =
      cbPointsSchemas->currentIndex() < 0 ? std::string() : kqt::toAnsi(cbPointsSchemas->currentText());
  v.pointsSchemaPicked = schemaPicked_;
  v.qualReq = cbQualRequirements->currentIndex();
  v.qualNumberText = kqt::toAnsi(eQualNumber->text());
  v.qualTimeMs = minSecShown(dtQualTime);
  v.sortMode = cbSortType->currentIndex();
  // toPlainText separates lines with a bare line feed, so each break gets exactly one carriage
  // return: "A\nB" becomes "A\r\nB".
  v.printHeader = kqt::toAnsi(ePrintHeader->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n")));
  v.reportTemplate =
      cbReportTemplate->currentIndex() < 0 ? std::string() : kqt::toAnsi(cbReportTemplate->currentText());
  v.splitClasses = cbSplitClasses->isChecked();
  v.printDetailedLaps = cbPrintDetailedLaps->isChecked();
  return v;
}
