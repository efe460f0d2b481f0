// The run window's two lists: the run log (lvRun) with its editing commands and transponder
// filter, and the results list (lvResults) with its edits, deletion and print. Every command
// acts on the displayed run as it is when the command runs; after a question or a dialog the
// run, the rows and the competitor are looked at again, since passings go on meanwhile.

#include <QAction>
#include <QCheckBox>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "controls/QtText.h"
#include "controls/TDialogs.h"
#include "controls/TRunListView.h"
#include "core/TRun.h"
#include "core/TRunCompetitor.h"
#include "core/TRunHit.h"
#include "event/TCompetitorInfo.h"
#include "event/TSportEvent.h"
#include "outputs/TRMonitorThread.h"
#include "platform/Prompts.h"
#include "timing/LostObjects.h"
#include "timing/TpenalizationListForm.h"
#include "timing/TrunForm.h"
#include "ui_TrunForm.h"

namespace {

constexpr int kFixedRunColumns = 9;
constexpr int kSectorColumnsAt = 5;

struct TRunColumnSpec {
  const char* caption;
  int tag;
  TAlignment alignment;
  int width;
};

const TRunColumnSpec kRunColumns[kFixedRunColumns] = {
    {"#", 0, taLeftJustify, 32},
    {"Поз.", COL_HIT_POSITION, taRightJustify, 45},
    {"№", COL_HIT_NUMBER, taRightJustify, 40},
    {"Имя пилота", COL_HIT_TEXT, taLeftJustify, 120},
    {"Время круга", COL_HIT_LAP_TIME, taRightJustify, 75},
    {"Круг", COL_HIT_LAP, taRightJustify, 48},
    {"Время", COL_HIT_TIME, taRightJustify, 70},
    {"Бат.", COL_HIT_VALUE, taRightJustify, 40},
    {"Датчик", COL_HIT_TRANSPONDER, taRightJustify, 50},
};

struct TResultColumnSpec {
  const char* caption;
  int tag;
  TAlignment alignment;
  int width;
};

const TResultColumnSpec kResultColumns[10] = {
    {"Поз", 0, taLeftJustify, 80},       {"№", 0, taRightJustify, 50},      {"Класс", 0, taLeftJustify, 80},
    {"Имя", 1, taLeftJustify, 110},      {"Время", 0, taRightJustify, 90},  {"Лучший круг", 0, taRightJustify, 80},
    {"Круги", 0, taRightJustify, 50},    {"Отст.", 0, taLeftJustify, 50},   {"Очки", 1, taLeftJustify, 40},
    {"Пит стопы", 0, taRightJustify, 50},
};

constexpr int kNameColumn = 3;
constexpr int kPointsColumn = 8;
constexpr int kImageSize = 16;

// ilRunLogImages: 0 empty, 1..5 the transponder cell's kinds (a dot of its own colour each).
std::vector<QPixmap> runLogImages() {
  std::vector<QPixmap> images;
  const QColor colours[] = {QColor(), QColor(0x20, 0x90, 0x20), QColor(0x20, 0x60, 0xD0), QColor(0xE0, 0x90, 0x10),
                            QColor(0xA0, 0x30, 0xC0), QColor(0xD0, 0x20, 0x20)};
  for (int i = 0; i < 6; ++i) {
    QPixmap pixmap(kImageSize, kImageSize);
    pixmap.fill(Qt::transparent);
    if (i > 0) {
      QPainter p(&pixmap);
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(Qt::NoPen);
      p.setBrush(colours[i]);
      p.drawEllipse(QRectF(3, 3, 10, 10));
      p.setPen(Qt::white);
      QFont f = p.font();
      f.setPixelSize(8);
      p.setFont(f);
      p.drawText(QRect(3, 3, 10, 10), Qt::AlignCenter, QString::number(i));
    }
    images.push_back(pixmap);
  }
  return images;
}

// competitorsStateImages: 1 the finish flag, 3 an arrow up (places gained), 4 an arrow down.
std::vector<QPixmap> competitorsStateImages() {
  std::vector<QPixmap> images;
  for (int i = 0; i < 5; ++i) {
    QPixmap pixmap(kImageSize, kImageSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    if (i == 1) {
      for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) p.fillRect(3 + x * 3, 2 + y * 3, 3, 3, (x + y) % 2 ? Qt::white : Qt::black);
      }
      p.setPen(Qt::black);
      p.drawRect(3, 2, 12, 9);
      p.drawLine(3, 2, 3, 15);
    } else if (i == 3 || i == 4) {
      p.setPen(Qt::NoPen);
      p.setBrush(i == 3 ? QColor(0x10, 0xA0, 0x30) : QColor(0xD0, 0x20, 0x20));
      if (i == 3) {
        p.drawPolygon(QPolygon({QPoint(8, 2), QPoint(14, 9), QPoint(2, 9)}));
        p.drawRect(6, 9, 4, 5);
      } else {
        p.drawPolygon(QPolygon({QPoint(8, 14), QPoint(14, 7), QPoint(2, 7)}));
        p.drawRect(6, 2, 4, 5);
      }
    }
    images.push_back(pixmap);
  }
  return images;
}

