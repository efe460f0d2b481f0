// The reports folder: the list the forms offer, the lookup of stored names and the
// program's own templates.

#include <algorithm>
#include <fstream>

#include "ReportTestSupport.h"
#include "TempDir.h"
#include "platform/DataRoot.h"
#include "platform/FileSystem.h"
#include "reports/TemplateFolder.h"
#include "reports/TemplatePaint.h"

namespace {

// A data root of its own for one test.
class DataRootScope {
 public:
  // Members are built in declaration order, so root_ exists and previous_ holds the old root
  // before the body switches to the new one. The switch must come before the folder is created,
  // because reportsFolder() follows the current data root and would otherwise point into the
  // previous one.
  DataRootScope() : previous_(platform::dataRoot()) {
    platform::setDataRoot(root_.path().string());
    std::filesystem::create_directories(reports::reportsFolder());
  }
  // The body runs before the members are destroyed, so the global data root no longer points at
  // root_ when that goes away.
  ~DataRootScope() { platform::setDataRoot(previous_); }
  DataRootScope(const DataRootScope&) = delete;
  DataRootScope& operator=(const DataRootScope&) = delete;

  // Binary mode keeps line ends as given. The stream is a temporary that closes at the end of the
  // statement, so the bytes are in the file before the test reads it.
  void write(const std::string& utf8Name, const std::string& bytes) const {
    std::ofstream(reports::reportsFolder() / utf8Name, std::ios::binary) << bytes;
  }

 private:
  TempDir root_;
  std::string previous_;
};

// The value goes into the attribute unescaped, so it must hold no quote, ampersand or angle
// bracket.
std::string reportText(const std::string& value) {
  return "<report><header font=\"10\"><text value=\"" + value + "\"/></header></report>";
}

// Both lookups are dereferenced unchecked: use this only on templates with a text inside a header,
// such as those from reportText.
std::u16string firstHeadText(const reports::TTemplate& report) {
  return report.text(*reports::TTemplate::child(*reports::TTemplate::child(report.report(), "header"), "text"),
                     "value");
}

}  // namespace

TEST(TemplateFolder, FolderIsBelowTheDataRoot) {
  DataRootScope scope;
  EXPECT_EQ(reports::reportsFolder(), std::filesystem::path(platform::dataRoot()) / "Data" / "Reports");
}

TEST(TemplateFolder, ExactNameBeforeAnyCase) {
  DataRootScope scope;
  scope.write("Default.XML", reportText("windows"));
  // Only "Default.XML" exists here, so the lookup has to fall back to a match that ignores case.
  EXPECT_EQ(firstHeadText(reports::openTemplate("default.xml")), u"windows");
  // Needs a file system that tells case apart; elsewhere this write would replace the first file
  // instead of adding a second.
  scope.write("default.xml", reportText("exact"));
  EXPECT_EQ(firstHeadText(reports::openTemplate("default.xml")), u"exact");
  EXPECT_EQ(firstHeadText(reports::openTemplate("Default.XML")), u"windows");
  // Neither file has this exact spelling. Which of the two wins is left open; one of them must be
  // found.
  EXPECT_EQ(firstHeadText(reports::openTemplate("DEFAULT.xml")).empty(), false);
}

TEST(TemplateFolder, RussianNameFromItsStoredBytes) {
  DataRootScope scope;
  scope.write("Итоги.xml", reportText("итоги"));
  // Stored names are in the ANSI code page while the file on disk was written under its UTF-8
  // name, so the lookup has to convert between them. The next line also needs Cyrillic letters to
  // match in any case.
  EXPECT_EQ(firstHeadText(reports::openTemplate(platform::ansi("Итоги.xml"))), u"итоги");
  EXPECT_EQ(firstHeadText(reports::openTemplate(platform::ansi("ИТОГИ.XML"))), u"итоги");
}

TEST(TemplateFolder, MissingTemplateNamesTheFileLookedFor) {
  DataRootScope scope;
  try {
    reports::openTemplate("none.xml");
    ADD_FAILURE() << "none.xml";
  } catch (const reports::TTemplateMissing& missing) {
    EXPECT_EQ(missing.path(), (reports::reportsFolder() / "none.xml").string());
    EXPECT_EQ(missing.fault(), reports::TTemplateFault::NotFound);
  }
  // A protocol without a template: nothing chosen, which is not a missing file.
  try {
    reports::openTemplate("");
    ADD_FAILURE() << "no name";
  } catch (const reports::TTemplateMissing& missing) {
    EXPECT_EQ(missing.fault(), reports::TTemplateFault::NotChosen);
  }
}

