/*
 * Turns what a painter does or throws into a TPaintResult, and that result into the line shown in
 * place of pages. paintReport runs the painter through paintDocument and passes a template
 * exception to paintFailure, which sorts it by type, empties the document and fills the fields
 * paintNotice later reads. applyPageSetup stands apart: it is for an engine to call itself, before
 * its layout.
 */
#include "reports/TemplatePaint.h"

#include "platform/Cp1251.h"

namespace reports {

TPaintResult paintReport(platform::TPrintDocument& shown, const std::function<void(platform::TPrintDocument&)>& painter,
                         platform::TWindowHandle owner) {
  TPaintResult result;
  try {
    result.outcome = platform::paintDocument(shown, painter) ? TPaintOutcome::Painted : TPaintOutcome::NothingPainted;
  } catch (const TTemplateMissing&) {
    // The pointer keeps the thrown object with its own type, so paintFailure treats it just like
    // one carried over from another thread.
    return paintFailure(std::current_exception(), shown, owner);
  } catch (const TTemplateError&) {
    return paintFailure(std::current_exception(), shown, owner);
  }
  return result;
}

TPaintResult paintFailure(const std::exception_ptr& thrown, platform::TPrintDocument& shown,
                          platform::TWindowHandle owner) {
  TPaintResult result;
  try {
    // thrown must not be null, as rethrowing a null pointer is undefined. An exception that
    // neither handler names leaves from here with shown untouched.
    std::rethrow_exception(thrown);
  } catch (const TTemplateMissing& missing) {
    shown.clear();
    result.outcome = TPaintOutcome::TemplateMissing;
    result.templatePath = missing.path();
    result.fault = missing.fault();
    result.detail = missing.detail();
    result.line = missing.line();
  } catch (const TTemplateError& error) {
    // Emptied before the prompt, so the old pages are gone by the time the box appears.
    shown.clear();
    result.outcome = TPaintOutcome::TemplateFailed;
    result.templatePath = error.path();
    platform::showPrompt(owner, error.message(), platform::ansi("Ошибка"), platform::TPromptIcon::Error);
  }
  return result;
}

namespace {

std::string missingNotice(const TPaintResult& result) {
  switch (result.fault) {
    case TTemplateFault::NotChosen:
      return "Шаблон отчёта не выбран: выберите его в списке «Шаблон отчета»";
    case TTemplateFault::NotFound:
      // Goes to the return below the switch, which also answers for a value without a case.
      break;
    case TTemplateFault::Unreadable:
      return "Шаблон отчёта не читается: " + result.templatePath;
    case TTemplateFault::NotXml: {
      std::string text = "Шаблон отчёта " + result.templatePath + " не читается как XML: " + result.detail;
      if (result.line > 0) text += ", строка " + std::to_string(result.line);
      return text;
    }
    case TTemplateFault::NoReport:
      return "В шаблоне отчёта " + result.templatePath + " нет элемента <report>";
  }
  return "Шаблон отчёта не найден: " + result.templatePath;
}

}  // namespace

std::string paintNotice(const TPaintResult& result) {
  switch (result.outcome) {
    case TPaintOutcome::TemplateMissing:
      return missingNotice(result);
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
