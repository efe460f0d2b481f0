// Seeded runs and templates of every shape the reports meet: from no competitor to 120, some
// without laps anywhere in the list, up to 300 laps, 0 to 3 sectors, split by classes or not,
// the log filter on or off, every kind of quota, heads and foots that leave anything from the
// whole frame to less than a line, with and without a table, the lap grid on or off, up to
// 100 comments. Each painting ends, prints each row, lap and comment exactly once, and adds
// no page that holds only head and foot.

#include <map>
#include <random>

#include "RunReportFixture.h"
#include "core/LapTimeText.h"
#include "platform/TextFormat.h"

namespace runreport {
namespace {

struct Shape {
  int competitors = 0;
  int loops = 0;
  bool split = false;
  int filterOn = -1;  // index of the filtered competitor; competitors for a stranger; -1 off
  std::string quota;  // lines_per_page, or empty for none
  int headHeight = 0;
  int room = 0;  // from the head's bottom to the foot's top
  bool data = true;
  int printSelection = 0;
  int detailedLaps = 0;
  int comments = 0;
};

std::string describe(const Shape& s) {
  return platform::formatText(
      "competitors %d loops %d split %d filter %d quota '%s' head %d room %d data %d selection %d laps %d "
      "comments %d",
      s.competitors, s.loops, s.split, s.filterOn, s.quota.c_str(), s.headHeight, s.room, s.data, s.printSelection,
      s.detailedLaps, s.comments);
}

std::string name(int k) { return platform::formatText("C%03d", k); }
// Every lap time of the run is different, and no sector time looks like one.
std::uint32_t lapTime(int k, int lap) { return 100000u + static_cast<std::uint32_t>(k * 400 + lap); }

class RunReportProperty : public RunReportTest, public ::testing::WithParamInterface<std::uint32_t> {
 protected:
  Shape generate(std::mt19937& rng) {
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    Shape s;
    s.competitors = pick(0, 4) == 0 ? pick(0, 3) : pick(0, 120);
    s.loops = pick(0, 3);
    s.split = pick(0, 1) == 1;
    if (pick(0, 2) == 0) s.filterOn = pick(0, s.competitors);
    static const char* const quotas[] = {"", "-1", "0", "1", "3", "10", "1000"};
    s.quota = quotas[pick(0, 6)];
    s.headHeight = pick(0, 26000);
    const int frameRoom = 28700 - 1000 - s.headHeight;
    s.room = pick(0, 2) == 0 ? pick(-600, 2500) : pick(-600, frameRoom);
    s.room = std::min(s.room, frameRoom);
    s.data = pick(0, 4) != 0;
    s.printSelection = pick(0, 1);
    s.detailedLaps = pick(0, 1);
    s.comments = pick(0, 3) == 0 ? pick(0, 100) : pick(0, 5);
    return s;
  }

  void build(const Shape& s, std::mt19937& rng) {
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::vector<std::int32_t> classes;
    const int classCount = pick(1, 6);
    for (int i = 0; i < classCount; ++i) classes.push_back(addClass(platform::formatText("Class %d", i)));
    // Up to about 24,000 passings a case keeps the sanitizer build quick.
    int maxLaps = pick(0, 300);
    if (s.competitors > 0) maxLaps = std::min(maxLaps, 24000 / (s.competitors * (s.loops + 1)));
    green();
    for (int k = 0; k < s.competitors; ++k) {
      const std::int32_t classId = pick(0, 7) == 0 ? -1 : classes[static_cast<std::size_t>(pick(0, classCount - 1))];
      seat(k + 1, k + 1, name(k), static_cast<std::uint32_t>(1000 + k), classId);
      if (maxLaps == 0 || pick(0, 3) == 0) continue;  // never on track
      std::vector<std::uint32_t> laps;
      const int count = pick(1, maxLaps);
      for (int lap = 1; lap <= count; ++lap) laps.push_back(lapTime(k, lap));
      drive(static_cast<std::uint32_t>(1000 + k), laps, s.loops);
    }
    classify();
    // Penalties and points sorts put competitors without laps anywhere in the list.
    if (pick(0, 1) == 1) std::shuffle(run->competitors.begin(), run->competitors.end(), rng);
    run->setSplitClasses(s.split ? 1 : 0);
    if (s.filterOn >= 0) run->filterHits(1000 + s.filterOn);
    run->printSelection = s.printSelection;
    run->setPrintDetailedLaps(s.detailedLaps);
    for (int k = 1; k <= s.comments; ++k) {
      run->comments.push_back({static_cast<std::uint32_t>(kStart / 1000) + static_cast<std::uint32_t>(k),
                               platform::formatText("comment %d", k)});
    }
    const int footTop = 1000 + s.headHeight + s.room;
    useTemplate(
        "<report leftMargin=\"1000\" rightMargin=\"1000\" topMargin=\"1000\" bottomMargin=\"1000\">"
        "<header font=\"10\" height=\"" +
        std::to_string(s.headHeight) + "\"><text value=\"HEAD\"/></header><footer font=\"10\"><text ypos=\"" +
        std::to_string(footTop) + "\" value=\"FOOT\"/></footer>" +
        (s.data ? "<data font=\"10\"" + (s.quota.empty() ? std::string() : " lines_per_page=\"" + s.quota + "\"") +
                      "><column header=\"Pos\" width=\"1500\" ref=\"pos\"/>"
                      "<column header=\"Name\" width=\"5000\" ref=\"pilot_name\"/></data>"
                : std::string()) +
        "</report>");
  }

