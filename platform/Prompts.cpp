#include "platform/Prompts.h"

namespace platform {

namespace {
TPrompts* installed = nullptr;
}  // namespace

void setPrompts(TPrompts* prompts) { installed = prompts; }

TPrompts* currentPrompts() { return installed; }

TPromptAnswer showPrompt(TWindowHandle owner, std::string_view text, std::string_view caption, TPromptIcon icon,
                         TPromptButtons buttons) {
  if (installed == nullptr) return buttons == TPromptButtons::YesNo ? TPromptAnswer::No : TPromptAnswer::Ok;
  return installed->show(owner, text, caption, icon, buttons);
}

}  // namespace platform