// Points as typed: "," or "." as the decimal mark; only a finite number is points.
bool parsePoints(const QString& typed, float& points) {
  QString text = typed.trimmed();
  if (text.isEmpty()) {
    points = 0;
    return true;
  }
  text.replace(QLatin1Char(','), QLatin1Char('.'));
  const QByteArray bytes = text.toLatin1();
  char* end = nullptr;
  const double value = std::strtod(bytes.constData(), &end);
  if (end == bytes.constData() || *end != '\0' || !std::isfinite(value)) return false;
  // Only plain decimal numbers: strtod also reads hexadecimal and "infinity" forms.
  for (const char ch : bytes) {
    if (!(std::isdigit(static_cast<unsigned char>(ch)) || ch == '.' || ch == '-' || ch == '+' || ch == 'e' ||
          ch == 'E')) {
      return false;
    }
  }
  if (std::fabs(value) > 3.0e38) return false;
  points = static_cast<float>(value);
  return true;
}

bool ctrlDown(Qt::KeyboardModifiers shift) { return (shift & Qt::ControlModifier) != 0; }

// A command from a pop-up menu whose objects no row shows any more (another batch folded a
// sector row into its lap, the competitor left the run) does nothing: it says which.
bool told(QWidget* owner, const QString& command, TLostObject kind, const QStringList& lost) {
  if (lost.isEmpty()) return false;
  tellObjectsLost(owner, command, kind, lost);
  return true;
}

bool told(QWidget* owner, const QString& command, TLostObject kind, const std::optional<QString>& lost) {
  return lost && told(owner, command, kind, QStringList{*lost});
}

}  // namespace

TRunListView* TrunForm::lvRun() const { return ui->lvRun; }
TEditableListView* TrunForm::lvResults() const { return ui->lvResults; }
QToolButton* TrunForm::sbUnfilter() const { return ui->sbUnfilter; }