TEST(TemplateFolder, OnlyTheFileNameOfAStoredNameCounts) {
  DataRootScope scope;
  scope.write("default.xml", reportText("inside"));
  // Templates outside the reports folder: beside it in the data root, and elsewhere.
  { std::ofstream(std::filesystem::path(platform::dataRoot()) / "outside.xml") << reportText("outside"); }
  TempDir elsewhere;
  { std::ofstream(elsewhere.path() / "outside.xml") << reportText("outside"); }

  // The files made above are real targets for some of these: from Data/Reports,
  // "../../outside.xml" leads to the one in the data root, and the absolute path names the one
  // elsewhere. A lookup that followed the folders would load them and reach the failure below.
  const std::string outsideNames[] = {
      "../outside.xml",
      "../../outside.xml",
      (elsewhere.path() / "outside.xml").string(),
      "..\\outside.xml",
      "Data/Reports/../../outside.xml",
      "..",
  };
  for (const std::string& name : outsideNames) {
    SCOPED_TRACE(name);
    try {
      reports::openTemplate(name);
      ADD_FAILURE() << "read outside the reports folder";
    } catch (const reports::TTemplateMissing& missing) {
      EXPECT_EQ(missing.fault(), reports::TTemplateFault::NotFound);
      // parent_path works on the text alone, so this holds for ".." too: the path reported is the
      // reports folder plus a last name, with no folder of the stored name kept.
      EXPECT_EQ(std::filesystem::path(missing.path()).parent_path(), reports::reportsFolder()) << missing.path();
    }
  }
  // A name with a folder, from Windows or not, finds the file of that name here.
  for (const char* name : {"C:\\Kestrova\\Data\\Reports\\default.xml", "/elsewhere/DEFAULT.XML", "x/../default.xml"}) {
    // Both kinds of slash part the folders. "/elsewhere/DEFAULT.XML" is first cut to "DEFAULT.XML"
    // and then matched to default.xml ignoring case.
    EXPECT_EQ(firstHeadText(reports::openTemplate(name)), u"inside") << name;
  }
}

TEST(TemplateFolder, ListsXmlFilesInAnyCaseSortedIgnoringCase) {
  DataRootScope scope;
  for (const char* name : {"b.xml", "A.XML", "c.Xml", "notes.txt", "Б.xml", "a2.xml", "xml"}) scope.write(name, "x");
  // A folder named like a template must not be offered.
  std::filesystem::create_directories(reports::reportsFolder() / "folder.xml");
  // The names come back in the ANSI code page, ready to be stored, which is why the Cyrillic one
  // is converted here.
  const std::vector<std::string> expected{"A.XML", "a2.xml", "b.xml", "c.Xml", platform::ansi("Б.xml")};
  EXPECT_EQ(reports::listTemplates(), expected);
}

TEST(TemplateFolder, ShippedTemplatesFillAFolderWithoutTemplates) {
  {
    DataRootScope scope;
    // The scope has already made the folder; removing it shows that the installation creates it
    // when needed.
    std::filesystem::remove_all(reports::reportsFolder());
    EXPECT_EQ(reports::installShippedTemplates(), static_cast<int>(reports::shippedTemplateCount));
    const std::vector<std::string> names = reports::listTemplates();
    EXPECT_EQ(names.size(), reports::shippedTemplateCount);
    EXPECT_NE(std::find(names.begin(), names.end(), "default.xml"), names.end());
    // Again: the folder now holds templates, nothing is written.
    scope.write("default.xml", "mine");
    EXPECT_EQ(reports::installShippedTemplates(), 0);
    std::string bytes;
    ASSERT_TRUE(platform::readFile(reports::reportsFolder() / "default.xml", bytes));
    EXPECT_EQ(bytes, "mine");
  }
  {
    DataRootScope scope;
    scope.write("MY.XML", "mine");
    // One template under any name, its extension in any case, is enough to keep the shipped ones
    // out.
    EXPECT_EQ(reports::installShippedTemplates(), 0);
    EXPECT_EQ(reports::listTemplates(), std::vector<std::string>{"MY.XML"});
  }
  {
    // Other files do not count as templates.
    DataRootScope scope;
    scope.write("readme.txt", "notes");
    EXPECT_EQ(reports::installShippedTemplates(), static_cast<int>(reports::shippedTemplateCount));
  }
}

TEST(TemplateFolder, ThePreviewsNoticeSaysWhyATemplateIsUnusable) {
  DataRootScope scope;
  // The header is never closed, which shows only when </report> arrives on the fourth line; the
  // notice is expected to name that line.
  scope.write("unclosed.xml", "<report>\n<header font=\"10\">\n<text value=\"a\"/>\n</report>\n");
  scope.write("noroot.xml", "<header font=\"10\"/>");
  const std::string folder = reports::reportsFolder().string();
  struct Case {
    std::string name;
    std::vector<std::string> parts;  // each in the notice
  };
  const Case cases[] = {
      {"", {"Шаблон отчёта не выбран"}},
      {"gone.xml", {"Шаблон отчёта не найден: " + folder + "/gone.xml"}},
      {"unclosed.xml", {folder + "/unclosed.xml", "не читается как XML", "закрывающего тега", "строка 4"}},
      {"noroot.xml", {folder + "/noroot.xml", "нет элемента <report>"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::TFixedMetrics metrics;
    platform::TPrintDocument document(metrics);
    // The exception from openTemplate is thrown inside the paint callback. paintReport catches it
    // and hands it on as a result, from which paintNotice builds the text.
    const reports::TPaintResult result =
        reports::paintReport(document, [&](platform::TPrintDocument&) { reports::openTemplate(c.name); });
    ASSERT_EQ(result.outcome, reports::TPaintOutcome::TemplateMissing);
    const std::string notice = reports::paintNotice(result);
    for (const std::string& part : c.parts) EXPECT_NE(notice.find(part), std::string::npos) << notice;
    // The general wording, "not found or not readable", must not stand in for the particular
    // reason.
    EXPECT_EQ(notice.find("не найден или не читается"), std::string::npos) << notice;
  }
}
