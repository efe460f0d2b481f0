// The starting-grid preview: the pole side and the arrangement come from the radio groups at
// every show (the form outlives the grids), each handler repaints, printing as the results
// preview.

#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include "PrintFormFixture.h"
#include "QtRender.h"
#include "reports/TPageView.h"
#include "reports/TprintGridPreview.h"

namespace {

class PrintGridPreviewForm : public PrintFormTest {
 protected:
  void SetUp() override {
    PrintFormTest::SetUp();
    form = std::make_unique<TprintGridPreview>();
    form->resize(980, 680);
    open(*run);
  }
  void open(TRun& shown) {
    form->run = &shown;
    form->previewPainter = [this, &shown](platform::TPrintDocument& d) { paintRun(shown, d); };
  }
  template <typename T>
  T* child(const char* name) {
    T* found = form->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }

  std::unique_ptr<TprintGridPreview> form;
};

}  // namespace

TEST_F(PrintGridPreviewForm, ShowTakesSideAndArrangementFromTheRadioGroups) {
  RecordingPrinters printers;
  run->poleSide = 0;
  run->gridVariant = 1;
  run->setReportTemplate("starting_grid.xml");
  form->FormShow();
  EXPECT_EQ(run->poleSide, 1);  // "Слева"
  EXPECT_EQ(run->gridVariant, 0);
  EXPECT_EQ(child<QComboBox>("cbReportTemplate")->currentText(), QStringLiteral("starting_grid.xml"));
  EXPECT_EQ(runPaints, 1);
  renderToPng(*form, QStringLiteral("TprintGridPreview"));

  // The operator switches to "Справа" and the staggered grid, then opens another run's grid:
  // it is drawn as the form shows it.
  child<QRadioButton>("rbPoleRight")->click();
  child<QRadioButton>("rbStaggered")->click();
  EXPECT_EQ(run->poleSide, 0);
  EXPECT_EQ(run->gridVariant, 1);
  EXPECT_EQ(runPaints, 3);
  TRun other(2, platform::ansi("Заезд 2"), runs_.path().string(), &event, nullptr);
  other.hitCount();
  open(other);
  form->FormShow();
  EXPECT_EQ(other.poleSide, 0);
  EXPECT_EQ(other.gridVariant, 1);
  EXPECT_EQ(other.getReportTemplate(), "default.xml");
  EXPECT_EQ(child<QComboBox>("cbReportTemplate")->currentText(), QStringLiteral("default.xml"));
}

TEST_F(PrintGridPreviewForm, HandlersChangeTheRunAndRepaint) {
  RecordingPrinters printers({QStringLiteral("Office")}, 0);
  form->FormShow();
  const int before = runPaints;
  child<QComboBox>("cbReportTemplate")->setCurrentIndex(4);
  form->cbReportTemplateChange();
  EXPECT_EQ(run->getReportTemplate(), "starting_grid.xml");
  child<QComboBox>("cbPrintersList")->setCurrentIndex(0);
  form->cbPrintersListChange();
  EXPECT_EQ(runPaints, before + 2);

  child<QSpinBox>("eNumCopies")->setValue(2);
  child<QPushButton>("Button1")->click();
  EXPECT_EQ(form->result(), QDialog::Accepted);
  ASSERT_TRUE(waitForPrints());
  ASSERT_EQ(printers.jobs.size(), 1u);
  EXPECT_EQ(printers.jobs[0].copies, 2);
  EXPECT_EQ(form->result(), QDialog::Accepted);

  // Without a run the option handlers do nothing.
  form->run = nullptr;
  child<QRadioButton>("rbStaggered")->click();
  form->cbReportTemplateChange();
  EXPECT_EQ(run->gridVariant, 0);
  EXPECT_EQ(runPaints, before + 2);
}