void TrunForm::bindLists() {
  TRunListView* run = ui->lvRun;
  std::vector<TListColumn> runColumns;
  for (const TRunColumnSpec& c : kRunColumns) {
    runColumns.push_back({QString::fromUtf8(c.caption), c.width, c.alignment, c.tag});
  }
  run->setColumns(runColumns);
  run->setSelectionMode(QAbstractItemView::ExtendedSelection);
  run->setSmallImages(runLogImages());
  run->OnData = [this](TListItem& item) { lvRunData(item); };
  run->OnGetItemType = [this](int row, std::uint32_t& type) { lvRunGetItemType(row, type); };
  run->OnGetSubItemColor = [this](int row, int column, std::uint32_t& bk, std::uint32_t& text) {
    lvRunGetSubItemColor(row, column, bk, text);
  };
  run->OnGetSubItemImageIndex = [this](int row, int sub, int& index) { lvRunGetSubItemImageIndex(row, sub, index); };
  run->OnKeyDown = [this](int& key, Qt::KeyboardModifiers shift) { lvRunKeyDown(key, shift); };
  run->OnMouseMove = [this](Qt::MouseButtons, Qt::KeyboardModifiers shift, int, int) { lvRunMouseMove(shift); };
  run->OnDblClick = [this] { lvRunDblClick(); };
  // The log's pop-up commands act on the entries the menu was opened on: a passing timed
  // before them (the other controller's batch) puts a row above them while it is open.
  run->OnGetItemKey = [this](int row) {
    const TRunHit* hit = shownHit(row);
    return hit != nullptr ? TEditableListView::objectKey(hit, {hit->transponder, static_cast<qint64>(hit->time)})
                          : QVariant();
  };
  run->OnGetItemName = [this](int row) {
    const TRunHit* hit = shownHit(row);
    return hit != nullptr ? runLogEntryName(*hit) : QString();
  };

  puRun = new QMenu(this);
  puRun->setObjectName(QStringLiteral("puRun"));
  auto item = [](QMenu* menu, const char* name, const char* caption) {
    QAction* action = menu->addAction(QString::fromUtf8(caption));
    action->setObjectName(QString::fromUtf8(name));
    return action;
  };
  mDeleteItem = item(puRun, "mDeleteItem", "Удалить");
  mUndeleteItem = item(puRun, "mUndeleteItem", "Восстановить");
  puRun->addSeparator();
  N4 = item(puRun, "N4", "Исключить из результатов");
  N5 = item(puRun, "N5", "Включить в результаты");
  puRun->addSeparator();
  N10 = item(puRun, "N10", "Задать имя");
  connect(mDeleteItem, &QAction::triggered, this, &TrunForm::mDeleteItemClick);
  connect(mUndeleteItem, &QAction::triggered, this, &TrunForm::mUndeleteItemClick);
  connect(N4, &QAction::triggered, this, &TrunForm::N4Click);
  connect(N5, &QAction::triggered, this, &TrunForm::N5Click);
  connect(N10, &QAction::triggered, this, &TrunForm::N10Click);
  run->setPopupMenu(puRun);
  connect(ui->sbUnfilter, &QToolButton::clicked, this, &TrunForm::sbUnfilterClick);
  ui->sbUnfilter->setVisible(false);

  TEditableListView* results = ui->lvResults;
  std::vector<TListColumn> resultColumns;
  for (const TResultColumnSpec& c : kResultColumns) {
    resultColumns.push_back({QString::fromUtf8(c.caption), c.width, c.alignment, c.tag});
  }
  results->setColumns(resultColumns);
  results->setShowGrid(true);
  results->setSelectionMode(QAbstractItemView::ExtendedSelection);
  results->setSmallImages(competitorsStateImages());
  results->OnData = [this](TListItem& row) { lvResultsData(row); };
  results->OnGetImageIndex = [this](TListItem& row) { lvResultsGetImageIndex(row); };
  results->OnGetSubItemImageIndex = [this](int row, int sub, int& index) {
    lvResultsGetSubItemImageIndex(row, sub, index);
  };
  results->OnGetFontForItem = [this](int row, QFont& font, QColor& colour) {
    lvResultsGetFontForItem(row, font, colour);
  };
  // An open cell belongs to its competitor: a batch of passings re-sorts the standings under
  // the editor, which moves with the competitor and writes to its row, or closes unwritten
  // once no row shows it (another run shown, the entry deleted). The pop-up commands act on
  // the competitors the menu was opened on in the same way.
  results->OnGetItemKey = [this](int row) {
    const TRunCompetitor* c = shownCompetitor(row);
    return c != nullptr ? TEditableListView::objectKey(c, {c->getId(), c->getTransponder()}) : QVariant();
  };
  results->OnGetItemName = [this](int row) {
    const TRunCompetitor* c = shownCompetitor(row);
    return c != nullptr ? competitorName(*c) : QString();
  };
  results->OnDataChanged = [this](int row, int sub, const QString& text, int index) {
    lvResultsDataChanged(row, sub, text, index);
  };
  results->OnColumnClick = [this](int column) { lvResultsColumnClick(column); };
  results->OnKeyDown = [this](int& key, Qt::KeyboardModifiers shift) { lvResultsKeyDown(key, shift); };
  results->OnMouseDown = [this](Qt::MouseButton, Qt::KeyboardModifiers shift, int, int) {
    lvResultsMouseDown(shift);
  };
  results->OnDblClick = [this] { lvResultsDblClick(); };

  puCompetitors = new QMenu(this);
  puCompetitors->setObjectName(QStringLiteral("puCompetitors"));
  N2 = item(puCompetitors, "N2", "Выделить все");
  mDeleteCompetitor = item(puCompetitors, "mDeleteCompetitor", "Удалить");
  puCompetitors->addSeparator();
  mCompetiorPenalization = item(puCompetitors, "mCompetiorPenalization", "Пенализация");
  N6 = item(puCompetitors, "N6", "Комментарии");
  puCompetitors->addSeparator();
  N8 = item(puCompetitors, "N8", "Фильтр журнала заезда");
  connect(N2, &QAction::triggered, this, &TrunForm::N2Click);
  connect(mDeleteCompetitor, &QAction::triggered, this, &TrunForm::mDeleteCompetitorClick);
  connect(mCompetiorPenalization, &QAction::triggered, this, &TrunForm::mCompetiorPenalizationClick);
  connect(N6, &QAction::triggered, this, &TrunForm::N6Click);
  connect(N8, &QAction::triggered, this, &TrunForm::N8Click);
  results->setPopupMenu(puCompetitors);
  connect(ui->bPrintRunResults, &QPushButton::clicked, this, &TrunForm::bPrintRunResultsClick);
}

