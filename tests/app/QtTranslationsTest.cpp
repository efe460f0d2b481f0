// Qt's own dialogs and buttons speak the program's language once the program loaded Qt's
// Russian translations at start-up.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

#include "QtRender.h"
#include "app/TKestrovaApplication.h"

namespace {

// The translator for one test, taken out again so the other tests see Qt as it was.
class QtTranslations : public ::testing::Test {
 protected:
  void SetUp() override {
    translator_ = TKestrovaApplication::loadQtTranslations(*qApp);
    ASSERT_NE(translator_, nullptr) << "Qt's Russian translations (qt6-translations-l10n) are not installed";
  }
  void TearDown() override {
    if (translator_ == nullptr) return;
    QCoreApplication::removeTranslator(translator_);
    delete translator_;
  }

  QTranslator* translator_ = nullptr;
};

// A button's caption without its mnemonic mark.
QString caption(const QAbstractButton* button) { return button->text().remove(QLatin1Char('&')); }

}  // namespace

TEST_F(QtTranslations, StandardButtonsSpeakRussian) {
  QDialogButtonBox box(QDialogButtonBox::Save | QDialogButtonBox::Cancel | QDialogButtonBox::Yes |
                       QDialogButtonBox::No | QDialogButtonBox::Open);
  EXPECT_EQ(caption(box.button(QDialogButtonBox::Save)), QStringLiteral("Сохранить"));
  EXPECT_EQ(caption(box.button(QDialogButtonBox::Cancel)), QStringLiteral("Отмена"));
  EXPECT_EQ(caption(box.button(QDialogButtonBox::Yes)), QStringLiteral("Да"));
  EXPECT_EQ(caption(box.button(QDialogButtonBox::No)), QStringLiteral("Нет"));
  EXPECT_EQ(caption(box.button(QDialogButtonBox::Open)), QStringLiteral("Открыть"));
}

TEST_F(QtTranslations, TheSaveDialogSpeaksRussian) {
  // Qt's own dialog, as the program shows it where the desktop offers none of its own.
  QFileDialog dialog(nullptr, QString(), QDir::tempPath(), QStringLiteral("PDF (*.pdf)"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.resize(720, 460);
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Сохранить как"));
  auto* buttons = dialog.findChild<QDialogButtonBox*>();
  ASSERT_NE(buttons, nullptr);
  QStringList texts;
  for (const QAbstractButton* button : buttons->buttons()) texts << caption(button);
  EXPECT_TRUE(texts.contains(QStringLiteral("Сохранить"))) << texts.join(u',').toStdString();
  EXPECT_TRUE(texts.contains(QStringLiteral("Отмена"))) << texts.join(u',').toStdString();
  QStringList labels;
  for (const QLabel* label : dialog.findChildren<QLabel*>()) labels << label->text();
  EXPECT_FALSE(labels.contains(QStringLiteral("Look in:"))) << labels.join(u',').toStdString();
  renderToPng(dialog, QStringLiteral("qt_save_dialog_ru"));
}
