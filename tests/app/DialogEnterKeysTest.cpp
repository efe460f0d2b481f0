// Enter in every dialog of the program: no dialog names a default button, so Enter in an
// edit field, a drop-down list, a date or time field, a radio button, a check box, a list or
// a memo presses no button and leaves the dialog open. Only the manual-passing dialog's
// number field closes it with OK, as that dialog is meant to. Tab in a memo goes on to the
// next control.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "PromptRecorder.h"
#include "ScriptedDialogs.h"
#include "app/TassignPointsForm.h"
#include "app/TnewEventForm.h"
#include "app/TnewSchemaDialog.h"
#include "app/TrMonitorSettingsForm.h"
#include "app/TrunSettingsForm.h"
#include "app/TselectPointsSchemaForm.h"
#include "app/TselectRaceForm.h"
#include "reports/TprintGridPreview.h"
#include "reports/TprintPreview.h"
#include "reports/TprotocolsForm.h"
#include "timing/TcompetitorPenalizationForm.h"
#include "timing/TpenalizationListForm.h"
#include "timing/TselectManualPassForm.h"
#include "timing/TstartingGridForm.h"

namespace {

// The widgets a hand presses Enter in: edits (not those inside a spin box or a drop-down
// list), date and time fields, drop-down lists, radio buttons, check boxes, lists and memos.
bool takesEnter(QWidget* w) {
  if (auto* edit = qobject_cast<QLineEdit*>(w)) {
    QWidget* owner = edit->parentWidget();
    return qobject_cast<QAbstractSpinBox*>(owner) == nullptr && qobject_cast<QComboBox*>(owner) == nullptr;
  }
  return qobject_cast<QAbstractSpinBox*>(w) != nullptr || qobject_cast<QComboBox*>(w) != nullptr ||
         qobject_cast<QRadioButton*>(w) != nullptr || qobject_cast<QCheckBox*>(w) != nullptr ||
         qobject_cast<QAbstractItemView*>(w) != nullptr || qobject_cast<QPlainTextEdit*>(w) != nullptr;
}

struct DialogCase {
  const char* name;
  std::function<std::unique_ptr<QDialog>()> make;
  // Fields where Enter closes the dialog with OK by design.
  QStringList closesWithOk;
};

template <class T>
std::function<std::unique_ptr<QDialog>()> maker() {
  return [] { return std::unique_ptr<QDialog>(new T(nullptr)); };
}

// Every dialog but the scoreboard picture's, which has neither a field nor a push button.
std::vector<DialogCase> allDialogs() {
  return {
      {"runSettingsForm", maker<TrunSettingsForm>(), {}},
      {"newEventForm", maker<TnewEventForm>(), {}},
      {"assignPointsForm", maker<TassignPointsForm>(), {}},
      {"newSchemaDialog", maker<TnewSchemaDialog>(), {}},
      {"selectPointsSchemaForm", maker<TselectPointsSchemaForm>(), {}},
      {"selectRaceForm", maker<TselectRaceForm>(), {}},
      {"rMonitorSettingsForm", maker<TrMonitorSettingsForm>(), {}},
      {"competitorPenalizationForm", maker<TcompetitorPenalizationForm>(), {}},
      {"selectManualPassForm", maker<TselectManualPassForm>(), {QStringLiteral("eTransponderNum")}},
      {"penalizationListForm", maker<TpenalizationListForm>(), {}},
      {"startingGridForm", maker<TstartingGridForm>(), {}},
      {"printPreview", maker<TprintPreview>(), {}},
      {"printGridPreview", maker<TprintGridPreview>(), {}},
  };
}

TEST(DialogEnterKeys, EnterInAFieldPressesNoButton) {
  PromptRecorder prompts;
  for (const DialogCase& c : allDialogs()) {
    SCOPED_TRACE(c.name);
    ScriptedDialogs dialogs;  // a pressed button that opens anything fails here
    std::unique_ptr<QDialog> dialog = c.make();
    // The penalty dialog's final values are enabled only for a competitor; here every field
    // is reached as a hand would reach it when it can be used.
    for (QWidget* w : dialog->findChildren<QWidget*>()) w->setEnabled(true);
    QStringList pressed;
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
      QObject::connect(button, &QPushButton::clicked, [&pressed, button] { pressed << button->objectName(); });
    dialog->show();
    QApplication::processEvents();
    int fields = 0;
    for (QWidget* field : dialog->findChildren<QWidget*>()) {
      if (!takesEnter(field) || !field->isVisibleTo(dialog.get())) continue;
      for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(field->objectName().toStdString() + (key == Qt::Key_Return ? " Return" : " Enter"));
        ++fields;
        dialog->setResult(QDialog::Rejected);
        if (!dialog->isVisible()) dialog->show();
        field->setFocus();
        QTest::keyClick(field, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        EXPECT_EQ(pressed, QStringList());
        pressed.clear();
        if (c.closesWithOk.contains(field->objectName())) {
          EXPECT_FALSE(dialog->isVisible());
          EXPECT_EQ(dialog->result(), QDialog::Accepted);
        } else {
          EXPECT_TRUE(dialog->isVisible());
        }
      }
    }
    EXPECT_GT(fields, 0) << "a dialog without a field to press Enter in";
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
      EXPECT_FALSE(button->isDefault()) << button->objectName().toStdString();
    dialog->hide();
  }
}

// Tab in a memo (a run's protocol header, a penalty's comment, a protocol's header) goes on
// to the next control and types nothing, as in every other field: a keyboard reaches the
// buttons after it.
TEST(DialogEnterKeys, TabInAMemoMovesOnAndTypesNothing) {
  PromptRecorder prompts;
  int memos = 0;
  const auto check = [&memos](QWidget& window) {
    window.show();
    QApplication::processEvents();
    for (QPlainTextEdit* memo : window.findChildren<QPlainTextEdit*>()) {
      if (!memo->isVisibleTo(&window)) continue;
      SCOPED_TRACE(memo->objectName().toStdString());
      ++memos;
      memo->setEnabled(true);
      memo->setPlainText(QString());
      memo->setFocus();
      QTest::keyClicks(memo, QStringLiteral("ab"));
      QTest::keyClick(memo, Qt::Key_Tab);
      EXPECT_FALSE(memo->hasFocus());
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
      EXPECT_TRUE(memo->hasFocus());
      EXPECT_EQ(memo->toPlainText(), QStringLiteral("ab"));
    }
    window.hide();
  };
  for (const DialogCase& c : allDialogs()) {
    const std::string name = c.name;
    if (name != "runSettingsForm" && name != "competitorPenalizationForm" && name != "newEventForm") continue;
    SCOPED_TRACE(name);
    ScriptedDialogs dialogs;
    std::unique_ptr<QDialog> dialog = c.make();
    check(*dialog);
  }
  TprotocolsForm page(nullptr);
  check(page);
  EXPECT_EQ(memos, 11);  // the event's header has eight
}

}  // namespace