TRunHit* TrunForm::shownHit(int row) const {
  TRun* run = displayedRun();
  if (run == nullptr || row < 0) return nullptr;
  return run->getHit(static_cast<std::uint32_t>(row));
}

TRunCompetitor* TrunForm::shownCompetitor(int row) const {
  TRun* run = displayedRun();
  if (run == nullptr || row < 0) return nullptr;
  return run->getCompetitor(static_cast<std::uint32_t>(row));
}

// ---- The run log ----

// The row the single-entry commands act on: the first selected row (where its entry stands
// now, from the pop-up menu), never the cursor row left behind once the selection is gone
// (after a manual passing or a multi-row delete).
int TrunForm::firstSelectedRunRow() const {
  const std::vector<int> rows = ui->lvRun->commandRows();
  return rows.empty() ? -1 : rows.front();
}

void TrunForm::lvRunData(TListItem& item) {
  item.Caption = QString::number(item.Index + 1);
  const TRunHit* hit = shownHit(item.Index);
  if (hit == nullptr) return;
  const std::vector<TListColumn> columns = ui->lvRun->Columns();
  for (std::size_t c = 1; c < columns.size(); ++c) item.SubItems << kqt::fromAnsi(hit->hitCellText(columns[c].Tag));
}

void TrunForm::lvRunGetItemType(int row, std::uint32_t& type) {
  TRun* run = displayedRun();
  if (run == nullptr || row < 0 || row >= run->hitCount()) return;
  if (const TRunHit* hit = shownHit(row)) type = hit->flags;
}

void TrunForm::lvRunGetSubItemColor(int row, int column, std::uint32_t& bkColor, std::uint32_t& textColor) {
  const TRunHit* hit = shownHit(row);
  if (hit == nullptr) return;
  const int tag = ui->lvRun->columnTag(column);
  if (tag == 0) return;
  hit->hitCellColor(tag, textColor, bkColor);
}

void TrunForm::lvRunGetSubItemImageIndex(int row, int subItem, int& index) {
  const TRunHit* hit = shownHit(row);
  if (hit == nullptr || !(hit->flags & HIT_PASSING)) return;
  if (ui->lvRun->columnTag(subItem + 1) != COL_HIT_TRANSPONDER) return;
  index = 5 - static_cast<int>((hit->kind & 0xF) % 5);
}

void TrunForm::checkboxShowSectorsClick() {
  TRunListView* list = ui->lvRun;
  std::vector<TListColumn> columns = list->Columns();
  TRun* run = displayedRun();
  if (ui->checkboxShowSectors->isChecked()) {
    if (run == nullptr) return;
    // The nine fixed columns, then S1..Sn between "Время круга" and "Круг".
    std::vector<TListColumn> fixed;
    for (const TListColumn& c : columns) {
      if (c.Tag >= 0) fixed.push_back(c);
    }
    const int n = run->maxSectorCount();
    std::vector<TListColumn> rebuilt(fixed.begin(), fixed.begin() + std::min<std::ptrdiff_t>(kSectorColumnsAt, fixed.size()));
    for (int k = 0; k < n; ++k) {
      rebuilt.push_back({QStringLiteral("S%1").arg(k + 1), 50, taRightJustify, ~k});
    }
    for (std::size_t i = kSectorColumnsAt; i < fixed.size(); ++i) rebuilt.push_back(fixed[i]);
    columns = std::move(rebuilt);
  } else {
    std::erase_if(columns, [](const TListColumn& c) { return c.Tag < 0; });
  }
  list->setUpdatesEnabled(false);
  list->setColumns(columns);
  list->setUpdatesEnabled(true);
  list->viewport()->update();
}