  bool shown(const TRunCompetitor* c) const {
    return !run->isLogFilterOn() || c->getTransponder() == run->getLogFilterTransponder();
  }

  // The rows the table must print, in order: pos and name.
  std::vector<std::pair<std::u16string, std::u16string>> expectedRows() const {
    std::vector<std::vector<const TRunCompetitor*>> lists;
    if (run->getSplitClasses() != 0) {
      for (const TClassResults& results : run->classResults) {
        std::vector<const TRunCompetitor*> list;
        for (const TRunCompetitor* c : results.competitors) {
          if (shown(c)) list.push_back(c);
        }
        if (!list.empty()) lists.push_back(list);
      }
    }
    if (lists.empty()) {
      lists.emplace_back();
      for (const TRunCompetitor* c : run->competitors) {
        if (shown(c)) lists.back().push_back(c);
      }
    }
    std::vector<std::pair<std::u16string, std::u16string>> rows;
    for (const auto& list : lists) {
      for (std::size_t i = 0; i < list.size(); ++i) {
        rows.emplace_back(platform::cp1251ToUtf16(std::to_string(i + 1)), platform::cp1251ToUtf16(list[i]->getName()));
      }
    }
    return rows;
  }

  // Pos and name cells as drawn, in order: the cells of the two columns by their clips.
  std::vector<std::pair<std::u16string, std::u16string>> drawnRows() const {
    std::vector<std::pair<std::u16string, std::u16string>> rows;
    std::u16string pos;
    bool havePos = false;
    for (const platform::TPrintPage& page : document.pages()) {
      for (const platform::TDrawOp& op : page.ops) {
        const auto* t = std::get_if<platform::TTextOp>(&op);
        if (t == nullptr || !t->clip || t->line.text == u"Pos" || t->line.text == u"Name") continue;
        if (t->clip->left == 1200 && t->clip->right == 2300) {
          pos = t->line.text;
          havePos = true;
        } else if (t->clip->left == 2700 && t->clip->right == 7300 && havePos) {
          rows.emplace_back(pos, t->line.text);
          havePos = false;
        }
      }
    }
    return rows;
  }

  void checkResults(const Shape& s) {
    const std::string what = describe(s);
    ASSERT_TRUE(document.isFinished()) << what;
    ASSERT_GE(document.pageCount(), 1) << what;
    const bool table = s.data && s.printSelection != 1;
    const auto expected = table ? expectedRows() : std::vector<std::pair<std::u16string, std::u16string>>{};
    EXPECT_EQ(drawnRows(), expected) << what;

    std::map<std::u16string, int> seen;
    for (const std::u16string& text : allTexts()) ++seen[text];
    for (const TRunCompetitor* c : run->competitors) {
      const int k = c->getId() - 1;
      const bool card = s.detailedLaps != 0 && shown(c);
      for (int lap = 1; lap <= c->getLaps(); ++lap) {
        const std::u16string time = platform::cp1251ToUtf16(formatLapTime(lapTime(k, lap)));
        ASSERT_EQ(seen[time], card ? 1 : 0) << what << ": " << c->getName() << " lap " << lap;
      }
    }
    int comments = 0;
    for (const auto& [text, times] : seen) {
      if (text.find(u"  comment ") == std::u16string::npos) continue;
      EXPECT_EQ(times, 1) << what << ": " << platform::utf16ToUtf8(text);
      ++comments;
    }
    EXPECT_EQ(comments, s.comments) << what;
    expectNoBarePages(what);
  }

  // Every page after the first holds something besides head and foot.
  void expectNoBarePages(const std::string& what) const {
    for (int page = 1; page < document.pageCount(); ++page) {
      bool content = false;
      for (const platform::TDrawOp& op : document.page(page).ops) {
        const auto* t = std::get_if<platform::TTextOp>(&op);
        if (t == nullptr || (t->line.text != u"HEAD" && t->line.text != u"FOOT")) content = true;
      }
      EXPECT_TRUE(content) << what << ": page " << page + 1 << " of " << document.pageCount();
    }
  }

