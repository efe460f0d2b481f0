// The page head and foot that both engines draw, on a recording document with fixed
// metrics: 10 pt is 500 units high and a character 250 wide (300 bold), 8 pt 400 and 200.

#include "ReportTestSupport.h"

namespace {

using reports::TPageLayout;

// Draws a template's head or foot straight onto the first page of a recording document and
// compares the recorded texts, pictures and layout numbers with values worked out from the fixed
// metrics. A run owns one document and one layout, and head() and foot() both change that layout:
// the head moves y down to where the flow ends, the foot sets tableLimit, the lower bound for the
// table. Drawing both on one run therefore carries state over, and a comparison with the other
// engine's rules starts with a new run. Expected positions stand as sums so that the line heights
// and character widths behind them stay visible.
struct HeadFootRun {
  platform::TFixedMetrics metrics;
  platform::TPrintDocument document{metrics};
  TPageLayout layout;

  HeadFootRun() {
    // The page has to be begun here, since page(0) is read even by the test that draws nothing.
    document.beginDoc();
    layout.y = 1000;
    layout.left = 1000;
    layout.right = 20000;
    layout.bottom = 28200;
    // The limit starts at the bottom of the frame, so a template without a foot leaves it at
    // 28200.
    layout.tableLimit = 28200;
  }
  const platform::TPrintPage& page() const { return document.page(0); }
  // The run engine's rules are the default; tests of the protocol engine pass theirs.
  void head(const reports::TTemplate& report, reports::THeadFootRules rules = reports::runEngineRules) {
    reports::drawTemplateHead(report, document.canvas(), layout, sampleKeyText, rules);
  }
  void foot(const reports::TTemplate& report, reports::THeadFootRules rules = reports::runEngineRules) {
    reports::drawTemplateFoot(report, document.canvas(), layout, sampleKeyText, rules);
  }
};

}  // namespace

TEST(TemplateHead, AlignmentStaysRefWinsStyleStartsRegular) {
  const reports::TTemplate report = reports::TTemplate::load(reportFixture("head_foot.xml"));
  HeadFootRun run;
  run.head(report);
  const std::vector<DrawnText> texts = drawnTexts(run.page());
  // Stops the test on a wrong count, because the lines below index the texts directly.
  ASSERT_EQ(texts.size(), 5u);
  // The head's "center".
  EXPECT_EQ(texts[0].text, u"centred");
  // Centred in the frame from 1000 to 20000: 7 characters are 1750 wide, which leaves 17250, half
  // of it on the left, so x is 9625.
  EXPECT_EQ(texts[0].x, 1000 + (19000 - 7 * 250) / 2);
  EXPECT_EQ(texts[0].y, 1000);
  EXPECT_EQ(texts[0].size, 10);
  // "right" stays for the next text; the key wins over the value.
  EXPECT_EQ(texts[1].text, u"Гонка");
  EXPECT_EQ(texts[1].x, 20000 - 5 * 250);
  EXPECT_EQ(texts[1].y, 1500);
  EXPECT_EQ(texts[2].text, u"still right");
  EXPECT_TRUE(texts[2].bold);
  // Bold counts 300 a character, so 11 characters take 3300 and x is 16700; with the regular width
  // it would be 17250.
  EXPECT_EQ(texts[2].x, 20000 - 11 * 300);
  // The next text starts regular; a text with a line break takes two lines.
  EXPECT_EQ(texts[3].text, u"two");
  EXPECT_FALSE(texts[3].bold);
  EXPECT_EQ(texts[3].x, 1000);
  EXPECT_EQ(texts[3].y, 2500);
  EXPECT_EQ(texts[4].text, u"lines");
  EXPECT_EQ(texts[4].y, 3000);
  // Five lines of 500 from 1000 end at 3500, the sum of both halves of the broken text included.
  EXPECT_EQ(run.layout.y, 3500);
}

TEST(TemplateHead, OffsetsMoveByUnitsOrLinesAndPositionsAreAbsolute) {
  const reports::TTemplate report = reports::TTemplate::load(reportFixture("offsets.xml"));
  HeadFootRun run;
  run.head(report);
  const std::vector<DrawnText> texts = drawnTexts(run.page());
  ASSERT_EQ(texts.size(), 6u);
  // The flow stands at 1500 after the first text; two lines back give 500, the next text follows
  // at 1000, and 300 units on from 1500 give 1800. The last two stand at 5000 and 7000 wherever
  // the flow was.
  const int expectedTops[] = {1000, 1500 - 2 * 500, 1000, 1500 + 300, 5000, 7000};
  for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(texts[i].y, expectedTops[i]) << i;
  // An absolute position takes the flow along: 7000 plus one line of 500.
  EXPECT_EQ(run.layout.y, 7500);
}

