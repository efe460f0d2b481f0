#pragma once
// Painting a report into the document a preview shows. A painting that cannot use its
// template must not leave another report's pages behind: the preview forms live as long as
// the program, so the pages of the previous run would be shown, and printed, as this one's.
// Such a painting leaves the document without pages and says which file it looked for.

#include <exception>
#include <functional>
#include <string>

#include "platform/Prompts.h"
#include "platform/TPrintDocument.h"
#include "reports/TemplateReader.h"

namespace reports {

// A painting that reads nothing but what it was given when it was made, so that it may run on
// a thread of its own (with that thread's metrics) while the model goes on changing.
using TLayout = std::function<void(platform::TPrintDocument&)>;

enum class TPaintOutcome {
  Painted,          // the document holds the new pages
  NothingPainted,   // the painter ended no document (nothing to print); pages kept
  TemplateMissing,  // no usable template: no pages
  TemplateFailed,   // a bad number in the template, shown in a box: no pages
};

struct TPaintResult {
  TPaintOutcome outcome = TPaintOutcome::Painted;
  std::string templatePath;  // UTF-8, for the two template outcomes
  // TemplateMissing: why, and for a file that is no XML what and on which line (0: unknown).
  TTemplateFault fault = TTemplateFault::NotFound;
  std::string detail;
  int line = 0;
};

// Runs the painter on a staging copy of shown (paintDocument). TTemplateMissing and
// TTemplateError thrown by the painter empty shown; the error is shown in one box captioned
// "Ошибка" through the prompts, owned by owner. Other exceptions go on to the caller.
TPaintResult paintReport(platform::TPrintDocument& shown, const std::function<void(platform::TPrintDocument&)>& painter,
                         platform::TWindowHandle owner = nullptr);

// The same for a painting that threw elsewhere (a layout on a thread of its own): the two
// template faults empty shown and give their outcome; anything else is thrown again.
TPaintResult paintFailure(const std::exception_ptr& thrown, platform::TPrintDocument& shown,
                          platform::TWindowHandle owner = nullptr);

// The line a preview shows instead of pages after a template outcome (UTF-8); empty for
// the others.
std::string paintNotice(const TPaintResult& result);

// Orientation of the template on the document, and the printable area shown, as every
// engine does once it found the `report` element.
TPageSetup applyPageSetup(platform::TPrintDocument& document, const TTemplate& report);

}  // namespace reports
