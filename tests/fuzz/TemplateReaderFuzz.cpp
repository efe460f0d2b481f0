// Fuzz target: any bytes as a report template. The reader either refuses them or gives a
// template whose page setup, head, foot and columns draw; nothing reads out of bounds,
// overflows or recurses past the stack. Besides, the nesting scan never counts fewer levels
// than TinyXML builds from the same bytes (checked where TinyXML can read them safely), and
// a template that loads nests no deeper than the reader's limit.

#include <tinyxml.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/TPrintDocument.h"
#include "reports/TemplateHeadFoot.h"
#include "reports/TemplateNesting.h"
#include "reports/TemplateReader.h"

namespace {

int elementDepth(const TiXmlNode& node) {
  int deepest = 0;
  for (const TiXmlElement* child = node.FirstChildElement(); child; child = child->NextSiblingElement()) {
    deepest = std::max(deepest, 1 + elementDepth(*child));
  }
  return deepest;
}

// A depth TinyXML parses without trouble, even instrumented.
constexpr int kCheckedDepth = 1000;

void checkScanAgainstTinyXml(std::string_view text, bool utf8) {
  const reports::TNesting scanned = reports::scanNesting(text, utf8, kCheckedDepth);
  if (scanned.tooDeepAt != std::string_view::npos) return;
  std::string buffer(text);
  buffer.append(8, '\0');
  TiXmlDocument document;
  document.Parse(buffer.c_str(), nullptr, utf8 ? TIXML_ENCODING_UTF8 : TIXML_ENCODING_LEGACY);
  const int built = elementDepth(document);
  if (built > scanned.depth || (!document.Error() && built != scanned.depth)) std::abort();
}

std::string keyText(std::string_view key) { return std::string(key) + "!"; }

void useTemplate(const reports::TTemplate& report) {
  if (elementDepth(*report.report().GetDocument()) > reports::maxTemplateNesting) std::abort();
  report.pageSetup();
  platform::TFixedMetrics metrics;
  platform::TPrintDocument document(metrics);
  document.beginDoc();
  reports::TPageLayout layout{1500, 1500, 19500, 28200, 28200, 0};
  try {
    reports::drawTemplateHead(report, document.canvas(), layout, keyText, reports::runEngineRules);
    reports::drawTemplateFoot(report, document.canvas(), layout, keyText, reports::protocolEngineRules);
    if (const TiXmlElement* data = reports::TTemplate::child(report.report(), "data")) {
      report.dataSettings(*data);
      report.columns(*data, {u"A", u"B"});
    }
  } catch (const reports::TTemplateError& error) {
    (void)error.message();
  }
  document.endDoc();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string_view text = bytes;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  text = text.substr(0, text.find('\0'));
  checkScanAgainstTinyXml(text, false);
  if (reports::firstNonUtf8(text) == std::string_view::npos) checkScanAgainstTinyXml(text, true);
  try {
    useTemplate(reports::TTemplate(bytes, "fuzz.xml"));
  } catch (const reports::TTemplateMissing& missing) {
    (void)missing.detail();
  }
  return 0;
}
