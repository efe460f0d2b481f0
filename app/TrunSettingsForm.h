#pragma once
// The run dialog "Настройка заезда": every setting of one run. One window for the whole
// program run, never cleared, so a new run takes what the dialog last showed. The
// groups-and-runs editor fills it, runs it through the dialogs seam and stores what it
// shows (TRunSettingsValues). User-interface thread only.

#include <QDialog>
#include <QLineEdit>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/TRunSettingsValues.h"
#include "controls/TFormCalls.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimeEdit;
class TSportEvent;

// A duration "HH:MM" of up to 99:59: a race by time may last 24 hours and more. What it
// shows is what it gives: a text that is no whole duration gives none.
class TDurationEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit TDurationEdit(QWidget* parent = nullptr);
  void setMs(std::int32_t ms);
  std::optional<std::int32_t> ms() const;
};

// What the dialog asks of the others, bound by the program's wiring; an unbound call is skipped.
struct TrunSettingsCalls {
  // "Схемы": the registration page's points schemas (TregistrationForm::bPointsSchemasClick).
  std::function<void()> editPointsSchemas;

  std::array<kqt::TFormCall, 1> every() const { return {{{"editPointsSchemas", editPointsSchemas}}}; }
};
static_assert(kqt::listsEveryCall<TrunSettingsCalls>);

class TrunSettingsForm : public QDialog {
  Q_OBJECT

 public:
  // The result of "ОК и добавить новый".
  static constexpr int AddContinueResult = 6;

  explicit TrunSettingsForm(QWidget* parent = nullptr);
  ~TrunSettingsForm() override;

  // Controls, named as the window's controls.
  QGroupBox* GroupBox1;
  QGroupBox* GroupBox2;
  QGroupBox* GroupBox3;
  QLineEdit* eRunName;
  QDateEdit* dtStartDate;
  QTimeEdit* dtStartTime;
  QComboBox* cbRunMode;
  QComboBox* cbStartMode;
  QCheckBox* cbZeroLap;
  QTimeEdit* dtMinLapTime;
  QComboBox* cbFinishMode;
  QLineEdit* eRunTotalLaps;
  TDurationEdit* dtRunDuration;
  QLabel* lRunDuration;
  QLineEdit* eExtraLaps;
  QLabel* lExtraLaps;
  QCheckBox* cbCloseRunImmediatelly;
  QComboBox* cbQualLapsMode;
  QLineEdit* eQualLapsN;
  QComboBox* cbPointsSchemas;
  QPushButton* Button3;
  QComboBox* cbQualRequirements;
  QLineEdit* eQualNumber;
  QTimeEdit* dtQualTime;
  QLabel* lQualTime;
  QComboBox* cbSortType;
  QPlainTextEdit* ePrintHeader;
  QComboBox* cbReportTemplate;
  QCheckBox* cbSplitClasses;
  QCheckBox* cbPrintDetailedLaps;
  QPushButton* Button1;
  QPushButton* Button2;
  QPushButton* bAddContinue;

  // The event whose points-schema store the schema list offers; not owned, may be null.
  TSportEvent* schemaEvent = nullptr;

  TrunSettingsCalls calls;

  // Shows every value but the template and the points schema (their lists are filled apart).
  void showValues(const TRunSettingsValues& values);
  // What the controls show now, in the values' terms.
  TRunSettingsValues shownValues() const;
  // The start shown: date and time of day from one day count.
  void showStart(platform::TDateTime start);
  void showStart(platform::TDateTime date, platform::TDateTime time);

  // Fills the template list from the reports folder and selects the first entry; with a
  // name, selects the entry equal to it ignoring case, and a name the folder lacks becomes
  // an extra entry, selected, so an untouched list stores it back.
  void fillTemplates();
  void selectTemplate(const std::string& name);
  // The empty entry (selected) and every schema of the store; with a name, the last entry
  // equal to it is selected.
  void fillSchemas();
  void selectSchema(const std::string& name);

 public slots:
  void FormCreate();
  void FormShow();
  void cbFinishModeCloseUp();
  void cbQualRequirementsCloseUp();
  void cbQualLapsModeChange();
  void cbRunModeChange();
  // True when the typed character is to be discarded (not a digit, not a control key).
  bool eQualNumberKeyPress(QChar key);
  void Button1Click();
  void Button2Click();
  void Button3Click();

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildControls();
  std::vector<std::string> schemaNames() const;
  // OK and "ОК и добавить новый" close only with a readable duration; else a message.
  bool durationReadable();

  // Whether the operator picked a points-schema entry since the list was filled: picking
  // the empty entry clears a schema the store no longer has, which the list cannot show.
  bool schemaPicked_ = false;
};

// The program's one run dialog; null until the program entry creates it.
extern TrunSettingsForm* runSettingsForm;
