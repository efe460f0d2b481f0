#pragma once
// The modal preview of a run's results or of the event schedule. The opener binds the
// painter; the option controls act on the run the run window shows, which the program binds
// as calls.displayedRun. Opened for the schedule, the run options are disabled, so they never
// change a run the operator is not looking at.

#include <QDialog>
#include <array>
#include <functional>
#include <memory>

#include "controls/TFormCalls.h"
#include "platform/TPrintDocument.h"

class QButtonGroup;
class TRun;

namespace Ui {
class TprintPreview;
}

namespace reports {
class TPrintPreview;
}

// What the preview asks of the others, bound by the program's wiring; an unbound query answers
// null.
struct TprintPreviewCalls {
  // The run the run window shows (TrunForm::displayedRun); null when none.
  std::function<TRun*()> displayedRun;

  std::array<kqt::TFormCall, 1> every() const { return {{{"displayedRun", displayedRun}}}; }
};
static_assert(kqt::listsEveryCall<TprintPreviewCalls>);

class TprintPreview : public QDialog {
  Q_OBJECT

 public:
  using TPainter = std::function<void(platform::TPrintDocument&)>;
  using TRunPainter = std::function<void(TRun&, platform::TPrintDocument&)>;

  explicit TprintPreview(QWidget* parent = nullptr);
  ~TprintPreview() override;

  // Draws the preview's pages; set by the opener before the form is shown.
  TPainter previewPainter;
  // Set by the opener: true while the preview shows the schedule.
  bool showsSchedule = false;
  TprintPreviewCalls calls;
  // Draws the run's results protocol; the run's own results report unless replaced.
  TRunPainter runResultsPainter;

  // Program-wide: set to 1 by every change of a header memo, never cleared.
  static int headerEdited;

  // Runs the show handler and the modal loop (through the dialogs seam).
  int ShowModal();

  reports::TPrintPreview* ppMain() const { return ppMain_; }

 public slots:
  void FormShow();
  void cbPrintersListChange();
  void cbSortTypeChange();
  void mRunHeaderChange();
  void mRunHeaderExit();
  void cbReportTemplateChange();
  void cbSplitClassesClick();
  void rgWhatPrintClick();
  void Button1Click();
  void Button2Click();
  void Button3Click();
  void SpeedButton1Click();
  void SpeedButton2Click();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TRun* run() const;
  void paintWith(const TPainter& painter);
  void paintRun(TRun& run);
  // The print choice of the radio group onto the run, without painting.
  void takePrintChoice(TRun& run);
  void updateWidgets();
  QString documentName() const;

  std::unique_ptr<Ui::TprintPreview> ui;
  reports::TPrintPreview* ppMain_ = nullptr;
  QButtonGroup* rgWhatPrint_ = nullptr;
};

extern TprintPreview* printPreview;
