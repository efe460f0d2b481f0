/*
 * Wraps a generated layout in a fixed-size dialog that ends as accepted or rejected and leaves the
 * chosen row in the list for the caller.
 */
#include "app/TselectPointsSchemaForm.h"

#include <QListWidget>
#include <QPushButton>
// The generated setupUi names its parameter like the form's global instance.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include "ui_TselectPointsSchemaForm.h"
#pragma GCC diagnostic pop

TselectPointsSchemaForm* selectPointsSchemaForm = nullptr;

TselectPointsSchemaForm::TselectPointsSchemaForm(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TselectPointsSchemaForm>()) {
  ui_->setupUi(this);
  // These pointers refer to widgets setupUi has just created under the dialog, so they are valid
  // after that call and while the dialog lives.
  lbSchemasList = ui_->lbSchemasList;
  Button1 = ui_->Button1;
  Button2 = ui_->Button2;
  setFixedSize(183, 270);
  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
  connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
  connect(lbSchemasList, &QListWidget::itemDoubleClicked, this, &TselectPointsSchemaForm::lbSchemasListDblClick);
}

TselectPointsSchemaForm::~TselectPointsSchemaForm() {
  // Another instance's destruction leaves the global alone.
  if (selectPointsSchemaForm == this) selectPointsSchemaForm = nullptr;
}

void TselectPointsSchemaForm::lbSchemasListDblClick() { accept(); }
