/*
 * Carries an event's header data between a TSportEvent, the plain struct TEventHeader and the
 * dialog's widgets. A caller builds a header with empty() or of(), passes it to setHeader(), shows
 * the dialog and, once it is accepted, reads header() and writes the result back with applyTo().
 * The dialog keeps no reference to an event, so cancelling changes nothing but the widgets. Texts
 * and dates are converted only on their way into or out of the widgets.
 */
#include "app/TnewEventForm.h"

#include <QDate>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

#include "controls/QtText.h"
#include "event/TSportEvent.h"
// The generated setupUi names its parameter like the form's global instance.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include "ui_TnewEventForm.h"
#pragma GCC diagnostic pop

TnewEventForm* newEventForm = nullptr;

namespace {

QString lines(const std::string& ansi) { return kqt::captionFromAnsi(ansi); }

// The event keeps its multi-line texts with CR LF between the lines.
std::string ansiLines(const QPlainTextEdit* edit) {
  QString text = edit->toPlainText();
  // QPlainTextEdit returns a bare LF between lines, so "A" above "B" leaves here as A, CR, LF, B.
  text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  return kqt::toAnsi(text);
}

// Only year, month and day are used, so a time of day in the value is dropped. A value that cannot
// be decoded shows as today, and today is then what header() returns.
QDate toQDate(platform::TDateTime value) {
  const auto parts = platform::decodeDateTime(value);
  return parts ? QDate(parts->year, parts->month, parts->day) : QDate::currentDate();
}

// Yields 0 when the date cannot be encoded, the same value an untouched TEventHeader holds.
platform::TDateTime fromQDate(const QDate& date) {
  return platform::encodeDate(date.year(), date.month(), date.day()).value_or(0);
}

}  // namespace

TEventHeader TEventHeader::empty(platform::TDateTime today) {
  TEventHeader header;
  header.startDate = today;
  header.endDate = today;
  return header;
}

TEventHeader TEventHeader::of(const TSportEvent& event) {
  TEventHeader header;
  header.eventName = event.getEventName();
  header.organizators = event.getOrganizators();
  header.eventPlace = event.getEventPlace();
  header.startDate = event.getStartDate();
  header.endDate = event.getEndDate();
  header.raceChief = event.getRaceChief();
  header.raceMainArbiter = event.getRaceMainArbiter();
  header.raceMainSecr = event.getRaceMainSecr();
  for (int i = 0; i < 3; ++i) {
    header.raceMarshall[static_cast<std::size_t>(i)] = event.getRaceMarshall(i);
  }
  return header;
}

// Writes every field, changed or not, and leaves saving to the caller.
void TEventHeader::applyTo(TSportEvent& event) const {
  event.setEventName(eventName);
  event.setDates(startDate, endDate);
  event.setOrganizators(organizators);
  event.setEventPlace(eventPlace);
  event.setRaceChief(raceChief);
  event.setRaceMainArbiter(raceMainArbiter);
  event.setRaceMainSecr(raceMainSecr);
  for (int i = 0; i < 3; ++i) event.setRaceMarshall(i, raceMarshall[static_cast<std::size_t>(i)]);
}

TnewEventForm::TnewEventForm(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::TnewEventForm>()) {
  ui_->setupUi(this);
  eEventName = ui_->eEventName;
  eOrganizators = ui_->eOrganizators;
  eEventPlace = ui_->eEventPlace;
  dtStartDate = ui_->dtStartDate;
  dtEndDate = ui_->dtEndDate;
  eRaceChief = ui_->eRaceChief;
  eRaceMainArbiter = ui_->eRaceMainArbiter;
  eRaceMainSecr = ui_->eRaceMainSecr;
  eRaceMarshall1 = ui_->eRaceMarshall1;
  eRaceMarshall2 = ui_->eRaceMarshall2;
  eRaceMarshall3 = ui_->eRaceMarshall3;
  Button1 = ui_->Button1;
  Button2 = ui_->Button2;
  // Each dimension is the larger of the two: a hint of 400 x 600 gives 433 x 600. The size has to
  // be settled before the centring below, which reads rect().
  setFixedSize(sizeHint().expandedTo(QSize(433, 548)));
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
  connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

// Defined here because the unique_ptr needs the complete Ui::TnewEventForm, which the header only
// forward-declares.
TnewEventForm::~TnewEventForm() = default;

// Refills every field, so nothing typed during an earlier showing of the same instance survives.
void TnewEventForm::setHeader(const TEventHeader& header) {
  eEventName->setPlainText(lines(header.eventName));
  eOrganizators->setPlainText(lines(header.organizators));
  eEventPlace->setText(kqt::fromAnsi(header.eventPlace));
  dtStartDate->setDate(toQDate(header.startDate));
  dtEndDate->setDate(toQDate(header.endDate));
  eRaceChief->setPlainText(lines(header.raceChief));
  eRaceMainArbiter->setPlainText(lines(header.raceMainArbiter));
  eRaceMainSecr->setPlainText(lines(header.raceMainSecr));
  eRaceMarshall1->setPlainText(lines(header.raceMarshall[0]));
  eRaceMarshall2->setPlainText(lines(header.raceMarshall[1]));
  eRaceMarshall3->setPlainText(lines(header.raceMarshall[2]));
}

// Reads the widgets as they stand, whether or not the dialog was accepted; the caller checks the
// result first.
TEventHeader TnewEventForm::header() const {
  TEventHeader header;
  header.eventName = ansiLines(eEventName);
  header.organizators = ansiLines(eOrganizators);
  header.eventPlace = kqt::toAnsi(eEventPlace->text());
  header.startDate = fromQDate(dtStartDate->date());
  header.endDate = fromQDate(dtEndDate->date());
  header.raceChief = ansiLines(eRaceChief);
  header.raceMainArbiter = ansiLines(eRaceMainArbiter);
  header.raceMainSecr = ansiLines(eRaceMainSecr);
  header.raceMarshall[0] = ansiLines(eRaceMarshall1);
  header.raceMarshall[1] = ansiLines(eRaceMarshall2);
  header.raceMarshall[2] = ansiLines(eRaceMarshall3);
  return header;
}
