/*
 * Builds and runs the modal message boxes behind the platform prompts. A form's text is encoded to
 * ANSI bytes, passes through the installed prompts and, when those are TQtPrompts, is decoded
 * again before the box is built. Building is separate from running, so a box can be examined
 * without being shown.
 */
#include "controls/QtPrompts.h"

#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

#include "controls/QtText.h"

namespace kqt {
namespace {

// Information leaves the switch by break and shares the final return with any value outside the
// listed cases.
QMessageBox::Icon boxIcon(platform::TPromptIcon icon) {
  switch (icon) {
    case platform::TPromptIcon::Error:
      return QMessageBox::Critical;
    case platform::TPromptIcon::Warning:
      return QMessageBox::Warning;
    case platform::TPromptIcon::Question:
      return QMessageBox::Question;
    case platform::TPromptIcon::Information:
      break;
  }
  return QMessageBox::Information;
}

}  // namespace

std::unique_ptr<QMessageBox> buildPromptBox(QWidget* owner, const QString& text, const QString& caption,
                                            platform::TPromptIcon icon, platform::TPromptButtons buttons) {
  auto box = std::make_unique<QMessageBox>(owner);
  box->setWindowTitle(captionText(caption));
  box->setText(captionText(text));
  box->setIcon(boxIcon(icon));
  // The program sets its own button texts: the platform's would follow the system language.
  if (buttons == platform::TPromptButtons::YesNo) {
    // The buttons are added before the default and escape buttons are set, because those setters
    // look up a button already in the box.
    box->addButton(QMessageBox::Yes)->setText(QStringLiteral("Да"));
    box->addButton(QMessageBox::No)->setText(QStringLiteral("Нет"));
    box->setDefaultButton(QMessageBox::Yes);
    // Closing a Yes/No box with Escape therefore counts as No, though Enter gives Yes by default.
    box->setEscapeButton(QMessageBox::No);
  } else {
    box->addButton(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    box->setDefaultButton(QMessageBox::Ok);
    box->setEscapeButton(QMessageBox::Ok);
  }
  return box;
}

platform::TPromptAnswer TQtPrompts::show(platform::TWindowHandle owner, std::string_view text, std::string_view caption,
                                         platform::TPromptIcon icon, platform::TPromptButtons buttons) {
  const auto box = buildPromptBox(static_cast<QWidget*>(owner), fromAnsi(text), fromAnsi(caption), icon, buttons);
  const int answer = box->exec();
  // A box with a single button has one possible answer, so the result of exec() is not consulted.
  if (buttons == platform::TPromptButtons::Ok) return platform::TPromptAnswer::Ok;
  return answer == QMessageBox::Yes ? platform::TPromptAnswer::Yes : platform::TPromptAnswer::No;
}

platform::TPromptAnswer showPrompt(QWidget* owner, const QString& text, const QString& caption,
                                   platform::TPromptIcon icon, platform::TPromptButtons buttons) {
  return platform::showPrompt(owner, toAnsi(text), toAnsi(caption), icon, buttons);
}

}  // namespace kqt
