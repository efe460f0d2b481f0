// The program's own templates: each parses, names only keys its engine knows, fits its
// columns into the frame, and is stored in Windows-1251.

#include <gtest/gtest.h>

#include <QString>
#include <fstream>
#include <set>
#include <sstream>

#include "QtRender.h"
#include "ReportTestSupport.h"
#include "SampleReport.h"
#include "TempDir.h"
#include "controls/QtText.h"
#include "platform/DataRoot.h"
#include "reports/PageReplay.h"
#include "reports/QtMetrics.h"
#include "reports/TemplateFolder.h"

namespace {

// The field keys of each engine: document keys and row keys, and the keys written with a
// number.
const std::set<std::string> commonKeys{"race_name",
                                       "race_place",
                                       "race_date",
                                       "organizators",
                                       "race_chief_name",
                                       "race_main_secr_name",
                                       "race_main_arbiter_name",
                                       "current_datetime",
                                       "current_date",
                                       "current_time",
                                       "runheader",
                                       "pos",
                                       "num",
                                       "pilot_name",
                                       "model",
                                       "pilot_class",
                                       "pilot_class_short",
                                       "total_time",
                                       "lap_count",
                                       "best_lap_time",
                                       "best_lap_n",
                                       "diff",
                                       "points"};
// Keys accepted for every template except protocol.xml, which is checked as the protocol engine's.
const std::set<std::string> runOnlyKeys{"run_name", "group_name", "sum_laps_time"};
const char* const numberedKeys[] = {"best_lap_time_n:",      "lap_time:", "qual_lap_time:",
                                    "best_lap_time:",        "points:",   "race_marshall_name_",
                                    "race_marshall_caption_"};

// Decides whether a template may use a key. "run_name" passes for default.xml but not for
// protocol.xml, while the common and numbered keys pass for both engines.
bool isEngineKey(const std::string& key, bool protocolEngine) {
  if (commonKeys.count(key) != 0) return true;
  if (!protocolEngine && runOnlyKeys.count(key) != 0) return true;
  for (const char* prefix : numberedKeys) {
    if (reports::matchExactNumberedKey(key, prefix)) return true;
  }
  return false;
}

// Reads the file in binary so that no byte is changed on the way. A file that cannot be opened
// gives an empty string, which shows up as a failed comparison in the test.
std::string sourceTemplate(const std::string& name) {
  std::ifstream in(std::string(KESTROVA_TEST_DATA) + "/../../templates/" + name, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Walks the tree depth first and gathers the refs in document order, also from below elements that
// have none of their own. A multicolumn names its key without a number, so ":0" is added for the
// numbered-key check: "points" becomes "points:0".
void collectRefs(const reports::TTemplate& report, const TiXmlElement& element, std::vector<std::string>& refs) {
  for (const TiXmlElement* child = element.FirstChildElement(); child != nullptr; child = child->NextSiblingElement()) {
    const std::string ref = report.ansiText(*child, "ref");
    if (!ref.empty()) refs.push_back(reports::TTemplate::isNamed(*child, "multicolumn") ? ref + ":0" : ref);
    collectRefs(report, *child, refs);
  }
}

}  // namespace

TEST(ShippedTemplates, ParseUseTheirEngineKeysFitTheFrameAndAreWindows1251) {
  ASSERT_EQ(reports::shippedTemplateCount, 5u);
  // Five run names go into the width check, two more than the sample report uses, so the table is
  // measured with more runs.
  const std::vector<std::u16string> fiveRuns{u"1", u"2", u"3", u"4", u"5"};
  for (std::size_t i = 0; i < reports::shippedTemplateCount; ++i) {
    const reports::TShippedTemplate& shipped = reports::shippedTemplates[i];
    const std::string name = shipped.name;
    // The size is passed explicitly, so the copy does not depend on a closing zero byte.
    const std::string bytes(shipped.bytes, shipped.size);
    // The source files are UTF-8 and the built-in copies Windows-1251, so the two are equal only
    // after decoding. A character that Windows-1251 lacks would make them differ.
    EXPECT_EQ(platform::cp1251ToUtf8(bytes), sourceTemplate(name)) << name;

    const reports::TTemplate report(bytes, name);
    EXPECT_FALSE(report.isUtf8()) << name;
    const bool protocol = name == "protocol.xml";
    std::vector<std::string> refs;
    collectRefs(report, report.report(), refs);
    // Without this check a template with no refs at all would pass the loop below unnoticed.
    EXPECT_FALSE(refs.empty()) << name;
    for (const std::string& ref : refs) EXPECT_TRUE(isEngineKey(ref, protocol)) << name << ": " << ref;

    const reports::TPageSetup setup = report.pageSetup();
    const bool landscape = setup.orientation == platform::TOrientation::Landscape;
    // Works both ways: these two templates must be landscape and the other three must not be.
    EXPECT_EQ(landscape, name == "race_laps.xml" || name == "protocol.xml") << name;
    // A4 in hundredths of a millimetre: 297 mm across in landscape, 210 mm in portrait.
    const int paperWidth = landscape ? 29700 : 21000;
    const TiXmlElement* data = reports::TTemplate::child(report.report(), "data");
    ASSERT_NE(data, nullptr) << name;
    const int width = reports::tableWidth(report.columns(*data, fiveRuns));
    // The table has to fit between the margins: with 1000 on each side, a landscape page leaves
    // 27700.
    EXPECT_LE(width, paperWidth - setup.leftMargin - setup.rightMargin) << name;
  }
}

// Reads the template from the source folder instead of the built-in copy, and gives no run names,
// since only the numbered lap columns count here.
TEST(ShippedTemplates, LapTemplateHasFifteenLapColumns) {
  const reports::TTemplate report(sourceTemplate("race_laps.xml"), "race_laps.xml");
  const std::vector<reports::TColumn> columns = report.columns(*reports::TTemplate::child(report.report(), "data"), {});
  std::vector<int> laps;
  for (const reports::TColumn& column : columns) {
    if (const auto lap = reports::matchNumberedKey(column.key, "lap_time:"); lap.matched) laps.push_back(*lap.number);
  }
  // Holds 1 to 15 in rising order, so a missing, doubled or misplaced lap column fails the
  // comparison.
  std::vector<int> expected(15);
  for (int n = 0; n < 15; ++n) expected[static_cast<std::size_t>(n)] = n + 1;
  EXPECT_EQ(laps, expected);
}

// Each template laid out with sample rows at the program's font: the texts fit their
// columns, and default.xml leaves the middle of the page to the starting grid.
TEST(ShippedTemplates, SampleReportsAtTheProgramFont) {
  TempDir root;
  const std::string previous = platform::dataRoot();
  // Installing, listing and opening templates all go through the data root, so it has to point to
  // the temporary folder before any of them runs.
  platform::setDataRoot(root.path().string());
  ASSERT_EQ(reports::installShippedTemplates(), 5);
  // Declared outside the loop so that one set of metrics outlives each document built on it and
  // also serves the PNG writer.
  reports::QtMetrics metrics;
  for (const std::string& name : reports::listTemplates()) {
    platform::TPrintDocument document(metrics);
    paintSampleReport(document, name, 12);
    // The sample painter fills a single page, and page(0) is read right after, so any other count
    // stops the test.
    ASSERT_EQ(document.pageCount(), 1) << name;
    const platform::TPrintPage& page = document.page(0);
    int headBottom = 0;
    // Starts at the paper's lower edge, and headBottom at zero, so that the first matching text
    // replaces either value.
    int footTop = page.paperHeight;
    for (const platform::TDrawOp& op : page.ops) {
      const auto* text = std::get_if<platform::TTextOp>(&op);
      if (text == nullptr || !text->clip) continue;
      // Nothing is cut at its cell's edges.
      EXPECT_LE(text->line.x + text->line.width, text->clip->right)
          << name << ": " << platform::utf16ToUtf8(text->line.text);
      EXPECT_GE(text->line.x, text->clip->left) << name << ": " << platform::utf16ToUtf8(text->line.text);
      // Head and foot are told apart by font size alone: 11 and above counts as head, exactly 8 as
      // foot. Sizes between them, and texts without a clip, do not move either edge.
      if (text->font.size >= 11) headBottom = std::max(headBottom, text->line.y + text->lineHeight);
      if (text->font.size == 8) footTop = std::min(footTop, text->line.y);
    }
    if (name == "default.xml" || name == "starting_grid.xml") {
      // At least 200 mm must stay free: a head ending at 4000 and a foot starting at 26000 leave
      // 22000, which passes.
      EXPECT_GE(footTop - headBottom, 20000) << name;
    }
    // The template's extension stays in the name, as in template_default.xml.png.
    const QString file =
        QStringLiteral(KESTROVA_RENDER_DIR "/template_") + kqt::fromUtf8Bytes(name) + QStringLiteral(".png");
    EXPECT_TRUE(reports::writePng(document, 0, file, metrics, 100)) << name;
  }
  // The data root is shared by the whole program, so the earlier value goes back for the tests
  // that run after this one.
  platform::setDataRoot(previous);
}
