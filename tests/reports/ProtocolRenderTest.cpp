// A combined protocol split by classes, with its lap grid, laid out by the program's own
// template at the program's font and written to PNG to be looked at.

#include <gtest/gtest.h>

#include <QString>

#include "QtRender.h"
#include "TempDir.h"
#include "event/TComplexProtocol.h"
#include "event/TSportEvent.h"
#include "platform/Cp1251.h"
#include "platform/DataRoot.h"
#include "reports/PageReplay.h"
#include "reports/QtMetrics.h"
#include "reports/TemplateFolder.h"

// Builds twelve competitors in memory with fourteen laps apiece, feeds them straight into the
// protocol with accumulateRow and paints the result into a print document. The checks cover only
// the page count and that each image gets written; the look of the pages is left to a person. The
// data root is process-wide state, so it is redirected before the templates are installed and put
// back at the end.
TEST(ProtocolRender, ASplitProtocolWithItsLapGrid) {
  TempDir root;
  const std::string previous = platform::dataRoot();
  platform::setDataRoot(root.path().string());
  ASSERT_GT(reports::installShippedTemplates(), 0);

  TSportEvent event;
  event.setEventName(platform::ansi("Кубок города"));
  event.appendClass(new TClassInfo(u"Микро", 1));
  event.appendClass(new TClassInfo(u"Супер", 2));
  TComplexProtocol protocol(&event);
  protocol.setTemplate("protocol.xml");
  protocol.setHeader(platform::ansi("Итоговый протокол"));
  protocol.setSplitClasses(1);
  protocol.setPrintAllLaps(1);
  for (int i = 0; i < 12; ++i) {
    TPC row;
    row.key = i;
    // Alternates 1 and 2, the ids of the two classes appended above, so each gets six rows.
    row.classId = i % 2 + 1;
    row.name = platform::ansi("Пилот ") + std::to_string(i + 1);
    row.numberText = std::to_string(10 + i);
    row.points = static_cast<float>(20 - i);
    for (int l = 0; l < 14; ++l) {
      TLapItem lap;
      // Spreads laps over 58000 to 62000 in steps of 250: row 1, lap index 2 gives 33 % 17 = 16,
      // hence 62000.
      lap.lapTime = 58000 + ((i * 7 + l * 13) % 17) * 250;
      lap.lapNumber = l + 1;
      lap.sectors = {19000 + l * 10, 20000 - l * 10, 19500};
      row.laps.push_back(lap);
      row.countedLaps.push_back(lap);
    }
    row.bestLap = 58000;
    // The minimum of each sector over the laps: the second falls by 10 a lap, reaching 20000 - 130
    // = 19870.
    row.bestSectorTimes = {19000, 19870, 19500};
    protocol.accumulateRow(row);
  }
  reports::QtMetrics metrics;
  platform::TPrintDocument document(metrics);
  protocol.printProtocol(document);
  ASSERT_GE(document.pageCount(), 2);
  for (int page = 0; page < std::min(document.pageCount(), 3); ++page) {
    const QString file = QStringLiteral(KESTROVA_RENDER_DIR "/protocol_page") + QString::number(page + 1) +
                         QStringLiteral(".png");
    EXPECT_TRUE(reports::writePng(document, page, file, metrics, 100));
  }
  platform::setDataRoot(previous);
}
