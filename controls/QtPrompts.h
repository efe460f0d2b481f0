#pragma once
// Message boxes of the program: the Qt side of platform::TPrompts. A box carries the
// caller's caption, text and icon, and the program's own Russian button texts ("Да",
// "Нет", "OK"). Forms ask through showPrompt's QString overload, which goes through the
// installed platform prompts too, so a test recorder sees every box the program raises.
// User-interface thread only. An owner handle is the QWidget* of the owning window.

#include <QString>
#include <memory>

#include "platform/Prompts.h"

class QMessageBox;
class QWidget;

namespace kqt {

// The box as it would be shown (not shown); "\r\n" and "\r" in the texts become "\n".
std::unique_ptr<QMessageBox> buildPromptBox(QWidget* owner, const QString& text, const QString& caption,
                                            platform::TPromptIcon icon, platform::TPromptButtons buttons);

// Shows real boxes; install it with platform::setPrompts for the program's lifetime.
class TQtPrompts : public platform::TPrompts {
 public:
  platform::TPromptAnswer show(platform::TWindowHandle owner, std::string_view text, std::string_view caption,
                               platform::TPromptIcon icon, platform::TPromptButtons buttons) override;
};

// A box asked by a form: the texts go to the installed prompts as Windows-1251 bytes
// (a character outside the code page shows as "?").
platform::TPromptAnswer showPrompt(QWidget* owner, const QString& text, const QString& caption,
                                   platform::TPromptIcon icon,
                                   platform::TPromptButtons buttons = platform::TPromptButtons::Ok);

}  // namespace kqt
