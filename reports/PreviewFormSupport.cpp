/*
 * Sets up a print form's preview and template list and converts its memo text. Stored ANSI names
 * become Qt strings here, and both list functions block the combo box's signals while they change
 * its selection.
 */
#include "reports/PreviewFormSupport.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "controls/QtText.h"
#include "reports/TPageView.h"
#include "reports/TPrintService.h"
#include "reports/TemplateFolder.h"

namespace reports {

TPageView* addPreview(QWidget& host, const QString& objectName) {
  auto* layout = new QVBoxLayout(&host);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* preview = new TPageView(printService().metrics(), &host);
  preview->setObjectName(objectName);
  preview->setOrientation(platform::TOrientation::Landscape);
  layout->addWidget(preview);
  return preview;
}

void fillTemplateList(QComboBox& list) {
  const QSignalBlocker blocker(list);
  list.clear();
  for (const std::string& name : listTemplates()) list.addItem(kqt::fromAnsi(name));
  list.setCurrentIndex(list.count() > 0 ? 0 : -1);
}

void chooseTemplate(QComboBox& list, const std::string& storedName) {
  const QSignalBlocker blocker(list);
  // MatchFixedString compares without regard to case. An unlisted name makes findText return -1,
  // which leaves nothing chosen, as an empty name does.
  list.setCurrentIndex(storedName.empty() ? -1 : list.findText(kqt::fromAnsi(storedName), Qt::MatchFixedString));
}

QString memoText(const QPlainTextEdit& memo) {
  QString text = memo.toPlainText();
  // toPlainText separates lines with a bare LF, so this doubles no CR.
  text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  return text;
}

}  // namespace reports