void TrunForm::afterLogEdit() {
  refreshRunRows();
  logic_->refreshResults();
  repaintSchedules();
  refreshScoreboard();
}

void TrunForm::mDeleteItemClick() {
  TRun* run = displayedRun();
  if (run == nullptr) return;
  const QString command = mDeleteItem->text();
  if (!runLogCtrlDown) {
    if (told(this, command, TLostObject::RunLogEntry, ui->lvRun->lostFirstCommandRow())) return;
    const int row = firstSelectedRunRow();
    if (row >= 0) run->deleteHit(static_cast<std::uint32_t>(row));
  } else {
    if (told(this, command, TLostObject::RunLogEntry, ui->lvRun->lostCommandRows())) return;
    // The selected entries first, then each deleted at the row it holds by then, so every
    // selected entry goes once whether or not a filter is set.
    std::vector<TRunHit*> chosen;
    std::vector<int> indexes = ui->lvRun->commandRows();
    std::sort(indexes.begin(), indexes.end());
    for (const int row : indexes) {
      if (TRunHit* hit = run->getHit(static_cast<std::uint32_t>(row))) chosen.push_back(hit);
    }
    for (TRunHit* hit : chosen) {
      const std::vector<TRunHit*>& display = run->displayList();
      const auto at = std::find(display.begin(), display.end(), hit);
      if (at == display.end()) continue;
      run->deleteHitAt(static_cast<std::uint32_t>(at - display.begin()));
    }
    // One rewrite for the whole selection, so the deletions survive a crash.
    run->saveHits();
    ui->lvRun->clearSelection();
  }
  afterLogEdit();
}

void TrunForm::mUndeleteItemClick() {
  TRun* run = displayedRun();
  if (run == nullptr) return;
  if (told(this, mUndeleteItem->text(), TLostObject::RunLogEntry, ui->lvRun->lostFirstCommandRow())) return;
  const int row = firstSelectedRunRow();
  if (row >= 0) run->undeleteHit(static_cast<std::uint32_t>(row));
  afterLogEdit();
}

void TrunForm::N4Click() {
  TRun* run = displayedRun();
  if (run == nullptr) return;
  if (told(this, N4->text(), TLostObject::RunLogEntry, ui->lvRun->lostFirstCommandRow())) return;
  const int row = firstSelectedRunRow();
  if (row >= 0) run->setHitExcluded(static_cast<std::uint32_t>(row), 1);
  refreshRunRows();
  logic_->refreshResults();
  refreshScoreboard();
}

void TrunForm::N5Click() {
  TRun* run = displayedRun();
  if (run == nullptr) return;
  if (told(this, N5->text(), TLostObject::RunLogEntry, ui->lvRun->lostFirstCommandRow())) return;
  const int row = firstSelectedRunRow();
  if (row >= 0) run->setHitExcluded(static_cast<std::uint32_t>(row), 0);
  refreshRunRows();
  logic_->refreshResults();
  refreshScoreboard();
}

void TrunForm::N10Click() {
  TRun* run = displayedRun();
  if (run == nullptr) return;
  const QString command = N10->text();
  if (told(this, command, TLostObject::RunLogEntry, ui->lvRun->lostCommandRows())) return;
  std::vector<int> rows = ui->lvRun->commandRows();
  std::sort(rows.begin(), rows.end());
  std::vector<TRunHit*> chosen;
  QStringList names;
  for (const int row : rows) {
    TRunHit* hit = run->getHit(static_cast<std::uint32_t>(row));
    if (hit != nullptr && (hit->flags & HIT_PASSING)) {
      chosen.push_back(hit);
      names << runLogEntryName(*hit);
    }
  }
  if (chosen.empty()) return;
  const std::uint32_t first = chosen.front()->transponder;
  for (const TRunHit* hit : chosen) {
    if (hit->transponder == first) continue;
    if (platform::showPrompt(static_cast<QWidget*>(this), kqt::toAnsi(QStringLiteral("Выбраны разные пилоты.\r\nПереименовать?")),
                             std::string(), platform::TPromptIcon::Question,
                             platform::TPromptButtons::YesNo) != platform::TPromptAnswer::Yes) {
      return;
    }
  }
  QString name = kqt::fromAnsi(chosen.front()->getText());
  if (!kqt::dialogs().inputText(this, QStringLiteral("Имя пилота"), QStringLiteral("Имя"), name)) return;
  // The log may have changed while the box was open: the name goes to every entry chosen or
  // to none.
  QStringList lost;
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    const bool inLog = displayedRun() == run &&
                       std::find(run->runLog().begin(), run->runLog().end(), chosen[i]) != run->runLog().end();
    if (!inLog) lost << names[static_cast<qsizetype>(i)];
  }
  if (told(this, command, TLostObject::RunLogEntry, lost)) return;
  const std::string text = kqt::toAnsi(name);
  for (TRunHit* hit : chosen) hit->setText(text);
  // The name is stored with its entries in the hits file: written now, it survives a crash.
  run->saveHits();
  repaintRunList();
}