  void checkGrid(const Shape& s, std::mt19937& rng) {
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    run->startingGrid.clear();
    const int places = pick(0, 1) == 0 ? s.competitors : pick(0, 40);
    for (int i = 0; i < places; ++i) {
      const bool empty = run->competitors.empty() || pick(0, 5) == 0;
      run->startingGrid.push_back(empty ? nullptr
                                        : run->competitors[static_cast<std::size_t>(i) % run->competitors.size()]);
    }
    run->gridVariant = pick(0, 2);
    run->poleSide = pick(0, 1);
    paintGrid();
    const std::string what = describe(s) + platform::formatText(" grid %d variant %d", places, run->gridVariant);
    ASSERT_TRUE(document.isFinished()) << what;
    // Place numbers have the cell height H / 4: W = 19000, Q = 4750, H = 2375.
    std::vector<int> numbers;
    for (const platform::TPrintPage& page : document.pages()) {
      for (const platform::TDrawOp& op : page.ops) {
        const auto* t = std::get_if<platform::TTextOp>(&op);
        if (t != nullptr && t->font.height == 2375 / 4)
          numbers.push_back(std::stoi(platform::utf16ToUtf8(t->line.text)));
      }
    }
    std::vector<int> expected(static_cast<std::size_t>(places));
    for (int i = 0; i < places; ++i) expected[static_cast<std::size_t>(i)] = i + 1;
    EXPECT_EQ(numbers, expected) << what;
    expectNoBarePages(what);
  }
};

TEST_P(RunReportProperty, EveryPaintingEndsAndPrintsEverythingOnce) {
  std::mt19937 rng(GetParam());
  const Shape shape = generate(rng);
  build(shape, rng);
  paintResults();
  checkResults(shape);
  checkGrid(shape, rng);
}

INSTANTIATE_TEST_SUITE_P(Seeds, RunReportProperty, ::testing::Range(1u, 41u));

// Damaged and absurd templates: seeded byte edits of the shipped templates, and their numbers
// replaced by extremes. Each painting of results and grid ends, or stops with the missing
// template or the template error.
TEST_F(RunReportTest, DamagedTemplatesPaintOrStop) {
  green();
  for (int k = 0; k < 6; ++k) {
    run->startingGrid.push_back(seat(k + 1, k + 1, name(k), static_cast<std::uint32_t>(1000 + k), -1));
    std::vector<std::uint32_t> laps;
    for (int lap = 1; lap <= 3 + k; ++lap) laps.push_back(lapTime(k, lap));
    drive(static_cast<std::uint32_t>(1000 + k), laps, 2);
  }
  classify();
  run->setPrintDetailedLaps(1);
  run->comments.push_back({0, "comment"});
  std::mt19937 random(20261212);
  static const char* const extremes[] = {"0", "-1", "1", "2147483647", "-2147483648", "99999999", "-99999999"};
  int painted = 0, missing = 0, failed = 0;
  for (int round = 0; round < 300; ++round) {
    const reports::TShippedTemplate& shipped = reports::shippedTemplates[random() % reports::shippedTemplateCount];
    std::string bytes(shipped.bytes, shipped.size);
    const int edits = 1 + static_cast<int>(random() % 6);
    for (int e = 0; e < edits && !bytes.empty(); ++e) {
      const std::size_t at = random() % bytes.size();
      if (random() % 2 == 0) {
        // A number of the template becomes an extreme.
        const std::size_t digit = bytes.find_first_of("0123456789", at);
        if (digit == std::string::npos) continue;
        const std::size_t end = bytes.find_first_not_of("0123456789", digit);
        bytes.replace(digit, end - digit, extremes[random() % 7]);
      } else if (random() % 2 == 0) {
        bytes[at] = static_cast<char>(random() % 256);
      } else {
        bytes.erase(at, 1 + random() % 40);
      }
    }
    std::ofstream(reports::reportsFolder() / "damaged.xml", std::ios::binary | std::ios::trunc) << bytes;
    run->setReportTemplate("damaged.xml");
    run->setSplitClasses(static_cast<std::int32_t>(random() % 2));
    run->gridVariant = static_cast<std::int32_t>(random() % 2);
    try {
      paintResults();
      ASSERT_TRUE(document.isFinished()) << bytes;
      paintGrid();
      ASSERT_TRUE(document.isFinished()) << bytes;
      ++painted;
    } catch (const reports::TTemplateMissing&) {
      ++missing;
    } catch (const reports::TTemplateError&) {
      ++failed;
    }
  }
  EXPECT_GT(painted, 0);
  EXPECT_GT(missing, 0);
  EXPECT_GT(failed, 0);
}

}  // namespace
}  // namespace runreport
