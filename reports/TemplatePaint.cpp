#include "reports/TemplatePaint.h"

#include "platform/Cp1251.h"

namespace reports {

TPaintResult paintReport(platform::TPrintDocument& shown, const std::function<void(platform::TPrintDocument&)>& painter,
                         platform::TWindowHandle owner) {
  TPaintResult result;
  try {
    result.outcome = platform::paintDocument(shown, painter) ? TPaintOutcome::Painted : TPaintOutcome::NothingPainted;
  } catch (const TTemplateMissing& missing) {
    shown.clear();
    result.outcome = TPaintOutcome::TemplateMissing;
    result.templatePath = missing.path();
  } catch (const TTemplateError& error) {
    shown.clear();
    result.outcome = TPaintOutcome::TemplateFailed;
    result.templatePath = error.path();
    platform::showPrompt(owner, error.message(), platform::ansi("Ошибка"), platform::TPromptIcon::Error);
  }
  return result;
}

std::string paintNotice(const TPaintResult& result) {
  switch (result.outcome) {
    case TPaintOutcome::TemplateMissing:
      return "Шаблон отчёта не найден или не читается: " + result.templatePath;
    case TPaintOutcome::TemplateFailed:
      return "Отчёт не построен: ошибка в шаблоне " + result.templatePath;
    case TPaintOutcome::Painted:
    case TPaintOutcome::NothingPainted:
      break;
  }
  return {};
}

TPageSetup applyPageSetup(platform::TPrintDocument& document, const TTemplate& report) {
  const TPageSetup setup = report.pageSetup();
  document.setShowPrintableArea(true);
  document.setOrientation(setup.orientation);
  return setup;
}

}  // namespace reports
