// The preview never shows another report's pages: a template that is missing, damaged or
// holds a bad number leaves it without pages and with a notice, and a bad number is shown
// in one box that names the file, element, attribute and text.

#include <gtest/gtest.h>

#include <fstream>

#include "PromptRecorder.h"
#include "QtRender.h"
#include "SampleReport.h"
#include "TempDir.h"
#include "controls/QtText.h"
#include "platform/DataRoot.h"
#include "reports/PageReplay.h"
#include "reports/TPageView.h"

namespace {

// Drives one page view through good, broken and empty paint runs and checks the outcome, the page
// count and what the operator is told. The fixture points the process's data root at a temporary
// folder and installs the shipped templates there, so a test can add broken ones beside them.
// Failure tests paint default.xml first, because a page count of 0 afterwards proves something
// only if pages were there before.
class PreviewFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = platform::dataRoot();
    platform::setDataRoot(root_.path().string());
    ASSERT_EQ(reports::installShippedTemplates(), 5);
    preview_.resize(520, 700);
  }
  // Googletest calls this even when the ASSERT in SetUp fails, so previous_ has to be saved before
  // anything there can fail. The members, root_ among them, are destroyed only after this returns.
  void TearDown() override { platform::setDataRoot(previous_); }

  // Binary mode keeps the bytes as given, and the temporary stream closes at the end of the
  // statement, so the file is complete before a paint reads it.
  void writeTemplate(const std::string& name, const std::string& bytes) const {
    std::ofstream(reports::reportsFolder() / name, std::ios::binary) << bytes;
  }
  reports::TPaintResult paint(const std::string& name) {
    return preview_.paint([&](platform::TPrintDocument& document) { paintSampleReport(document, name, 8); });
  }

  TempDir root_;
  std::string previous_;
  // Must stay declared above preview_, which is constructed from it: members are built in
  // declaration order and destroyed in reverse.
  reports::QtMetrics metrics_;
  reports::TPageView preview_{metrics_};
};

}  // namespace

TEST_F(PreviewFaults, MissingTemplateAfterAPaintedRunShowsNoPagesAndTheNotice) {
  ASSERT_EQ(paint("default.xml").outcome, reports::TPaintOutcome::Painted);
  ASSERT_EQ(preview_.pageCount(), 1);
  EXPECT_TRUE(preview_.document().showPrintableArea());
  renderToPng(preview_, QStringLiteral("preview_default"));

  const reports::TPaintResult missing = paint("gone.xml");
  EXPECT_EQ(missing.outcome, reports::TPaintOutcome::TemplateMissing);
  EXPECT_EQ(missing.templatePath, (reports::reportsFolder() / "gone.xml").string());
  EXPECT_EQ(preview_.pageCount(), 0);
  EXPECT_TRUE(preview_.notice().contains(kqt::fromUtf8Bytes(missing.templatePath))) << preview_.notice().toStdString();
  renderToPng(preview_, QStringLiteral("preview_missing"));
  // Nothing to print or to write.
  TempDir out;
  EXPECT_FALSE(
      reports::writePdf(preview_.document(), kqt::fromUtf8Bytes((out.path() / "x.pdf").string()), QString(), metrics_));

  // A valid template prints as before.
  EXPECT_EQ(paint("protocol.xml").outcome, reports::TPaintOutcome::Painted);
  EXPECT_EQ(preview_.pageCount(), 1);
  EXPECT_EQ(preview_.document().orientation(), platform::TOrientation::Landscape);
}

TEST_F(PreviewFaults, DamagedTemplatesCountAsMissing) {
  // The explicit length 10 covers the 7 characters of "<report" and three control bytes; without
  // it the string would end at the zero byte. "<Report/>" is well-formed XML, so it is the capital
  // letter in the root's name that gets it refused.
  const std::string cases[] = {"", "<report orientation=\"landscape\"><header font=\"1",
                               std::string("<report\0\x01\x02", 10), "<Report/>", "plain text"};
  for (const std::string& bytes : cases) {
    // Repainted in every round, since the previous damaged template has left the preview with 0
    // pages.
    ASSERT_EQ(paint("default.xml").outcome, reports::TPaintOutcome::Painted);
    writeTemplate("damaged.xml", bytes);
    EXPECT_EQ(paint("damaged.xml").outcome, reports::TPaintOutcome::TemplateMissing) << bytes;
    EXPECT_EQ(preview_.pageCount(), 0) << bytes;
  }
  // The folder itself: an empty protocol template name.
  EXPECT_EQ(paint("").outcome, reports::TPaintOutcome::TemplateMissing);
}

