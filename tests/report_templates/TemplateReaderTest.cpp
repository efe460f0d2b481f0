// Reading templates: page setup, numbers, element and attribute names, field keys, columns,
// encodings and damaged files.

#include <tinyxml.h>

#include <filesystem>
#include <fstream>

#include "ReportTestSupport.h"
#include "TempDir.h"
#include "reports/TemplateFolder.h"

using reports::TTemplate;

TEST(TemplateReader, PageSetupFromReportAttributes) {
  struct Case {
    const char* attributes;
    platform::TOrientation orientation;
    int left;
  };
  // The orientation ignores case but is not trimmed, so a trailing space leaves Portrait. A margin
  // that is no 32-bit number falls back to 1500, while one that parses is held within
  // coordinateLimit: 99999999999 gives 1500, but 2147483647 gives the limit. Negative margins are
  // kept.
  const Case cases[] = {
      {R"(orientation="LANDSCAPE")", platform::TOrientation::Landscape, 1500},
      {R"(orientation="landscape ")", platform::TOrientation::Portrait, 1500},
      {R"()", platform::TOrientation::Portrait, 1500},
      {R"(leftMargin="abc")", platform::TOrientation::Portrait, 1500},
      {R"(leftMargin="-200")", platform::TOrientation::Portrait, -200},
      {R"(leftMargin="99999999999")", platform::TOrientation::Portrait, 1500},
      {R"(leftMargin="")", platform::TOrientation::Portrait, 1500},
      {R"(leftMargin="700")", platform::TOrientation::Portrait, 700},
      {R"(leftMargin="-2147483648")", platform::TOrientation::Portrait, -reports::coordinateLimit},
      {R"(leftMargin="2147483647")", platform::TOrientation::Portrait, reports::coordinateLimit},
  };
  for (const Case& c : cases) {
    const TTemplate report = templateFrom(std::string("<report ") + c.attributes + "/>");
    const reports::TPageSetup setup = report.pageSetup();
    EXPECT_EQ(setup.orientation, c.orientation) << c.attributes;
    EXPECT_EQ(setup.leftMargin, c.left) << c.attributes;
    // The other three margins keep their default whatever the left one says, so a bad value does
    // not spread.
    EXPECT_EQ(setup.rightMargin, 1500) << c.attributes;
    EXPECT_EQ(setup.topMargin, 1500) << c.attributes;
    EXPECT_EQ(setup.bottomMargin, 1500) << c.attributes;
  }
}

