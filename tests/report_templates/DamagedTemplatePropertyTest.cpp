// Damaged templates never crash a painting: seeded mutations of a shipped template either
// read as a template, whose head, foot and columns then draw or stop with a template error,
// or count as missing.

#include <tinyxml.h>

#include <random>

#include "ReportTestSupport.h"
#include "reports/TemplateFolder.h"

TEST(DamagedTemplates, MutationsReadDrawOrCountAsMissing) {
  const reports::TShippedTemplate& shipped = reports::shippedTemplates[0];
  // Built with an explicit size, so a zero byte would not end the copy early.
  const std::string original(shipped.bytes, shipped.size);
  std::mt19937 random(20260614);
  int loaded = 0, missing = 0, failed = 0;
  for (int round = 0; round < 400; ++round) {
    std::string bytes = original;
    const int edits = 1 + static_cast<int>(random() % 6);
    // The empty check guards the remainder below from division by zero, since a cut at position 0
    // leaves nothing.
    for (int e = 0; e < edits && !bytes.empty(); ++e) {
      const std::size_t at = random() % bytes.size();
      switch (random() % 4) {
        case 0:
          bytes[at] = static_cast<char>(random() % 256);
          break;
        case 1:
          bytes.erase(at, 1 + random() % 40);
          break;
        case 2:
          // The seven characters are six with a meaning in XML and a zero byte, at index 6.
          bytes.insert(at, 1, "<>\"=/&\0"[random() % 7]);
          break;
        default:
          bytes.resize(at);
          break;
      }
    }
    try {
      const reports::TTemplate report(bytes, "mutated.xml");
      platform::TFixedMetrics metrics;
      platform::TPrintDocument document(metrics);
      document.beginDoc();
      reports::TPageLayout layout{1500, 1500, 19500, 28200, 28200, 0};
      // Outside the inner try, so a template error thrown here would not be counted as failed.
      report.pageSetup();
      try {
        reports::drawTemplateHead(report, document.canvas(), layout, sampleKeyText, reports::runEngineRules);
        reports::drawTemplateFoot(report, document.canvas(), layout, sampleKeyText, reports::protocolEngineRules);
        // A template that lost its data element still counts as loaded.
        if (const TiXmlElement* data = reports::TTemplate::child(report.report(), "data")) {
          report.dataSettings(*data);
          report.columns(*data, {u"A", u"B"});
        }
        ++loaded;
      } catch (const reports::TTemplateError&) {
        ++failed;
      }
    } catch (const reports::TTemplateMissing&) {
      ++missing;
    }
  }
  // Each round must end in exactly one counter; another kind of exception would fail the test. The
  // two checks below keep the mutations from being all harmless or all fatal.
  EXPECT_EQ(loaded + missing + failed, 400);
  EXPECT_GT(loaded, 0);
  EXPECT_GT(missing, 0);
}
