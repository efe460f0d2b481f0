/*
 * Edits a list of points by place through a virtual-style list: the rows hold no data, and
 * `points` is the single source. Showing the dialog sizes the list from `points`, lvSchemaData()
 * supplies the text of a row, and lvSchemaDataChanged() writes an edited value back.
 * Button3Click() starts a new list of a chosen length. Closing passes through done(), which
 * settles an open cell editor first.
 */
#include "app/TnewSchemaDialog.h"

#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <optional>

#include "app/TPointsRules.h"
#include "controls/QtText.h"
#include "controls/TDialogs.h"
#include "controls/TEditableListView.h"
#include "event/TPointsSchemas.h"
// The generated setupUi names its parameter like the form's global instance.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include "ui_TnewSchemaDialog.h"
#pragma GCC diagnostic pop

TnewSchemaDialog* newSchemaDialog = nullptr;

TnewSchemaDialog::TnewSchemaDialog(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::TnewSchemaDialog>()) {
  ui_->setupUi(this);
  eName = ui_->eName;
  lvSchema = ui_->lvSchema;
  Button3 = ui_->Button3;
  Button1 = ui_->Button1;
  Button2 = ui_->Button2;
  setFixedSize(315, 437);
  lvSchema->setColumns(
      {{QStringLiteral("Место"), 60, taLeftJustify, 0}, {QStringLiteral("Количество очков"), 120, taLeftJustify, 1}});
  lvSchema->setShowGrid(true);
  lvSchema->setSelectionMode(QAbstractItemView::SingleSelection);
  lvSchema->OnData = [this](TListItem& item) { lvSchemaData(item); };
  lvSchema->OnDataChanged = [this](int row, int subItem, const QString& text, int index) {
    lvSchemaDataChanged(row, subItem, text, index);
  };
  connect(Button3, &QPushButton::clicked, this, &TnewSchemaDialog::Button3Click);
  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
  connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

TnewSchemaDialog::~TnewSchemaDialog() {
  // Clears the global only if it names this instance, so destroying another one leaves it intact.
  if (newSchemaDialog == this) newSchemaDialog = nullptr;
}

void TnewSchemaDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous show events come from the window system, such as restoring a minimised window, and
  // need no refill.
  if (!event->spontaneous()) FormShow();
}

void TnewSchemaDialog::done(int result) {
  // Must run before QDialog::done(), so that a value still being typed reaches `points` before the
  // opener sees the result.
  if (lvSchema->isEditing()) lvSchema->endEdit(result == QDialog::Accepted ? 1 : 0);
  QDialog::done(result);
}

void TnewSchemaDialog::FormShow() {
  lvSchema->setItemCount(static_cast<int>(points.size()));
  lvSchema->viewport()->update();
}

void TnewSchemaDialog::lvSchemaData(TListItem& item) const {
  if (item.Index < 0 || static_cast<std::size_t>(item.Index) >= points.size()) return;
  // Places count from 1: index 0 is shown as "1".
  item.Caption = QString::number(item.Index + 1);
  item.SubItems << kqt::fromAnsi(formatPoints(points[static_cast<std::size_t>(item.Index)]));
}

void TnewSchemaDialog::lvSchemaDataChanged(int itemIndex, int, const QString& text, int) {
  // Text that does not read as points leaves the old value in place.
  const std::optional<float> value = pointsRules::readPoints(text);
  if (!value || itemIndex < 0 || static_cast<std::size_t>(itemIndex) >= points.size()) return;
  points[static_cast<std::size_t>(itemIndex)] = *value;
}

void TnewSchemaDialog::Button3Click() {
  QString text;
  if (!kqt::dialogs().inputText(this, QStringLiteral("Количество мест в схеме"), QStringLiteral("Значение"), text))
    return;
  const std::optional<int> places = pointsRules::readPlaces(text);
  if (!places) return;
  // Discards all existing points, even when the count grows: 25 and 18 with 3 places entered
  // become 0, 0, 0. Cancelling or an unreadable number has already returned above.
  points.assign(static_cast<std::size_t>(*places), 0.0f);
  lvSchema->setItemCount(*places);
  lvSchema->viewport()->update();
}
