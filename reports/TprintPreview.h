#pragma once
// The modal preview of a run's results or of the event schedule. The opener binds the
// painter; the option controls act on the run the run window shows, which the program binds
// as calls.displayedRun. Opened for the schedule, the run options are disabled, so they never
// change a run the operator is not looking at.
//
// Without a bound painter the form shows the displayed run's results, laid out on a thread of
// their own from a copy of the run taken at each change, so that passings go on being taken
// while a long lap grid is made. Until its pages come there are no pages to turn, and
// "Печать" or "PDF" asked meanwhile is carried out on the pages when they come, in the order
// asked; without pages the operator is told there is nothing to print, and a preview closed
// first says which print it did not make. A closed preview lets its pages go and lays
// nothing out.

#include <QDialog>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "controls/TFormCalls.h"
#include "platform/TPrintDocument.h"
#include "reports/TemplatePaint.h"

class QButtonGroup;
class TRun;

namespace Ui {
class TprintPreview;
}

namespace reports {
class TPageView;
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
  // Copies what the run's results report needs (user-interface thread); the layout it gives
  // reads only that copy.
  using TRunLayout = std::function<reports::TLayout(TRun&)>;

  explicit TprintPreview(QWidget* parent = nullptr);
  ~TprintPreview() override;

  // Draws the preview's pages on the user-interface thread; set by the opener before the
  // form is shown. Empty: the displayed run's results.
  TPainter previewPainter;
  // Set by the opener: true while the preview shows the schedule.
  bool showsSchedule = false;
  TprintPreviewCalls calls;
  // The run's results protocol; the run's own results report unless replaced.
  TRunLayout runResultsLayout;

  // Program-wide: set to 1 by every change of a header memo, never cleared.
  static int headerEdited;

  // Runs the show handler and the modal loop (through the dialogs seam); the pages go when
  // the form closes.
  int ShowModal();

  reports::TPageView* ppMain() const { return ppMain_; }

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
  // The bound painter, else the displayed run's results.
  void redraw();
  // The print choice of the radio group onto the run, without painting.
  void takePrintChoice(TRun& run);
  void updateWidgets();
  // The pages came: the prints asked for meanwhile go ahead on them.
  void pagesSettled(bool layingOut);
  // Asks for the command once the pages come (once, however often it is pressed).
  void waitForPages(void (TprintPreview::*command)());
  // The form closed before the pages came: tells which of the commands were not carried out.
  void tellNotPrinted(const std::vector<void (TprintPreview::*)()>& commands);
  QString documentName() const;

  std::unique_ptr<Ui::TprintPreview> ui;
  reports::TPageView* ppMain_ = nullptr;
  QButtonGroup* rgWhatPrint_ = nullptr;
  // The commands asked for while the pages were being made, in the order asked.
  std::vector<void (TprintPreview::*)()> waitingCommands_;
  // From the end of the modal loop to the next show: a focus leaving the header memo then
  // stores the header but lays nothing out.
  bool closed_ = false;
};

extern TprintPreview* printPreview;