void TrunForm::filterBy(std::uint32_t transponder) {
  TRun* run = displayedRun();
  if (run == nullptr) return;
  run->filterHits(static_cast<std::int32_t>(transponder));
  refreshRunRows();
  ui->sbUnfilter->setVisible(true);
}

void TrunForm::lvRunDblClick() {
  if (!runLogCtrlDown || displayedRun() == nullptr) return;
  if (const TRunHit* hit = shownHit(ui->lvRun->getSelectedItem())) filterBy(hit->transponder);
}

void TrunForm::lvResultsMouseDown(Qt::KeyboardModifiers /*shift*/) {
  resultsCtrlDown = ctrlDown(QGuiApplication::keyboardModifiers());
}

void TrunForm::lvResultsDblClick() {
  if (!resultsCtrlDown || displayedRun() == nullptr) return;
  if (told(this, N8->text(), TLostObject::Competitor, ui->lvResults->lostCommandItem())) return;
  // From the pop-up menu: the competitor it was opened on.
  if (const TRunCompetitor* c = shownCompetitor(ui->lvResults->commandItem())) filterBy(c->getTransponder());
}

void TrunForm::N8Click() {
  resultsCtrlDown = true;
  lvResultsDblClick();
}

void TrunForm::sbUnfilterClick() {
  if (TRun* run = displayedRun()) run->filterHits(-1);
  refreshRunRows();
  ui->sbUnfilter->setVisible(false);
}

void TrunForm::lvRunKeyDown(int& key, Qt::KeyboardModifiers shift) {
  if (key != Qt::Key_Delete) return;
  if (ctrlDown(shift)) {
    mUndeleteItemClick();
  } else {
    mDeleteItemClick();
  }
  key = 0;
}

void TrunForm::lvRunMouseMove(Qt::KeyboardModifiers /*shift*/) {
  runLogCtrlDown = ctrlDown(QGuiApplication::keyboardModifiers());
}

// ---- The results list ----

void TrunForm::lvResultsData(TListItem& item) {
  item.Caption = QString::number(item.Index + 1);
  TRun* run = displayedRun();
  const TRunCompetitor* c = shownCompetitor(item.Index);
  if (c == nullptr) return;
  if (const int p = c->getPositionPenalty(); p != 0) {
    item.Caption += QStringLiteral("          (%1%2)").arg(p > 0 ? QStringLiteral("+") : QString()).arg(p);
  }
  QString className;
  if (event_ != nullptr) {
    if (const TCompetitorInfo* info = event_->findCompetitorById(c->getId())) {
      className = kqt::fromAnsi(event_->getClassShortName(info->getClassId()));
    }
  }
  item.SubItems << kqt::fromAnsi(c->numberText()) << className << kqt::fromAnsi(c->getName())
                << kqt::fromAnsi(c->formatRaceTime(run->getSortMode() == SORT_SUM_OF_LAPS ? 2 : 1))
                << kqt::fromAnsi(c->formatRaceTime(0)) << kqt::fromAnsi(c->lapsText())
                << kqt::fromAnsi(c->formatGap(run->getSortMode(), 0)) << kqt::fromAnsi(c->pointsText())
                << kqt::fromAnsi(c->auxNumberText());
}

void TrunForm::lvResultsGetImageIndex(TListItem& item) {
  const TRunCompetitor* c = shownCompetitor(item.Index);
  item.ImageIndex = c != nullptr && c->getState() == 1 ? 1 : -1;
}

