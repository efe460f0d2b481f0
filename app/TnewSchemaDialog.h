#pragma once
// The dialog "Схема начисления очков": one points schema's name and its points by place,
// edited in place. The dialog edits `points` and eName only; its opener copies a schema in
// before and out after OK. Both keep their last contents between uses. User-interface
// thread only.

#include <QDialog>
#include <memory>
#include <vector>

class QLineEdit;
class QPushButton;
class TEditableListView;
struct TListItem;

namespace Ui {
class TnewSchemaDialog;
}

class TnewSchemaDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TnewSchemaDialog(QWidget* parent = nullptr);
  ~TnewSchemaDialog() override;

  QLineEdit* eName = nullptr;
  TEditableListView* lvSchema = nullptr;
  QPushButton* Button3 = nullptr;  // "Места"
  QPushButton* Button1 = nullptr;  // "OK"
  QPushButton* Button2 = nullptr;  // "Отмена"

  // The points of the schema being edited; points[i] for place i + 1.
  std::vector<float> points;

  void lvSchemaData(TListItem& item) const;
  void lvSchemaDataChanged(int itemIndex, int subItemIndex, const QString& text, int dataIndex);

 public slots:
  void FormShow();
  void Button3Click();

 protected:
  void showEvent(QShowEvent* event) override;
  // Points still being typed in a place go with OK and are dropped otherwise: the editor
  // never outlives the dialog into the next schema.
  void done(int result) override;

 private:
  std::unique_ptr<Ui::TnewSchemaDialog> ui_;
};

extern TnewSchemaDialog* newSchemaDialog;
