// Deeply nested templates are refused before TinyXML reads them, with the depth counted as
// TinyXML reads the file: markup inside attribute values, comments and CDATA is no element,
// and what TinyXML does read as elements is counted, however it is disguised.

#include <tinyxml.h>

#include <random>

#include "ReportTestSupport.h"
#include "reports/TemplateNesting.h"

namespace {

std::string repeated(std::string_view piece, int count) {
  std::string text;
  text.reserve(piece.size() * std::size_t(count));
  for (int i = 0; i < count; ++i) text += piece;
  return text;
}

// The fault of a template made of these bytes; none when it loads.
std::optional<reports::TTemplateMissing> refusal(const std::string& bytes) {
  try {
    templateFrom(bytes);
    return std::nullopt;
  } catch (const reports::TTemplateMissing& missing) {
    return missing;
  }
}

bool refusedAsTooDeep(const std::string& bytes) {
  const auto missing = refusal(bytes);
  return missing && missing->fault() == reports::TTemplateFault::NotXml &&
         missing->detail().find("вложены глубже 200") != std::string::npos;
}

// How deep TinyXML's tree of elements goes.
int elementDepth(const TiXmlNode& node) {
  int deepest = 0;
  for (const TiXmlElement* child = node.FirstChildElement(); child; child = child->NextSiblingElement()) {
    deepest = std::max(deepest, 1 + elementDepth(*child));
  }
  return deepest;
}

}  // namespace

TEST(TemplateNesting, TemplatesPastTheLimitAreRefusedBeforeTinyXmlReadsThem) {
  // What TinyXML reads as 40,000 and 100,000 levels (its stack would overflow), hidden from a
  // count of "/>" and "</" wherever they stand.
  EXPECT_TRUE(refusedAsTooDeep("<report>" + repeated(R"(<a b="/>">)", 40000)));
  EXPECT_TRUE(refusedAsTooDeep(R"(<report x=")" + repeated("</z>", 100000) + R"(">)" + repeated("<a>", 100000)));
  EXPECT_TRUE(refusedAsTooDeep("<report>" + repeated("<a c='</a>'>", 300)));
  // A character reference runs to the next ';' and skips what lies before it, here the
  // opening of a comment: the elements after it are read.
  EXPECT_TRUE(refusedAsTooDeep("<report>&#x<!--x41;" + repeated("<a>", 300) + "-->"));
  EXPECT_TRUE(refusedAsTooDeep(repeated("<a x=\"&#34;\">", 201)));
  EXPECT_TRUE(refusedAsTooDeep(repeated("<a x=\"&#x\">\">x22;\">", 201)));
}

TEST(TemplateNesting, TheLimitIsTwoHundredLevelsAndTheRefusalNamesTheLine) {
  auto nested = [](int depth) {
    std::string text = "<report>\n";
    for (int i = 2; i < depth; ++i) text += "<a>\n";
    text += "<text value=\"x\"/>\n";
    for (int i = 2; i < depth; ++i) text += "</a>\n";
    return text + "</report>\n";
  };
  // 200 levels: the report, 198 levels of "a" and the text.
  EXPECT_FALSE(refusal(nested(200)).has_value());
  const auto missing = refusal(nested(201));
  ASSERT_TRUE(missing.has_value());
  EXPECT_EQ(missing->fault(), reports::TTemplateFault::NotXml);
  EXPECT_EQ(missing->line(), 201);
}

TEST(TemplateNesting, MarkupThatIsNoElementIsNotCounted) {
  const std::string deep = repeated("<a>", 300);
  const std::string cases[] = {
      "<report><!--" + deep + "--></report>",
      "<report><![CDATA[" + deep + "]]></report>",
      "<report x=\"" + deep + "\" y='" + deep + "'/>",
      "<report>" + repeated("&lt;a&gt;", 300) + "</report>",
      "<!DOCTYPE report><report/>" + repeated("</a>", 300),
      "<report>" + repeated("<a/><b c=\"/\"/>", 300) + "</report>",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text.substr(0, 40));
    EXPECT_FALSE(refusal(text).has_value());
    EXPECT_LE(reports::scanNesting(text, false, reports::maxTemplateNesting).depth, 2);
  }
}

// Seeded documents of markup fragments, read by TinyXML and by the scan: the scan never
// counts fewer levels than TinyXML builds, and as many for a document TinyXML reads whole.
TEST(TemplateNesting, TheScanCountsAtLeastWhatTinyXmlBuilds) {
  // The fragments, parted by '|'.
  const std::string_view all =
      "<a>|</a>|<b>|</b>|<a/>|<a |<b\t|c=\"|c='|c=|\"|'|>|/>|/| |\n|<!--|-->|<![CDATA[|]]>|<!x|<?xml|<?XML |"
      "version=|encoding='|?>|&#x|&#|x41;|65;|;|&amp;|&lt;|&|<|</|< a>|x|=|_|\xC3\xA9|\xEF\xBB\xBF|\xD0\x9F<a>|"
      "</a >|</ab>|<a:b>|</a:b>";
  std::vector<std::string> pieces;
  for (std::size_t start = 0; start <= all.size();) {
    const std::size_t bar = std::min(all.find('|', start), all.size());
    pieces.emplace_back(all.substr(start, bar - start));
    start = bar + 1;
  }
  std::mt19937 random(20260615);
  int wellFormed = 0;
  int deepest = 0;
  for (int round = 0; round < 30000; ++round) {
    std::string text;
    const int count = 1 + int(random() % 40);
    for (int i = 0; i < count; ++i) text += pieces[random() % pieces.size()];
    for (const bool utf8 : {false, true}) {
      SCOPED_TRACE(testing::Message() << (utf8 ? "UTF-8: " : "legacy: ") << text);
      std::string buffer = text;
      buffer.append(8, '\0');
      TiXmlDocument document;
      document.Parse(buffer.c_str(), nullptr, utf8 ? TIXML_ENCODING_UTF8 : TIXML_ENCODING_LEGACY);
      const int built = elementDepth(document);
      const int scanned = reports::scanNesting(text, utf8, 1000).depth;
      ASSERT_GE(scanned, built);
      if (!document.Error()) {
        ASSERT_EQ(scanned, built);
        ++wellFormed;
      }
      deepest = std::max(deepest, built);
    }
  }
  // The fragments make both kinds of document, some of them several levels deep.
  EXPECT_GT(wellFormed, 3000);
  EXPECT_GE(deepest, 5);
}
