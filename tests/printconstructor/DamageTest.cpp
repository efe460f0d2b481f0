// Any int a template may hold in a count or a rectangle, drawn at screen and 600-dpi
// scales: nothing overflows (the sanitizers watch), nothing freezes, and what reaches the
// canvas stays within the device.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <climits>
#include <functional>

#include "SampleHost.h"
#include "SheetTestSupport.h"

using platform::TRect;

namespace {

// One kind of damage: set writes the given int to the places it covers, and name identifies it in
// the failure trace.
struct Field {
  const char* name;
  std::function<void(TPrintConstructor&, int)> set;
};

// Wraps a setter for one element type into one for the whole designer. The kind comparison is what
// makes the static_cast valid, so T and kind have to name the same element type; the compiler does
// not check the pairing. Only the pointer to kind is kept, so pass a literal or something else
// that outlives the returned function.
template <typename T>
std::function<void(TPrintConstructor&, int)> onEach(std::function<void(T&, int)> set, const char16_t* kind) {
  return [set, kind](TPrintConstructor& designer, int value) {
    for (TPrintElement* e : designer.elements) {
      if (e->kind == QString::fromUtf16(kind)) set(*static_cast<T*>(e), value);
    }
  };
}

std::vector<Field> fields() {
  std::vector<Field> all;
  // Pointers to members let one lambda serve all four geometry fields, on elements of whatever
  // kind.
  const std::pair<const char*, int TPrintElement::*> geometry[] = {{"x", &TPrintElement::x},
                                                                   {"y", &TPrintElement::y},
                                                                   {"width", &TPrintElement::width},
                                                                   {"height", &TPrintElement::height}};
  for (const auto& [name, member] : geometry) {
    all.push_back({name, [member](TPrintConstructor& d, int v) {
                     for (TPrintElement* e : d.elements) e->*member = v;
                   }});
  }
  all.push_back({"page", [](TPrintConstructor& d, int v) { d.page = v; }});
  all.push_back({"margins",
                 [](TPrintConstructor& d, int v) { d.marginLeft = d.marginRight = d.marginTop = d.marginBottom = v; }});
  all.push_back(
      {"TopCount", onEach<TPrintTopResults>([](TPrintTopResults& e, int v) { e.TopCount = v; }, u"printTopResults")});
  all.push_back({"top font sizes",
                 onEach<TPrintTopResults>([](TPrintTopResults& e, int v) { e.titleFontSize = e.tableFontSize = v; },
                                          u"printTopResults")});
  all.push_back(
      {"ColCount", onEach<TPrintRunResults>([](TPrintRunResults& e, int v) { e.ColCount = v; }, u"printRunResults")});
  all.push_back({"LapsPerPage",
                 onEach<TPrintRunResults>([](TPrintRunResults& e, int v) { e.LapsPerPage = v; }, u"printRunResults")});
  all.push_back(
      {"firstLap", onEach<TPrintRunResults>([](TPrintRunResults& e, int v) { e.firstLap = v; }, u"printRunResults")});
  all.push_back({"timeDigits",
                 onEach<TPrintRunResults>([](TPrintRunResults& e, int v) { e.timeDigits = v; }, u"printRunResults")});
  all.push_back({"run font sizes",
                 onEach<TPrintRunResults>([](TPrintRunResults& e, int v) { e.titleFontSize = e.tableFontSize = v; },
                                          u"printRunResults")});
  // Replaces the laps by five equal ones, so sums and differences of extreme values come up as
  // well as the values themselves.
  all.push_back({"laps and times", onEach<TPrintRunResults>(
                                       [](TPrintRunResults& e, int v) {
                                         for (auto& c : e.competitors) {
                                           c.laps.assign(5, v);
                                           c.bestLap = v;
                                           c.gap = v;
                                         }
                                       },
                                       u"printRunResults")});
  all.push_back({"RaceCompetitorsPerPage",
                 onEach<TPrintRaceCompetitors>([](TPrintRaceCompetitors& e, int v) { e.RaceCompetitorsPerPage = v; },
                                               u"printRaceCompetitors")});
  all.push_back(
      {"RaceResultsPerPage",
       onEach<TPrintRaceResults>([](TPrintRaceResults& e, int v) { e.RaceResultsPerPage = v; }, u"printRaceResults")});
  all.push_back({"text FontSize", onEach<TPrintText>([](TPrintText& e, int v) { e.FontSize = v; }, u"printText")});
  all.push_back({"cells", [](TPrintConstructor& d, int v) {
                   for (TTableRow& row : d.raceResults) {
                     row.height = v;
                     for (TTableCell& cell : row.cells) cell.width = v;
                   }
                 }});
  return all;
}

// Edges count as inside: a rectangle equal to the outer one passes.
bool within(const TRect& inner, const TRect& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

bool within(platform::TPoint p, const TRect& outer) {
  return p.x >= outer.left && p.x <= outer.right && p.y >= outer.top && p.y <= outer.bottom;
}

// A device with the scale and offset to draw at. Sheet units are hundredths of a millimetre, 2540
// to the inch, so at 600 dpi a sheet of 29700 by 21000 becomes 7015.7 by 4960.6 pixels, which the
// 7016 by 4961 device just holds.
struct View {
  const char* name;
  TRect device;
  float scale;
  int x, y;
};

}  // namespace

TEST(Damage, AnyIntInACountOrRectangleDrawsBoundedAndSafely) {
  const View views[] = {{"screen", {0, 0, 1088, 806}, 1024.0f / 29700.0f, 32, 40},
                        {"600 dpi", {0, 0, 7016, 4961}, 600.0f / 2540.0f, 0, 0}};
  // The two ends of int are where adding, scaling or negating overflows first: -INT_MIN does not
  // fit in an int. -1 and 0 stand for counts and sizes that are not usable.
  const int values[] = {INT_MIN, -1, 0, INT_MAX};
  for (const Field& field : fields()) {
    for (int value : values) {
      // A new designer for each value keeps the damage of one round out of the next.
      TPrintConstructor designer;
      samplehost::fill(designer, 60);
      // The damage comes after the filling, because the element setters walk the elements present
      // and would change nothing on an empty sheet.
      field.set(designer, value);
      // Selecting an element, in its own flag and in the list, brings the selection frame into the
      // design view, so damaged geometry goes through that drawing code too.
      designer.elements[0]->selected = 1;
      designer.selection = {designer.elements[0]};
      for (const View& view : views) {
        SCOPED_TRACE(testing::Message() << field.name << " = " << value << " at " << view.name);
        for (int printing : {0, 1}) {
          TRecordingCanvas canvas(view.device);
          designer.drawTo(canvas, view.device.right, view.device.bottom, view.x, view.y, view.scale, printing);
          const auto& ops = canvas.ops();
          // Bounds the work as well as the output: a count of INT_MAX must not turn into that many
          // operations.
          EXPECT_LT(ops.size(), 20000u);
          for (const TSheetOp& op : ops) {
            // A wide pen may have its centre line somewhat outside the device, so lines and
            // rectangles get the pen width plus 2 as slack. Width 3 gives 5, and a device from 0
            // to 1088 allows -5 to 1093. The upper clamp keeps these sums within int even for a
            // damaged pen width.
            const int margin = std::clamp(op.state.penWidth, 1, 1 << 20) + 2;
            const TRect reach{view.device.left - margin, view.device.top - margin, view.device.right + margin,
                              view.device.bottom + margin};
            switch (op.kind) {
              case TSheetOp::Line:
                EXPECT_TRUE(within(op.from, reach) && within(op.to, reach)) << op.from << op.to;
                break;
              case TSheetOp::FillRect:
              case TSheetOp::Rectangle:
                EXPECT_TRUE(within(op.rect, reach)) << op.rect;
                break;
              // Text and images are judged by their clip rectangle, not by where they are placed:
              // the clip limits what can show, and it gets no slack.
              case TSheetOp::Text:
              case TSheetOp::StretchDraw:
                EXPECT_TRUE(within(op.clip, view.device)) << op.clip;
                break;
            }
          }
        }
      }
      // And the same on a real painter at screen size.
      QImage image(1088, 806, QImage::Format_RGB32);
      // A new QImage has uninitialised pixels, so it is filled before anything is painted on it.
      image.fill(Qt::white);
      QPainter painter(&image);
      designer.drawTo(&painter, image.width(), image.height(), 32, 40, 1024.0f / 29700.0f, 0);
    }
  }
}