TEST_F(PreviewFaults, BadNumberShowsOneBoxNamingWhatWasFound) {
  PromptRecorder prompts;
  ASSERT_EQ(paint("default.xml").outcome, reports::TPaintOutcome::Painted);
  // The header is given a valid font so that the column's width, a number followed by a unit, is
  // the only fault to report.
  writeTemplate("bad.xml",
                "<report><header font=\"10\"><text value=\"a\"/></header>"
                "<data><column header=\"x\" width=\"2 см\"/></data></report>");
  const reports::TPaintResult result = paint("bad.xml");
  EXPECT_EQ(result.outcome, reports::TPaintOutcome::TemplateFailed);
  EXPECT_EQ(preview_.pageCount(), 0);
  ASSERT_EQ(prompts.shown.size(), 1u);
  EXPECT_EQ(prompts.shown[0].caption, platform::ansi("Ошибка"));
  EXPECT_EQ(prompts.shown[0].icon, platform::TPromptIcon::Error);
  // Prompt texts are held in cp1251, while the path and the literals below are UTF-8.
  const std::string text = platform::cp1251ToUtf8(prompts.shown[0].text);
  EXPECT_NE(text.find((reports::reportsFolder() / "bad.xml").string()), std::string::npos) << text;
  EXPECT_NE(text.find("<column>"), std::string::npos) << text;
  EXPECT_NE(text.find("width"), std::string::npos) << text;
  EXPECT_NE(text.find("\"2 см\""), std::string::npos) << text;
  EXPECT_FALSE(preview_.notice().isEmpty());

  // The head's font is required: missing, it fails the same way.
  writeTemplate("nofont.xml", "<report><header><text value=\"a\"/></header></report>");
  EXPECT_EQ(paint("nofont.xml").outcome, reports::TPaintOutcome::TemplateFailed);
  // The recorder keeps the first box, so 2 in total means this paint added exactly one.
  ASSERT_EQ(prompts.shown.size(), 2u);
  EXPECT_NE(platform::cp1251ToUtf8(prompts.shown[1].text).find("<header>"), std::string::npos);
}

TEST_F(PreviewFaults, PainterWithNothingToPrintKeepsThePages) {
  ASSERT_EQ(paint("default.xml").outcome, reports::TPaintOutcome::Painted);
  // This painter never calls beginDoc, which counts as nothing painted and not as an empty report.
  const reports::TPaintResult result = preview_.paint([](platform::TPrintDocument&) {});
  EXPECT_EQ(result.outcome, reports::TPaintOutcome::NothingPainted);
  EXPECT_EQ(preview_.pageCount(), 1);
  // An exception from the painter reaches the caller instead of becoming an outcome, and the page
  // shown before survives it.
  EXPECT_THROW(preview_.paint([](platform::TPrintDocument&) { throw std::out_of_range("row"); }), std::out_of_range);
  EXPECT_EQ(preview_.pageCount(), 1);
}

TEST_F(PreviewFaults, PagesTurnWithinTheDocument) {
  // beginDoc opens the first page itself, so a single newPage makes two.
  preview_.paint([](platform::TPrintDocument& document) {
    document.beginDoc();
    document.canvas().textOut(1500, 1500, u"Страница 1");
    document.newPage();
    document.canvas().textOut(1500, 1500, u"Страница 2");
    document.endDoc();
  });
  ASSERT_EQ(preview_.pageCount(), 2);
  EXPECT_EQ(preview_.currentPage(), 0);
  preview_.nextPage();
  EXPECT_EQ(preview_.currentPage(), 1);
  // Already on the last page, index 1 of 2, so the call changes nothing.
  preview_.nextPage();
  EXPECT_EQ(preview_.currentPage(), 1);
  renderToPng(preview_, QStringLiteral("preview_page2"));
  preview_.previousPage();
  preview_.previousPage();
  EXPECT_EQ(preview_.currentPage(), 0);
  // A shorter document brings the page back into range.
  preview_.setCurrentPage(1);
  // The sample report has one page here, so index 1 would lie past its end.
  paint("default.xml");
  EXPECT_EQ(preview_.currentPage(), 0);
}
