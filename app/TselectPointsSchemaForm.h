#pragma once
// The dialog "Схема начисления очков": picks one points schema from a plain list. The caller
// fills lbSchemasList before showing it and reads the item index after OK; a double click in
// the list closes it with OK. User-interface thread only.

#include <QDialog>
#include <memory>

class QListWidget;
class QPushButton;

namespace Ui {
class TselectPointsSchemaForm;
}

class TselectPointsSchemaForm : public QDialog {
  Q_OBJECT

 public:
  explicit TselectPointsSchemaForm(QWidget* parent = nullptr);
  ~TselectPointsSchemaForm() override;

  QListWidget* lbSchemasList = nullptr;
  QPushButton* Button1 = nullptr;  // "OK"
  QPushButton* Button2 = nullptr;  // "Отмена"

 public slots:
  void lbSchemasListDblClick();

 private:
  std::unique_ptr<Ui::TselectPointsSchemaForm> ui_;
};

extern TselectPointsSchemaForm* selectPointsSchemaForm;
