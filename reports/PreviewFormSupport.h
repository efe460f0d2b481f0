#pragma once
// Pieces the print forms share: the preview placed into its host, the template list and
// the header memo's text as the model stores it.

#include <QString>
#include <string>

class QComboBox;
class QPlainTextEdit;
class QWidget;

namespace reports {

class TPageView;

// A preview filling host, named objectName, measuring with the program's metrics.
TPageView* addPreview(QWidget& host, const QString& objectName);

// Empties the list and fills it with the templates of the reports folder, sorted by name
// ignoring case; chooses the first. Emits no signal.
void fillTemplateList(QComboBox& list);

// Chooses the entry equal to the stored (Windows-1251) name; none when it is not listed.
// Emits no signal.
void chooseTemplate(QComboBox& list, const std::string& storedName);

// The memo's text with its lines ended in CR LF, as the model keeps texts.
QString memoText(const QPlainTextEdit& memo);

}  // namespace reports
