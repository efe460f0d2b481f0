#pragma once
// Records the message boxes that model code shows, instead of showing them; installed for
// its lifetime. Questions get the answer set in `answer`; `whileShown`, when set, runs while
// a box is up (what goes on behind a question before it is answered).

#include <functional>
#include <string>
#include <vector>

#include "platform/Prompts.h"

class PromptRecorder : public platform::TPrompts {
 public:
  struct Shown {
    platform::TWindowHandle owner = nullptr;
    std::string text;  // Windows-1251
    std::string caption;
    platform::TPromptIcon icon = platform::TPromptIcon::Information;
    platform::TPromptButtons buttons = platform::TPromptButtons::Ok;
  };

  PromptRecorder() { platform::setPrompts(this); }
  ~PromptRecorder() override { platform::setPrompts(nullptr); }
  PromptRecorder(const PromptRecorder&) = delete;
  PromptRecorder& operator=(const PromptRecorder&) = delete;

  platform::TPromptAnswer show(platform::TWindowHandle owner, std::string_view text, std::string_view caption,
                               platform::TPromptIcon icon, platform::TPromptButtons buttons) override {
    shown.push_back(Shown{owner, std::string(text), std::string(caption), icon, buttons});
    if (whileShown) whileShown();
    return buttons == platform::TPromptButtons::YesNo ? answer : platform::TPromptAnswer::Ok;
  }

  std::vector<Shown> shown;
  platform::TPromptAnswer answer = platform::TPromptAnswer::No;
  std::function<void()> whileShown;
};