void TrunForm::lvResultsGetSubItemImageIndex(int row, int subItem, int& index) {
  const TRunCompetitor* c = shownCompetitor(row);
  if (c == nullptr || subItem != 0) return;
  if (c->positionChange < 0) index = 3;
  if (c->positionChange > 0) index = 4;
}

void TrunForm::lvResultsGetFontForItem(int row, QFont& /*font*/, QColor& colour) {
  const TRunCompetitor* c = shownCompetitor(row);
  colour = c != nullptr && c->getState() == 0 ? QColor(0x80, 0x80, 0x80) : QColor(Qt::black);
}

void TrunForm::lvResultsDataChanged(int row, int subItem, const QString& text, int /*dataIndex*/) {
  TRun* run = displayedRun();
  // The list hands the row that shows the competitor whose cell was opened.
  TRunCompetitor* c = shownCompetitor(row);
  if (c != nullptr && subItem == kNameColumn) {
    c->setName(kqt::toAnsi(text));
    if (run == activeRun() && rMonitorThread != nullptr) {
      rMonitorThread->sendCompetitor(static_cast<std::int32_t>(c->getTransponder()), text.toStdU16String());
      // Out at once, not with the next batch of passings.
      rMonitorThread->commitRecords();
    }
  } else if (c != nullptr && subItem == kPointsColumn) {
    float points = 0;
    if (parsePoints(text, points)) c->setPoints(points);
  }
  logic_->refreshResults();
}

void TrunForm::lvResultsColumnClick(int column) {
  TRun* run = displayedRun();
  if (run == nullptr) return;
  run->setSortColumn(column);
  repaintResults();
}

void TrunForm::lvResultsKeyDown(int& key, Qt::KeyboardModifiers /*shift*/) {
  if (key != Qt::Key_Delete) return;
  key = 0;
  mDeleteCompetitorClick();
}

void TrunForm::N2Click() { ui->lvResults->selectAll(); }

void TrunForm::mDeleteCompetitorClick() {
  const QString command = mDeleteCompetitor->text();
  if (told(this, command, TLostObject::Competitor, ui->lvResults->lostCommandRows())) return;
  // The competitors chosen, before the question: passings re-sort the rows while it is open.
  TRun* run = displayedRun();
  std::vector<std::pair<std::int32_t, QString>> chosen;
  if (run != nullptr) {
    std::vector<int> rows = ui->lvResults->commandRows();
    std::sort(rows.begin(), rows.end());
    for (const int row : rows) {
      if (const TRunCompetitor* c = run->getCompetitor(static_cast<std::uint32_t>(row)))
        chosen.emplace_back(c->getId(), competitorName(*c));
    }
  }
  if (platform::showPrompt(static_cast<QWidget*>(this), kqt::toAnsi(QStringLiteral("Удалить из списка участников?")),
                           kqt::toAnsi(QStringLiteral("Подтверждение")), platform::TPromptIcon::Warning,
                           platform::TPromptButtons::YesNo) != platform::TPromptAnswer::Yes) {
    return;
  }
  // Each chosen competitor still in the shown run, or none is taken out.
  QStringList lost;
  for (const auto& [id, name] : chosen) {
    const bool there = run != nullptr && displayedRun() == run &&
                       std::any_of(run->competitors.begin(), run->competitors.end(),
                                   [id = id](const TRunCompetitor* c) { return c->getId() == id; });
    if (!there) lost << name;
  }
  if (told(this, command, TLostObject::Competitor, lost)) return;
  if (run != nullptr) {
    for (const auto& [id, name] : chosen) run->deleteCompetitor(id);
  }
  if (event_ != nullptr) event_->save(std::string(), 0);
  logic_->refreshResults();
  ui->lvResults->clearSelection();
}

void TrunForm::N6Click() {
  if (penalizationListForm != nullptr) penalizationListForm->showFor(this);
}

void TrunForm::bPrintRunResultsClick() {
  TRun* run = displayedRun();
  if (run == nullptr) return;
  // The print flag first: from now on the report's race date is the run's own.
  run->setPrintFlag(1);
  if (run->getSplitClasses() != 0) run->classGaps();
  if (calls.showPrintPreview) calls.showPrintPreview(run);
  // The preview's modal loop lets the event go; the run is cleared only if it still exists.
  if (event_ != nullptr && displayedRun() == run) run->clearClassGaps();
}
