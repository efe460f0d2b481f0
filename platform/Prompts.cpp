/*
 * Forwards message boxes to one process-wide object set by setPrompts and keeps a count of the
 * show calls still running.
 */
#include "platform/Prompts.h"

#include <atomic>

namespace platform {

namespace {
TPrompts* installed = nullptr;
std::atomic<int> shownCount{0};
}  // namespace

void setPrompts(TPrompts* prompts) { installed = prompts; }

TPrompts* currentPrompts() { return installed; }

TPromptAnswer showPrompt(TWindowHandle owner, std::string_view text, std::string_view caption, TPromptIcon icon,
                         TPromptButtons buttons) {
  if (installed == nullptr) return buttons == TPromptButtons::YesNo ? TPromptAnswer::No : TPromptAnswer::Ok;
  // The destructor lowers the count on return and also when show throws; a box opened from inside
  // another's show makes it 2.
  struct TShown {
    TShown() { ++shownCount; }
    ~TShown() { --shownCount; }
    TShown(const TShown&) = delete;
    TShown& operator=(const TShown&) = delete;
  } shown;
  return installed->show(owner, text, caption, icon, buttons);
}

int promptsShown() { return shownCount; }

}  // namespace platform
