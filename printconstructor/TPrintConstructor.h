#pragma once
// The page designer: one printed sheet of up to 30 elements in page units (0.01 mm), shown
// scaled into the control and drawn on any painter for output. A host links this library,
// sets the public fields and feeds the tables through setRaceCompetitors,
// createResultsTable and setRaceResults. User-interface thread only.

#include <QWidget>
#include <map>
#include <vector>

#include "printconstructor/SheetMouse.h"
#include "printconstructor/TPrintElement.h"
#include "printconstructor/TPrintRaceCompetitors.h"
#include "printconstructor/TPrintRaceResults.h"

class QPainter;
class TPrintRunResults;
class TPrintTopResults;
class TSheetCanvas;

// How the sheet fits a control: the control less 64 pixels, filled in one direction and
// centred. A control with a side of 64 pixels or less gets a scale of 0 or below.
struct TSheetFit {
  int fitWidth = 0;
  int fitHeight = 0;
  float scale = 0.0f;
  int offsetX = 0;
  int offsetY = 0;
};
TSheetFit fitSheet(int clientWidth, int clientHeight, int pageWidth, int pageHeight, int orientation);

class TPrintConstructor : public QWidget {
  Q_OBJECT

 public:
  // A new designer holds the sample sheet; its run's start is the clock's local time.
  explicit TPrintConstructor(QWidget* parent = nullptr);
  ~TPrintConstructor() override;

  // 1 lying A4, anything else upright; repaints.
  void setOrientation(int orientation);
  // Fits the sheet into the control and draws the design view. Inside a paint event it
  // draws on that event's painter; elsewhere it asks for a paint.
  void Paint();
  // The whole sheet with its top-left corner at device (x, y) and scale device pixels per
  // page unit; printing 0 is the design view (outline, margin guides, selection frame),
  // non-zero the output. width and height are the target's size; the drawing does not
  // depend on them. A scale that is not above 0 draws nothing.
  void drawTo(QPainter* painter, int width, int height, int x, int y, float scale, int printing);
  void drawTo(TSheetCanvas& canvas, int width, int height, int x, int y, float scale, int printing);
  // Mouse editing at device point (x, y) of the control; buttons are those held. The page
  // point is taken through the view state of the last Paint, whatever a host drew since;
  // before a paint with a scale above 0 the mouse does nothing.
  void MouseDown(Qt::MouseButton button, Qt::MouseButtons buttons, int x, int y);
  void MouseMove(Qt::MouseButtons buttons, int x, int y);
  void MouseUp(Qt::MouseButton button, Qt::MouseButtons buttons, int x, int y);
  // Appends an element of the named kind with its defaults; refused on a full sheet, for a
  // second best-times or run-results element and for a name that is no kind.
  void addElement(const QString& kind);
  // Removes the element from the sheet (and from the selection) and deletes it; an element
  // not on the sheet changes nothing.
  void deleteElement(TPrintElement* element);

  // The lists are shared copy-on-write: a host's later change of its own list does not
  // reach the designer, nor the other way round.
  // The template: orientation, header switch and every element's kind, rectangle and
  // settings (no data lists). A save that cannot be written keeps the old file and
  // modified; a file that cannot be read leaves the sheet as it was. Loading empties the
  // selection and ends any drag.
  void saveToFile(const QString& path);
  void loadFromFile(const QString& path);

  void setRaceCompetitors(const TCowList<TPrintConsturctorRaceCompetitor>& list);
  void setRaceResults(const TCowList<TTableRow>& table);
  // rowCount rows of five "TXT" cells (2000 wide each, the last to the right edge).
  void createResultsTable(int rowCount);

  TCowList<TPrintConsturctorRaceCompetitor> raceCompetitors;
  TCowList<TTableRow> raceResults;
  int dragging = 0;
  int offsetX = 0;  // the last drawing's device corner of the sheet
  int offsetY = 0;
  int fitWidth = 0;
  int fitHeight = 0;
  float scale = 1.0f;  // device pixels per page unit in the last drawing
  int marginLeft = 1500;
  int marginRight = 1500;
  int marginTop = 1500;
  int marginBottom = 1500;
  int printing = 0;
  std::vector<TPrintElement*> elements;  // owned, in drawing order
  int dragX = 0;
  int dragY = 0;
  // Placeholder to replacement for the text elements, applied in key order; the host fills it.
  std::map<QString, QString> substitutions;
  int morePages = 0;
  int UpdatedFromDB = 0;
  int modified = 0;
  int page = 0;
  std::vector<TPrintElement*> selection;  // at most one, not owned
  TPrintRunResults* runResults = nullptr;
  TPrintTopResults* topResults = nullptr;
  QString clubName = QStringLiteral("ClubName");
  QString phoneNumber = QStringLiteral("PhoneNum");
  int pageWidth = 29700;
  int pageHeight = 21000;
  int PrintOrientation = 1;
  // The handle under the mouse or held in a drag (shown as the cursor), and whether it
  // moves the left or top edge.
  TSheetCursor handle = TSheetCursor::crDefault;
  int resizeFromStart = 0;
  // Where the last Paint put the sheet: the mouse maps through this.
  int viewOffsetX = 0;
  int viewOffsetY = 0;
  float viewScale = 0.0f;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void buildSampleSheet();
  // Appends an element the designer now owns; a best-times or run-results element becomes
  // topResults or runResults.
  void appendElement(TPrintElement* element);
  void drawFooter(TSheetCanvas& canvas);
  void readTemplateLine(const std::string& line, TPrintElement*& current);
  void prepareElement(TPrintElement* element);
  void setHandle(TSheetCursor cursor);

  QPainter* paintEventPainter_ = nullptr;
};