TEST(TemplateFoot, AlignmentPerTextValueWinsAndTheLimitIsTheHighestText) {
  const reports::TTemplate report = reports::TTemplate::load(reportFixture("head_foot.xml"));
  HeadFootRun run;
  // This is where the head of the same template ends, as the head test above finds.
  run.layout.y = 3500;
  run.foot(report);
  const std::vector<DrawnText> texts = drawnTexts(run.page());
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].text, u"value wins");
  EXPECT_EQ(texts[0].x, 20000 - 10 * 200);
  EXPECT_EQ(texts[0].y, 27000);
  EXPECT_EQ(texts[0].size, 8);
  // Back to the foot's "center".
  EXPECT_EQ(texts[1].text, u"Место");
  EXPECT_EQ(texts[1].x, 1000 + (19000 - 5 * 200) / 2);
  EXPECT_EQ(texts[1].y, 27500);
  // The smaller of the two tops, 27000 and 27500, so that the table ends above both texts.
  EXPECT_EQ(run.layout.tableLimit, 27000);
  // The foot's picture is drawn by the run engine; the file is found out at replay.
  ASSERT_EQ(drawnPictures(run.page()).size(), 1u);
  EXPECT_EQ(drawnPictures(run.page())[0].fileName, "nowhere.png");
}

TEST(TemplateFoot, ProtocolEngineTakesEveryElementAsTextAndNoPictures) {
  const reports::TTemplate report = reports::TTemplate::load(reportFixture("head_foot.xml"));
  HeadFootRun run;
  run.layout.y = 3500;
  run.foot(report, reports::protocolEngineRules);
  const std::vector<DrawnText> texts = drawnTexts(run.page());
  ASSERT_EQ(texts.size(), 4u);
  // The picture element is an empty text at the flow's position, below the two texts.
  EXPECT_EQ(texts[2].text, u"");
  // The flow starts at 3500 and the first two texts move it by one 8 pt line of 400 each, which
  // gives 4300.
  EXPECT_EQ(texts[2].y, 3500 + 400 + 400);
  EXPECT_EQ(texts[3].text, u"protocol reads me");
  EXPECT_EQ(texts[3].y, 26000);
  EXPECT_TRUE(drawnPictures(run.page()).empty());
  // The empty text counts for the limit too: its top at 4300 is higher than the 26000 of the last
  // text.
  EXPECT_EQ(run.layout.tableLimit, 3500 + 800);
}

TEST(TemplateHeadFoot, FixedHeightsForTheRunEngineOnly) {
  const reports::TTemplate report = reports::TTemplate::load(reportFixture("heights.xml"));
  HeadFootRun run;
  run.head(report);
  // The height counts from the top of the head, so the flow goes on at 5000 whatever the texts
  // took up.
  EXPECT_EQ(run.layout.y, 1000 + 4000);
  run.foot(report);
  EXPECT_EQ(run.layout.tableLimit, 28200 - 2500);

  // A new run is needed, as the first one has already moved y and tableLimit.
  HeadFootRun protocol;
  protocol.head(report, reports::protocolEngineRules);
  // One line of 500 below 1000: here the drawn text decides, not the height.
  EXPECT_EQ(protocol.layout.y, 1500);
  protocol.foot(report, reports::protocolEngineRules);
  EXPECT_EQ(protocol.layout.tableLimit, 27000);

  // A height that is no number is no height.
  const reports::TTemplate lenient = templateFrom(
      R"(<report><header font="10" height="4 cm"><text value="x"/></header><footer height="x"><text ypos="26000"/></footer></report>)");
  HeadFootRun other;
  other.head(lenient);
  // "4 cm" is passed over without an error, unlike a font that is no number, and the flow ends
  // after the single line.
  EXPECT_EQ(other.layout.y, 1500);
  other.foot(lenient);
  EXPECT_EQ(other.layout.tableLimit, 26000);
}

