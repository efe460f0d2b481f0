#pragma once
// The dialog "Данные гонки": the header data of an event (name, organisers, place, dates,
// officials and the three marshals). One long-lived instance, refilled before each showing;
// it has no handlers of its own beyond closing. Multi-line texts show "\n" between lines and
// reach the event as Windows-1251 text with CR LF.

#include <QDialog>
#include <array>
#include <memory>
#include <string>

#include "platform/DateTime.h"

class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TSportEvent;

namespace Ui {
class TnewEventForm;
}

// The header data as the dialog shows it and the event keeps it (Windows-1251, CR LF).
struct TEventHeader {
  std::string eventName;
  std::string organizators;
  std::string eventPlace;
  platform::TDateTime startDate = 0;
  platform::TDateTime endDate = 0;
  std::string raceChief;
  std::string raceMainArbiter;
  std::string raceMainSecr;
  std::array<std::string, 3> raceMarshall;

  // Empty texts, both dates today.
  static TEventHeader empty(platform::TDateTime today);
  // A marshal the event does not have is an empty text.
  static TEventHeader of(const TSportEvent& event);
  // Everything, the name included.
  void applyTo(TSportEvent& event) const;
};

class TnewEventForm : public QDialog {
  Q_OBJECT

 public:
  explicit TnewEventForm(QWidget* parent = nullptr);
  ~TnewEventForm() override;

  void setHeader(const TEventHeader& header);
  TEventHeader header() const;

  QPlainTextEdit* eEventName = nullptr;
  QPlainTextEdit* eOrganizators = nullptr;
  QLineEdit* eEventPlace = nullptr;
  QDateEdit* dtStartDate = nullptr;
  QDateEdit* dtEndDate = nullptr;
  QPlainTextEdit* eRaceChief = nullptr;
  QPlainTextEdit* eRaceMainArbiter = nullptr;
  QPlainTextEdit* eRaceMainSecr = nullptr;
  QPlainTextEdit* eRaceMarshall1 = nullptr;
  QPlainTextEdit* eRaceMarshall2 = nullptr;
  QPlainTextEdit* eRaceMarshall3 = nullptr;
  QPushButton* Button1 = nullptr;  // "Сохранить"
  QPushButton* Button2 = nullptr;  // "Отмена"

 private:
  std::unique_ptr<Ui::TnewEventForm> ui_;
};

extern TnewEventForm* newEventForm;
