/*
 * Checks the prompts at two levels. buildPromptBox makes a QMessageBox that the test inspects
 * without showing it, and showPrompt passes its request on to whatever prompts are installed, here
 * a PromptRecorder that keeps the request and gives a preset answer.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

#include "controls/QtPrompts.h"
#include "controls/QtText.h"
#include "tests/PromptRecorder.h"

using platform::TPromptAnswer;
using platform::TPromptButtons;
using platform::TPromptIcon;

namespace {

// Sorted because QMessageBox arranges its buttons by the platform's habits, so their order is not
// fixed. The expected lists in the table must be sorted the same way.
QStringList buttonTexts(const QMessageBox& box) {
  QStringList texts;
  for (QAbstractButton* button : box.buttons()) texts.push_back(button->text());
  texts.sort();
  return texts;
}

}  // namespace

TEST(QtPrompts, TheBoxCarriesTheCallersTextsAndIconAndTheProgramsButtonTexts) {
  struct Case {
    TPromptIcon icon;
    TPromptButtons buttons;
    QMessageBox::Icon shownIcon;
    QStringList buttonTexts;  // sorted
    // The button that Esc or closing the box stands for: the refusal where there is one, otherwise
    // the only button.
    QMessageBox::StandardButton escape;
  };
  const Case cases[] = {
      {TPromptIcon::Error, TPromptButtons::Ok, QMessageBox::Critical, {QStringLiteral("OK")}, QMessageBox::Ok},
      {TPromptIcon::Warning, TPromptButtons::Ok, QMessageBox::Warning, {QStringLiteral("OK")}, QMessageBox::Ok},
      {TPromptIcon::Information, TPromptButtons::Ok, QMessageBox::Information, {QStringLiteral("OK")}, QMessageBox::Ok},
      {TPromptIcon::Question,
       TPromptButtons::YesNo,
       QMessageBox::Question,
       {QStringLiteral("Да"), QStringLiteral("Нет")},
       QMessageBox::No},
      {TPromptIcon::Warning,
       TPromptButtons::YesNo,
       QMessageBox::Warning,
       {QStringLiteral("Да"), QStringLiteral("Нет")},
       QMessageBox::No},
  };
  QWidget owner;
  for (const Case& c : cases) {
    // The text mixes both kinds of break. A CR LF pair must become a single \n, not two, and a
    // lone CR becomes one as well, so three lines stay three lines with no blank one between them.
    const auto box = kqt::buildPromptBox(&owner, QStringLiteral("Строка 1\r\nСтрока 2\rСтрока 3"),
                                         QStringLiteral("Ошибка"), c.icon, c.buttons);
    EXPECT_EQ(box->parentWidget(), &owner);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Ошибка"));
    EXPECT_EQ(box->text(), QStringLiteral("Строка 1\nСтрока 2\nСтрока 3"));
    EXPECT_EQ(box->icon(), c.shownIcon);
    EXPECT_EQ(buttonTexts(*box), c.buttonTexts);
    // Asserted because the next line looks the button up. A box without an escape button could not
    // be closed with Esc.
    ASSERT_NE(box->escapeButton(), nullptr);
    EXPECT_EQ(box->standardButton(box->escapeButton()), c.escape);
  }
}

TEST(QtPrompts, AFormsBoxReachesTheInstalledPromptsAsWindows1251Bytes) {
  // Creating the recorder is enough to install it, so it has to exist before the first showPrompt.
  // Without it the calls below would not be recorded.
  PromptRecorder recorder;
  recorder.answer = TPromptAnswer::Yes;
  QWidget owner;
  EXPECT_EQ(kqt::showPrompt(&owner, QStringLiteral("Гонка уже есть, перезаписать?"), QString(), TPromptIcon::Question,
                            TPromptButtons::YesNo),
            TPromptAnswer::Yes);
  // No owner is given and the buttons are left at their default. The answer is Ok although
  // recorder.answer is still Yes, so the preset answer does not apply to a box without that
  // button.
  EXPECT_EQ(kqt::showPrompt(nullptr, QStringLiteral("Нет файла"), QStringLiteral("Ошибка"), TPromptIcon::Error),
            TPromptAnswer::Ok);
  // Asserted because the checks below index both entries.
  ASSERT_EQ(recorder.shown.size(), 2u);
  EXPECT_EQ(recorder.shown[0].owner, &owner);
  // The recorder holds the bytes in the program's 8-bit encoding, so they are converted back
  // before the comparison. Getting the same Cyrillic text shows that nothing was lost on the way.
  EXPECT_EQ(kqt::fromAnsi(recorder.shown[0].text), QStringLiteral("Гонка уже есть, перезаписать?"));
  // An empty caption is handed on as it is: no default title is put in its place at this level.
  EXPECT_EQ(recorder.shown[0].caption, "");
  EXPECT_EQ(recorder.shown[0].buttons, TPromptButtons::YesNo);
  EXPECT_EQ(kqt::fromAnsi(recorder.shown[1].caption), QStringLiteral("Ошибка"));
  EXPECT_EQ(recorder.shown[1].icon, TPromptIcon::Error);
}
