#pragma once
// Message boxes that model code shows (a bad number typed, a warning). The program installs
// an implementation that shows real boxes on the user-interface thread; tests install a
// recorder. Without one nothing is shown and the answer is the safe one (OK, or No for a
// question). Texts are Windows-1251 bytes, as the model holds them.

#include <string>
#include <string_view>

namespace platform {

// Opaque handle of the window that owns a box (the event's owner window); may be null.
using TWindowHandle = void*;

enum class TPromptIcon { Error, Warning, Information, Question };
enum class TPromptButtons { Ok, YesNo };
enum class TPromptAnswer { Ok, Yes, No };

class TPrompts {
 public:
  virtual ~TPrompts() = default;
  virtual TPromptAnswer show(TWindowHandle owner, std::string_view text, std::string_view caption, TPromptIcon icon,
                             TPromptButtons buttons) = 0;
};

// Installs the prompts (not owned); nullptr shows nothing any more.
void setPrompts(TPrompts* prompts);
TPrompts* currentPrompts();

// Shows a box through the installed prompts.
TPromptAnswer showPrompt(TWindowHandle owner, std::string_view text, std::string_view caption, TPromptIcon icon,
                         TPromptButtons buttons = TPromptButtons::Ok);
// How many boxes shown through showPrompt are up now (one may open behind another).
int promptsShown();

}  // namespace platform
