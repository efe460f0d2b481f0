#pragma once
// The page "Протоколы" of the main window: the event's combined protocols, the settings of
// the selected one and its preview. Selecting a row fills the settings once (no handler runs
// on the fill), saves the event once and builds the protocol once. The open event is read
// through currentEvent, which the program binds to the main window's.

#include <QWidget>
#include <functional>
#include <memory>

class TComplexProtocol;
class TEditableListView;
class TSportEvent;
struct TListItem;

namespace Ui {
class TprotocolsForm;
}

namespace reports {
class TPrintPreview;
}

class TprotocolsForm : public QWidget {
  Q_OBJECT

 public:
  explicit TprotocolsForm(QWidget* parent = nullptr);
  ~TprotocolsForm() override;

  // The open event (null when none); bound by the program.
  std::function<TSportEvent*()> currentEvent;

  TEditableListView* lvProtocols() const;
  reports::TPrintPreview* ppProtocols() const { return ppProtocols_; }

 public slots:
  // Places the form into the main window's protocols panel and fills the template list.
  void FormCreate(QWidget* protPanel);
  void FormShow();
  void refreshDataForuse();
  void lvProtocolsData(TListItem& item);
  void lvProtocolsSelectItem(int itemIndex, bool selected);
  void lvProtocolsDataChanged(int itemIndex, int subItemIndex, const QString& text, int dataIndex);
  void N6Click();
  void N7Click();
  void N8Click();
  void cbDataForuseClickCheck();
  void cbReportTemplateChange();
  void mReportHeaderChange();
  void cbSortCriteriaChange();
  void cbSplitClassesClick();
  void cbPrintAllLapsClick();
  void bMakeReportClick();
  void cbPrintersListChange();
  void Button1Click();
  void SpeedButton1Click();
  void SpeedButton2Click();

 private:
  TSportEvent* event() const;
  TComplexProtocol* selectedProtocol() const;
  void fillFrom(const TComplexProtocol* protocol);
  void showNoPages();

  std::unique_ptr<Ui::TprotocolsForm> ui;
  reports::TPrintPreview* ppProtocols_ = nullptr;
  bool reselecting_ = false;
};

extern TprotocolsForm* protocolsForm;
