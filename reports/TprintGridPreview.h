#pragma once
// The modal preview of a run's starting grid. The opener sets the run and the painter (the
// run's grid painter); the pole side and the arrangement are taken from the form's radio
// groups at every show, as the form outlives the grids it shows.

#include <QDialog>
#include <functional>
#include <memory>

#include "platform/TPrintDocument.h"

class QButtonGroup;
class TRun;

namespace Ui {
class TprintGridPreview;
}

namespace reports {
class TPageView;
}

class TprintGridPreview : public QDialog {
  Q_OBJECT

 public:
  using TPainter = std::function<void(platform::TPrintDocument&)>;

  explicit TprintGridPreview(QWidget* parent = nullptr);
  ~TprintGridPreview() override;

  // The run whose grid is shown (not owned) and its grid painter; set by the opener.
  TRun* run = nullptr;
  TPainter previewPainter;

  // Runs the show handler and the modal loop (through the dialogs seam).
  int ShowModal();

  reports::TPageView* ppMain() const { return ppMain_; }

 public slots:
  void FormShow();
  void cbPrintersListChange();
  void cbReportTemplateChange();
  void rgPoleSideClick();
  void rgGridVariantClick();
  void Button1Click();
  void Button3Click();
  void SpeedButton1Click();
  void SpeedButton2Click();

 private:
  void paint();
  void takeGridOptions();
  QString documentName() const;

  std::unique_ptr<Ui::TprintGridPreview> ui;
  reports::TPageView* ppMain_ = nullptr;
  QButtonGroup* rgPoleSide_ = nullptr;
  QButtonGroup* rgGridVariant_ = nullptr;
};

extern TprintGridPreview* printGridPreview;
