// The reports folder: the list the forms offer, the lookup of stored names and the
// program's own templates.

#include <algorithm>
#include <fstream>

#include "ReportTestSupport.h"
#include "TempDir.h"
#include "platform/DataRoot.h"
#include "platform/FileSystem.h"
#include "reports/TemplateFolder.h"

namespace {

// A data root of its own for one test.
class DataRootScope {
 public:
  DataRootScope() : previous_(platform::dataRoot()) {
    platform::setDataRoot(root_.path().string());
    std::filesystem::create_directories(reports::reportsFolder());
  }
  ~DataRootScope() { platform::setDataRoot(previous_); }
  DataRootScope(const DataRootScope&) = delete;
  DataRootScope& operator=(const DataRootScope&) = delete;

  void write(const std::string& utf8Name, const std::string& bytes) const {
    std::ofstream(reports::reportsFolder() / utf8Name, std::ios::binary) << bytes;
  }

 private:
  TempDir root_;
  std::string previous_;
};

std::string reportText(const std::string& value) {
  return "<report><header font=\"10\"><text value=\"" + value + "\"/></header></report>";
}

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
  EXPECT_EQ(firstHeadText(reports::openTemplate("default.xml")), u"windows");
  scope.write("default.xml", reportText("exact"));
  EXPECT_EQ(firstHeadText(reports::openTemplate("default.xml")), u"exact");
  EXPECT_EQ(firstHeadText(reports::openTemplate("Default.XML")), u"windows");
  EXPECT_EQ(firstHeadText(reports::openTemplate("DEFAULT.xml")).empty(), false);
}

TEST(TemplateFolder, RussianNameFromItsStoredBytes) {
  DataRootScope scope;
  scope.write("Итоги.xml", reportText("итоги"));
  EXPECT_EQ(firstHeadText(reports::openTemplate(platform::ansi("Итоги.xml"))), u"итоги");
  EXPECT_EQ(firstHeadText(reports::openTemplate(platform::ansi("ИТОГИ.XML"))), u"итоги");
}

TEST(TemplateFolder, MissingTemplateNamesTheFileLookedFor) {
  DataRootScope scope;
  for (const std::string& name : {std::string("none.xml"), std::string()}) {
    try {
      reports::openTemplate(name);
      ADD_FAILURE() << name;
    } catch (const reports::TTemplateMissing& missing) {
      EXPECT_EQ(missing.path(), (reports::reportsFolder() / name).string());
    }
  }
}

TEST(TemplateFolder, ListsXmlFilesInAnyCaseSortedIgnoringCase) {
  DataRootScope scope;
  for (const char* name : {"b.xml", "A.XML", "c.Xml", "notes.txt", "Б.xml", "a2.xml", "xml"}) scope.write(name, "x");
  std::filesystem::create_directories(reports::reportsFolder() / "folder.xml");
  const std::vector<std::string> expected{"A.XML", "a2.xml", "b.xml", "c.Xml", platform::ansi("Б.xml")};
  EXPECT_EQ(reports::listTemplates(), expected);
}

TEST(TemplateFolder, ShippedTemplatesFillAFolderWithoutTemplates) {
  {
    DataRootScope scope;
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