TEST(TemplateHead, PicturesTakeDefaultsAndDoNotMoveTheFlow) {
  const reports::TTemplate report = reports::TTemplate::load(reportFixture("pictures.xml"));
  HeadFootRun run;
  run.head(report);
  const std::vector<platform::TPictureOp> pictures = drawnPictures(run.page());
  ASSERT_EQ(pictures.size(), 3u);  // the one without src draws nothing
  EXPECT_EQ(pictures[0].rect, (platform::TRect{0, 0, 1000, 1000}));
  EXPECT_EQ(pictures[0].fileName, "logo.png");
  EXPECT_EQ(pictures[1].rect, (platform::TRect{200, 300, 1200, 700}));
  EXPECT_EQ(pictures[2].rect, (platform::TRect{0, 0, 1000, 1000}));
  EXPECT_EQ(pictures[2].fileName, "dir\\logo.png");
  const std::vector<DrawnText> texts = drawnTexts(run.page());
  ASSERT_EQ(texts.size(), 1u);
  // The text is still at the top of the frame, so none of the pictures pushed it down.
  EXPECT_EQ(texts[0].y, 1000);

  HeadFootRun protocol;
  protocol.head(report, reports::protocolEngineRules);
  EXPECT_TRUE(drawnPictures(protocol.page()).empty());
}

TEST(TemplateHeadFoot, NumbersThatMustBeNumbersFail) {
  struct Case {
    const char* xml;
    bool head;
    const char* element;
    const char* attribute;
  };
  // A head without a font fails just as one with an unreadable font does, whereas the feet without
  // a font get as far as their text's bad position. The last number has eleven digits and does not
  // fit 32 bits. The element is reported as the template spells it, "Text" with its capital.
  const Case cases[] = {
      {R"(<report><header><text value="x"/></header></report>)", true, "header", "font"},
      {R"(<report><header font="big"/></report>)", true, "header", "font"},
      {R"(<report><header font="10"><text yoffset="1.5"/></header></report>)", true, "text", "yoffset"},
      {R"(<report><header font="10"><text ypos="top"/></header></report>)", true, "text", "ypos"},
      {R"(<report><footer font="8pt"/></report>)", false, "footer", "font"},
      {R"(<report><footer><text xpos="left"/></footer></report>)", false, "text", "xpos"},
      {R"(<report><footer><Text ypos="99999999999"/></footer></report>)", false, "Text", "ypos"},
  };
  for (const Case& c : cases) {
    // Loading stands outside the try, so these templates must load without an error and fail when
    // they are drawn.
    const reports::TTemplate report = templateFrom(c.xml);
    HeadFootRun run;
    try {
      if (c.head) {
        run.head(report);
      } else {
        run.foot(report);
      }
      // Reached when the drawing threw nothing.
      ADD_FAILURE() << c.xml;
    } catch (const reports::TTemplateError& error) {
      EXPECT_EQ(error.element(), c.element) << c.xml;
      EXPECT_EQ(error.attribute(), c.attribute) << c.xml;
    }
  }
}

TEST(TemplateHeadFoot, ExtremeNumbersKeepTheLayoutInRange) {
  // The values are the ends of the 32-bit range, where a plain sum such as 1000 + 2147483647 no
  // longer fits.
  const reports::TTemplate report = templateFrom(
      R"(<report><header font="10" height="2147483647"><text yoffset="2147483647" value="a"/><text yoffset="-2147483648" value="b"/>)"
      R"(<img src="x.png" xpos="2147483647" width="2147483647"/></header>)"
      R"(<footer height="-2147483648"><text ypos="-2147483648" xpos="2147483647"/></footer></report>)");
  HeadFootRun run;
  run.head(report);
  run.foot(report);
  // No exact position is expected, just that y and tableLimit have not turned negative or zero.
  EXPECT_GT(run.layout.y, 0);
  EXPECT_GT(run.layout.tableLimit, 0);
}

TEST(TemplateHeadFoot, NoHeadOrFootDrawsNothing) {
  // HEADER in capitals is not taken for a head, although a foot accepts "Text" for a text.
  const reports::TTemplate report = templateFrom(R"(<report><HEADER font="10"><text value="x"/></HEADER></report>)");
  HeadFootRun run;
  run.head(report);
  run.foot(report);
  EXPECT_TRUE(run.page().ops.empty());
  EXPECT_EQ(run.layout.y, 1000);
  EXPECT_EQ(run.layout.tableLimit, 28200);
}
