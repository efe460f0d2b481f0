#pragma once
// The page "Протоколы" of the main window: the event's combined protocols, the settings of
// the selected one and its preview. Selecting a row fills the settings once (no handler runs
// on the fill), saves the event once and builds the protocol once. The settings and the
// preview always belong to the selected protocol, or are empty while none is selected. The
// protocol is laid out on a thread of its own from a copy of what it reads, so the window
// goes on while a race is timed. The open event is read through calls.currentEvent, which
// the program binds to the main window's.

#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "controls/TFormCalls.h"

class TComplexProtocol;
class TEditableListView;
class TSportEvent;
struct TListItem;

namespace Ui {
class TprotocolsForm;
}

namespace reports {
class TPageView;
}

// What the page asks of the others, bound by the program's wiring; an unbound query answers
// null.
struct TprotocolsFormCalls {
  // The main window's open event; null while none is open.
  std::function<TSportEvent*()> currentEvent;

  std::array<kqt::TFormCall, 1> every() const { return {{{"currentEvent", currentEvent}}}; }
};
static_assert(kqt::listsEveryCall<TprotocolsFormCalls>);

class TprotocolsForm : public QWidget {
  Q_OBJECT

 public:
  explicit TprotocolsForm(QWidget* parent = nullptr);
  ~TprotocolsForm() override;

  TprotocolsFormCalls calls;

  TEditableListView* lvProtocols() const;
  reports::TPageView* ppProtocols() const { return ppProtocols_; }

 public slots:
  // Places the form into the main window's protocols panel and fills the template list.
  void FormCreate(QWidget* protPanel);
  void FormShow();
  // The main window has opened an event: its protocols are the rows, none selected, the
  // settings and the preview empty.
  void eventOpened();
  // The open event is about to be deleted: no row, setting or page of it is left.
  void currentEventClosing();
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

 protected:
  // Leaving the page lets the protocol's pages go: showing it again lays the protocol out anew.
  void hideEvent(QHideEvent* event) override;

 private:
  TSportEvent* event() const;
  TComplexProtocol* selectedProtocol() const;
  void fillFrom(const TComplexProtocol* protocol);
  // The settings show no protocol: nothing a handler could write back.
  void clearSettings();
  // No pages and no protocol shown; why, for a print that waited for them.
  void showNoPages(const QString& why);
  // Selects the row (-1: none) and fills the settings and the preview from its protocol, or
  // empties both (why as for showNoPages).
  void showRow(int row, const QString& why = QString());
  // The page buttons follow the preview's layout; a print asked meanwhile goes on its pages.
  void pagesSettled(bool layingOut);
  struct TWaitingPrint;
  // The preview goes on to the protocol (null: none): the prints still waiting for another
  // protocol's pages are called off and handed back, to be told (tellCalledOff).
  std::vector<TWaitingPrint> showingProtocol(const TComplexProtocol* protocol);
  // Tells the operator which protocol was not printed and why: it was deleted, or why.
  void tellCalledOff(const std::vector<TWaitingPrint>& prints, const QString& why);
  // Prints the pages shown, titled name; copies as typed, none when no number was.
  void printShown(const QString& name, std::optional<int> copies);

  // A "Распечатать" asked while the pages were being made: it prints the pages of that
  // protocol once they are shown, with the copies typed at the click.
  struct TWaitingPrint {
    const TComplexProtocol* protocol = nullptr;  // compared, never read: it may be gone
    QString name;
    std::optional<int> copies;
  };

  std::unique_ptr<Ui::TprotocolsForm> ui;
  reports::TPageView* ppProtocols_ = nullptr;
  bool reselecting_ = false;
  // The protocol whose pages the preview shows or makes; null for none.
  const TComplexProtocol* shownProtocol_ = nullptr;
  std::vector<TWaitingPrint> waitingPrints_;
};

extern TprotocolsForm* protocolsForm;