TEST(TemplateReader, NumbersAreDecimalSignedAndWithin32Bits) {
  struct Case {
    const char* text;
    std::optional<int> value;
  };
  // The whole text must be the number: a leading blank or trailing letter refuses it, though a
  // plus sign is accepted. Both ends of the 32-bit range parse, and 2147483648, one past the top,
  // gives no value instead of wrapping round.
  const Case cases[] = {{"0", 0},
                        {"-200", -200},
                        {"+15", 15},
                        {"2147483647", 2147483647},
                        {"-2147483648", INT32_MIN},
                        {"2147483648", std::nullopt},
                        {"99999999999", std::nullopt},
                        {"", std::nullopt},
                        {"-", std::nullopt},
                        {"12a", std::nullopt},
                        {" 12", std::nullopt},
                        {"1.5", std::nullopt},
                        {"0x10", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(reports::parseTemplateNumber(c.text), c.value) << c.text;
}

TEST(TemplateReader, ElementNamesOfTheReportAreExactAttributesToo) {
  // The root's name is exact as well, and a wrong one already fails on loading; wrongly cased
  // children load and are simply not found.
  EXPECT_THROW(templateFrom("<Report/>"), reports::TTemplateMissing);
  const TTemplate upper = templateFrom(R"(<report><HEADER font="10"/><Footer/><DATA/></report>)");
  EXPECT_EQ(TTemplate::child(upper.report(), "header"), nullptr);
  EXPECT_EQ(TTemplate::child(upper.report(), "footer"), nullptr);
  EXPECT_EQ(TTemplate::child(upper.report(), "data"), nullptr);

  // The first of each name counts; a comment named like an element is no element.
  const TTemplate twice = templateFrom(R"(<report><!--header--><header font="8"/><header font="9"/></report>)");
  ASSERT_NE(TTemplate::child(twice.report(), "header"), nullptr);
  // The first header has font 8 and the second 9, so 8 shows which one was taken.
  EXPECT_EQ(twice.requiredNumber(*TTemplate::child(twice.report(), "header"), "font"), 8);

  // "Font" is not "font": the head then has no font.
  const TTemplate capital = templateFrom(R"(<report><header Font="10"/></report>)");
  try {
    // Unlike the margins, a required number has no default: its absence throws.
    capital.requiredNumber(*TTemplate::child(capital.report(), "header"), "font");
    FAIL() << "a missing font must fail";
  } catch (const reports::TTemplateError& error) {
    EXPECT_EQ(error.element(), "header");
    EXPECT_EQ(error.attribute(), "font");
    // An empty found() tells an absent attribute from one whose text is no number.
    EXPECT_FALSE(error.found().has_value());
  }
}

TEST(TemplateReader, BadNumberNamesFileElementAttributeAndText) {
  const TTemplate report = templateFrom(R"(<report><data><column width="15 mm"/></data></report>)");
  try {
    // Loading accepts the bad width; it fails only when the columns are read. No run names are
    // needed, as the column is a plain one.
    report.columns(*TTemplate::child(report.report(), "data"), {});
    FAIL() << "a width that is no number must fail";
  } catch (const reports::TTemplateError& error) {
    // The message is in Windows-1251 and is converted so that the test's UTF-8 output can show it.
    const std::string message = platform::cp1251ToUtf8(error.message());
    EXPECT_NE(message.find("inline.xml"), std::string::npos) << message;
    EXPECT_NE(message.find("<column>"), std::string::npos) << message;
    EXPECT_NE(message.find("width"), std::string::npos) << message;
    EXPECT_NE(message.find("\"15 mm\""), std::string::npos) << message;
  }
}

TEST(TemplateReader, FieldKeysMatchAsBothEnginesMatchThem) {
  // keyIs compares whole keys ignoring case; a trailing space or a mere beginning of the name does
  // not match.
  EXPECT_TRUE(reports::keyIs("Pilot_Name", "pilot_name"));
  EXPECT_TRUE(reports::keyIs("TOTAL_TIME", "total_time"));
  EXPECT_FALSE(reports::keyIs("pilot_name ", "pilot_name"));
  EXPECT_FALSE(reports::keyIs("pilot", "pilot_name"));

  struct Case {
    const char* key;
    const char* prefix;
    bool matched;
    std::optional<int> number;
  };
  // The prefix matches in any case, but the number is read only when the prefix is also spelled
  // exactly, so "LAP_TIME:3" is matched without a number. Reading skips leading blanks and stops
  // at the first character that is no digit: "3x" gives 3, where parseTemplateNumber would refuse
  // it. Too large a number gives none. A negative one is passed on, so whoever uses it as an index
  // must check its range.
  const Case cases[] = {
      {"lap_time:3", "lap_time:", true, 3},
      {"lap_time: 3", "lap_time:", true, 3},
      {"lap_time:3x", "lap_time:", true, 3},
      {"lap_time:-1", "lap_time:", true, -1},
      {"lap_time:x", "lap_time:", true, std::nullopt},
      {"lap_time:", "lap_time:", true, std::nullopt},
      {"LAP_TIME:3", "lap_time:", true, std::nullopt},  // matched: no later entry is tried
      {"Points:1", "points:", true, std::nullopt},
      {"lap_time:99999999999", "lap_time:", true, std::nullopt},
      {"lap_tim", "lap_time:", false, std::nullopt},
      {"points", "points:", false, std::nullopt},
  };
  for (const Case& c : cases) {
    const reports::TNumberedKey match = reports::matchNumberedKey(c.key, c.prefix);
    EXPECT_EQ(match.matched, c.matched) << c.key;
    EXPECT_EQ(match.number, c.number) << c.key;
  }

  // Here the prefix must be exact in case too. There is no separate matched flag: a wrong prefix
  // and a missing number both give no value.
  EXPECT_EQ(reports::matchExactNumberedKey("race_marshall_name_2", "race_marshall_name_"), 2);
  EXPECT_EQ(reports::matchExactNumberedKey("race_marshall_caption_1", "race_marshall_caption_"), 1);
  EXPECT_EQ(reports::matchExactNumberedKey("RACE_MARSHALL_NAME_2", "race_marshall_name_"), std::nullopt);
  EXPECT_EQ(reports::matchExactNumberedKey("race_marshall_name_x", "race_marshall_name_"), std::nullopt);
}

TEST(TemplateReader, MulticolumnCaptionsOverThreeRuns) {
  const std::vector<std::u16string> runs{u"Заезд 1", u"Заезд 2", u"Финал"};
  struct Case {
    std::u16string header;
    std::vector<std::u16string> captions;
  };
  // A header starting with a lower-case "ref" loses four characters, the fourth being whatever
  // follows: "ref:runname" and "ref-runname" both leave "runname", while "refrunname" leaves
  // "unname". If "runname" remains, each column takes its run's name; other text is repeated over
  // all runs. "Ref" is not recognised and stays in the caption.
  const Case cases[] = {
      {u"ref:runname", runs},
      {u"ref-runname", runs},
      {u"runname", runs},
      {u"ref:Круг", {u"Круг", u"Круг", u"Круг"}},
      {u"refrunname", {u"unname", u"unname", u"unname"}},
      {u"Круг", {u"Круг", u"Круг", u"Круг"}},
      {u"ref", {u"", u"", u""}},
      {u"Ref:runname", {u"Ref:runname", u"Ref:runname", u"Ref:runname"}},
  };
  for (const Case& c : cases) {
    const std::string xml = "<report><data><multicolumn header=\"" + platform::utf16ToUtf8(c.header) +
                            "\" ref=\"points\" width=\"1200\" align=\"right\"/></data></report>";
    const TTemplate report = templateFrom(xml);
    const std::vector<reports::TColumn> columns = report.columns(*TTemplate::child(report.report(), "data"), runs);
    // One column per run. The check must stop the test, as the loop below indexes three columns.
    ASSERT_EQ(columns.size(), 3u) << xml;
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(columns[i].caption, c.captions[i]) << xml;
      // The keys count runs from 0, so three runs give points:0 to points:2.
      EXPECT_EQ(columns[i].key, "points:" + std::to_string(i));
      EXPECT_EQ(columns[i].width, 1200);
      EXPECT_EQ(columns[i].align, platform::TTextFormat(platform::tfRight));
    }
  }
}

TEST(TemplateReader, ColumnsAndDataSettingsFromTheFixture) {
  const TTemplate report = TTemplate::load(reportFixture("columns.xml"));
  const TiXmlElement* data = TTemplate::child(report.report(), "data");
  ASSERT_NE(data, nullptr);
  const reports::TDataSettings settings = report.dataSettings(*data);
  EXPECT_EQ(settings.font, 9);
  EXPECT_TRUE(settings.boldCaptions);
  EXPECT_EQ(settings.linesPerPage, 40);
  EXPECT_TRUE(settings.centred);
  EXPECT_EQ(settings.xpos, 700);

  // Two plain columns and one multicolumn over two runs make four.
  const std::vector<reports::TColumn> columns = report.columns(*data, {u"A", u"B"});
  ASSERT_EQ(columns.size(), 4u);
  EXPECT_EQ(columns[0].caption, u"Место");
  EXPECT_EQ(columns[0].key, "pos");
  EXPECT_EQ(columns[0].align, platform::TTextFormat(platform::tfCenter));
  EXPECT_EQ(columns[1].caption, u"Пилот");  // "Column" in any case
  EXPECT_EQ(columns[1].width, 1500);
  // No alignment flag is set for this column, not even a default one.
  EXPECT_TRUE(columns[1].align.empty());
  EXPECT_EQ(columns[2].caption, u"A");
  // Index 3 is the multicolumn's second run, numbered 1.
  EXPECT_EQ(columns[3].key, "points:1");
  // The multicolumn's width counts once for each run: 1000 + 1500 + 2 * 2000 = 6500.
  EXPECT_EQ(reports::tableWidth(columns), 1000 + 1500 + 2000 + 2000);

  // No runs: a multicolumn adds nothing, as in the run results report.
  EXPECT_EQ(report.columns(*data, {}).size(), 2u);
}

TEST(TemplateReader, RussianTextsInWindows1251AndUtf8) {
  // The same text has to come out of all three files, so the encoding of a file must not show in
  // what text() and ansiText() return.
  for (const char* name : {"russian_cp1251.xml", "russian_utf8.xml", "russian_utf8_bom.xml"}) {
    const TTemplate report = TTemplate::load(reportFixture(name));
    const TiXmlElement* text = TTemplate::child(*TTemplate::child(report.report(), "header"), "text");
    ASSERT_NE(text, nullptr) << name;
    EXPECT_EQ(report.text(*text, "value"), u"Протокол соревнований") << name;
    EXPECT_EQ(report.ansiText(*text, "value"), platform::ansi("Протокол соревнований")) << name;
    // isUtf8() tells how the file was read, not what the getters return; only the Windows-1251
    // file gives false.
    EXPECT_EQ(report.isUtf8(), std::string(name) != "russian_cp1251.xml") << name;
  }
}

TEST(TemplateReader, UnusableFilesSayWhy) {
  // The folder itself serves as a path below: a directory is reported as NotFound, just like a
  // file that does not exist.
  TempDir folder;
  using F = reports::TTemplateFault;
  struct Case {
    std::filesystem::path path;
    F fault;
    const char* detail;  // a part of the detail (UTF-8)
    int line;
  };
  const Case cases[] = {
      {folder.path() / "missing.xml", F::NotFound, "", 0},
      {folder.path(), F::NotFound, "", 0},
      {reportFixture("empty.xml"), F::NotXml, "файл пуст", 0},
      {reportFixture("truncated.xml"), F::NotXml, "ошибка в элементе", 2},
      {reportFixture("binary.xml"), F::NotXml, "имя элемента", 1},  // "<report" and a zero byte
      {reportFixture("unclosed_header.xml"), F::NotXml, "закрывающего тега", 4},
      {reportFixture("no_report.xml"), F::NoReport, "", 0},
      // Marked as UTF-8 and not: TinyXML would trust the mark and read past the last byte.
      {reportFixture("bom_not_utf8.xml"), F::NotXml, "не UTF-8", 1},
      {reportFixture("bom_cp1251.xml"), F::NotXml, "не UTF-8", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    try {
      TTemplate::load(c.path);
      // Reached only if load returned, which is a failure for each of these files. ADD_FAILURE
      // lets the remaining cases run.
      ADD_FAILURE() << "loaded";
    } catch (const reports::TTemplateMissing& missing) {
      // The path is reported as it was passed in, so a message can name the file that was asked
      // for.
      EXPECT_EQ(missing.path(), c.path.string());
      EXPECT_EQ(missing.fault(), c.fault);
      EXPECT_NE(missing.detail().find(c.detail), std::string::npos) << missing.detail();
      EXPECT_EQ(missing.line(), c.line);
    }
  }
}
