// The main window's event commands: loading a stored event, creating one (empty or from a
// previous race), editing the open event's header, the registration import and the race
// archives.

#include <QCheckBox>
#include <QDate>
#include <filesystem>
#include <system_error>

#include "app/TRaceArchive.h"
#include "app/TRaceCopier.h"
#include "app/TRaceList.h"
#include "app/TmainForm.h"
#include "app/TnewEventForm.h"
#include "app/TselectRaceForm.h"
#include "controls/QtPrompts.h"
#include "controls/QtText.h"
#include "controls/TDialogs.h"
#include "core/TRun.h"
#include "event/TSportEvent.h"
#include "platform/FileSystem.h"
#include "platform/Guid.h"
#include "reports/TPrintService.h"

namespace fs = std::filesystem;

namespace {

platform::TDateTime today() {
  const QDate date = QDate::currentDate();
  return platform::encodeDate(date.year(), date.month(), date.day()).value_or(0);
}

// The header of the event stored in folder, read by the event model from a copy of its event
// file: the stored race itself is neither opened nor written.
TEventHeader storedHeader(const fs::path& folder) {
  std::error_code error;
  const fs::path scratch = fs::temp_directory_path(error) / ("kestrova-header-" + platform::newGuidText());
  TEventHeader header = TEventHeader::empty(today());
  if (error || !fs::create_directory(scratch, error)) return header;
  std::string bytes;
  if (platform::readFile(folder / "default.evt", bytes) &&
      platform::saveFileAtomically(scratch / "default.evt", bytes)) {
    // No points store and no owner window: the copy is read and thrown away.
    TSportEvent stored(std::string(), fs::path(), nullptr, scratch.string());
    header = TEventHeader::of(stored);
  }
  fs::remove_all(scratch, error);
  return header;
}

bool isAccepted(int result) { return result == QDialog::Accepted; }

QString archiveRefusalText(raceArchive::TRefusal refusal) {
  switch (refusal) {
    case raceArchive::TRefusal::Unsupported:
      return QStringLiteral("Архив гонки сжат неподдерживаемым методом");
    case raceArchive::TRefusal::TooLarge:
      return QStringLiteral("Архив гонки слишком велик");
    case raceArchive::TRefusal::NoSpace:
      return QStringLiteral("Недостаточно места на диске для архива гонки");
    case raceArchive::TRefusal::None:
    case raceArchive::TRefusal::NotARaceArchive:
      break;
  }
  return QStringLiteral("Файл не является архивом гонки");
}

// One box for every file of the archive that could not be read or written.
QString leftOutText(const std::vector<std::string>& names) {
  QString text = QStringLiteral("Не удалось прочитать из архива гонки:");
  for (const std::string& name : names) text += QLatin1Char('\n') + kqt::fromUtf8Bytes(name);
  return text;
}

// The box after a copy from a stored race that could not read or write a file: the file, and
// what became of the copy.
void showCopyFailure(QWidget* owner, const QString& failure, const std::string& file, const QString& outcome) {
  kqt::showPrompt(owner, failure + QLatin1Char('\n') + kqt::fromUtf8Bytes(file) + QLatin1Char('\n') + outcome,
                  QStringLiteral("Ошибка"), platform::TPromptIcon::Error);
}

QString unwrittenText() { return QStringLiteral("Не удалось записать файл"); }
QString unreadableText() { return QStringLiteral("Не удалось прочитать файл"); }

// The event's name as the name of its archive: its lines joined by a space, and the
// characters a file system refuses (Windows' too: archives travel on sticks) made "_"; no dot
// to hide it or end it, and short enough for any file system with ".sr" after it.
QString archiveFileName(const QString& eventName) {
  QString name = eventName;
  for (QChar& c : name) {
    const bool lineOrTab = c == u'\r' || c == u'\n' || c == u'\t';
    if ((c.unicode() < 0x20 && !lineOrTab) || QStringView(u"\\/:*?\"<>|").contains(c)) c = u'_';
  }
  name = name.simplified();
  while (name.toUtf8().size() > 200) name.chop(1);
  while (!name.isEmpty() && (name.front() == u'.' || name.front() == u' ')) name.remove(0, 1);
  while (!name.isEmpty() && (name.back() == u'.' || name.back() == u' ')) name.chop(1);
  return name;
}

}  // namespace

int TmainForm::selectRace() {
  if (selectRaceForm == nullptr) return QDialog::Rejected;
  selectRaceForm->races = raceList::scan(eventsRoot);
  selectRaceForm->currentEventFolder = currentEvent != nullptr ? currentEvent->getEventFolder() : std::string();
  selectRaceForm->FormShow();
  return kqt::dialogs().execDialog(*selectRaceForm);
}

std::string TmainForm::chooseRace(bool showCopyChoices) {
  if (selectRaceForm == nullptr) return {};
  selectRaceForm->cbRegistration->setVisible(showCopyChoices);
  selectRaceForm->cbGroupsAndRuns->setVisible(showCopyChoices);
  if (!isAccepted(selectRace())) return {};
  const int row = selectRaceForm->selectedRow();
  if (row < 0) return {};
  return selectRaceForm->races[static_cast<std::size_t>(row)].folder;
}

raceCopy::TSource TmainForm::readStoredRace(const std::string& source) const {
  if (selectRaceForm == nullptr) return {};
  return raceCopy::readSource(source, selectRaceForm->cbGroupsAndRuns->isChecked(),
                              selectRaceForm->cbRegistration->isChecked());
}

std::string TmainForm::copyStoredRaceIntoCurrentEvent(const raceCopy::TSource& source, bool keepReplacedEvent) {
  if (currentEvent == nullptr) return {};
  const fs::path target = currentEvent->getEventFolder();
  if (source.eventFile) currentEvent->save((target / "default.tmp").string(), 1);
  currentEvent->save((target / "default.evt").string(), 0);
  closeCurrentEvent();
  return raceCopy::copyStoredRace(source, target, keepReplacedEvent).string();
}

void TmainForm::mLoadEventClick() {
  const std::string folder = chooseRace(false);
  if (folder.empty()) return;
  openEventFolder(folder);
  saveConfig();
}

void TmainForm::mNewEventClick() {
  if (newEventForm == nullptr) return;
  std::string source;
  if (kqt::showPrompt(this, QStringLiteral("Использовать данные предыдущих гонок?"), QString(),
                      platform::TPromptIcon::Question,
                      platform::TPromptButtons::YesNo) == platform::TPromptAnswer::Yes) {
    source = chooseRace(true);
  }
  // What is copied is read now, before anything changes: a race that cannot be read lends
  // nothing. The open event, when it is the one chosen, is copied as it is on screen.
  raceCopy::TSource copied;
  if (!source.empty()) {
    if (currentEvent != nullptr && raceCopy::sameFolder(source, currentEvent->getEventFolder())) {
      currentEvent->save(std::string(), 0);
    }
    copied = readStoredRace(source);
    if (!copied.readable()) {
      showCopyFailure(this, unreadableText(), copied.unreadable.string(), QStringLiteral("Новая гонка не создана."));
      return;
    }
  }
  // The chosen race only lends its header: it is not opened, so Cancel leaves the open event
  // (and its timing) as it was.
  if (source.empty()) {
    newEventForm->setHeader(TEventHeader::empty(today()));
  } else if (currentEvent != nullptr && raceCopy::sameFolder(source, currentEvent->getEventFolder())) {
    newEventForm->setHeader(TEventHeader::of(*currentEvent));  // newer than its file
  } else {
    newEventForm->setHeader(storedHeader(source));
  }
  if (!isAccepted(kqt::dialogs().execDialog(*newEventForm))) return;
  const TEventHeader header = newEventForm->header();

  // Closing empties the registration lists and the event editor before the new event exists.
  closeCurrentEvent();
  const std::string folder = (fs::path(eventsRoot) / platform::newGuidText()).string();
  currentEvent = new TSportEvent(header.eventName, dataFolderPath(), static_cast<QWidget*>(this), folder);
  header.applyTo(*currentEvent);
  // A new event has nothing of its own to keep.
  const std::string unwritten = source.empty() ? std::string() : copyStoredRaceIntoCurrentEvent(copied, false);
  openEventFolder(folder);
  currentEvent->save(std::string(), 0);
  saveConfig();
  showEventCaption();
  if (!unwritten.empty()) {
    showCopyFailure(this, unwrittenText(), unwritten, QStringLiteral("Данные предыдущей гонки не скопированы."));
  }
}

void TmainForm::mEditEventClick() {
  if (currentEvent == nullptr || newEventForm == nullptr) return;
  newEventForm->setHeader(TEventHeader::of(*currentEvent));
  if (!isAccepted(kqt::dialogs().execDialog(*newEventForm))) return;
  newEventForm->header().applyTo(*currentEvent);
  currentEvent->save(std::string(), 0);
  saveConfig();
  showEventCaption();
}

void TmainForm::N8Click() {
  const std::string source = chooseRace(true);
  if (source.empty() || currentEvent == nullptr) return;
  std::error_code error;
  if (!fs::is_directory(source, error)) return;
  const std::string target = currentEvent->getEventFolder();
  // Copying the open event onto itself would only strip its runs of competitors and comments.
  if (raceCopy::sameFolder(source, target)) return;
  const QString keptAsItWas = QStringLiteral("Регистрационные данные не импортированы: гонка осталась как была.");
  // Read whole before the open event is touched: a race that cannot be read replaces nothing.
  const raceCopy::TSource copied = readStoredRace(source);
  if (!copied.readable()) {
    showCopyFailure(this, unreadableText(), copied.unreadable.string(), keptAsItWas);
    return;
  }
  // Both boxes start ticked: one click replaces the runs and their timing, so the replaced
  // event file is kept beside the new one.
  const std::string unwritten = copyStoredRaceIntoCurrentEvent(copied, true);
  openEventFolder(target);
  if (!unwritten.empty()) showCopyFailure(this, unwrittenText(), unwritten, keptAsItWas);
}

void TmainForm::N2Click() {
  // Offered where files were last saved (else the documents folder), named after the event.
  reports::TPrintService& folders = reports::printService();
  const QString name =
      currentEvent != nullptr ? archiveFileName(kqt::fromAnsi(currentEvent->getEventName())) : QString();
  sdExportRace.directory = folders.saveDialogPath(name.isEmpty() ? QString() : name + QStringLiteral(".sr"));
  const QString chosen = kqt::dialogs().chooseFile(this, sdExportRace);
  if (chosen.isEmpty() || currentEvent == nullptr) return;
  folders.rememberSaveFolder(chosen);
  // The archive carries what is on screen: the event and every loaded run log as they are now.
  currentEvent->save(std::string(), 0);
  for (int g = 0; g < currentEvent->groupCount(); ++g) {
    for (TRun* run : currentEvent->getGroup(g)->runs()) run->saveHits();
  }
  std::string error;
  if (!raceArchive::exportFolder(currentEvent->getEventFolder(), kqt::toUtf8Bytes(chosen), error)) {
    kqt::showPrompt(
        this,
        QStringLiteral("Не удалось записать архив гонки\n") + chosen + QLatin1Char('\n') + kqt::fromUtf8Bytes(error),
        QStringLiteral("Ошибка"), platform::TPromptIcon::Error);
  }
}

void TmainForm::N4Click() {
  odImportRace.directory = reports::printService().saveDialogPath(QString());
  const QString chosen = kqt::dialogs().chooseFile(this, odImportRace);
  if (chosen.isEmpty()) return;
  reports::printService().rememberSaveFolder(chosen);
  const fs::path archive = kqt::toUtf8Bytes(chosen);
  auto error = [this](const QString& text) {
    kqt::showPrompt(this, text, QStringLiteral("Ошибка"), platform::TPromptIcon::Error);
  };
  // Everything that can be checked is checked, and every file unpacked beside the old ones,
  // while the open event is still open: an import that fails leaves it open as it was.
  const raceArchive::TArchiveContents contents = raceArchive::inspect(archive, eventsRoot);
  if (!contents.ok) {
    error(archiveRefusalText(contents.refusal) + QLatin1Char('\n') + chosen);
    return;
  }
  const fs::path target = fs::path(eventsRoot) / contents.folderName;
  const QString targetText = kqt::fromUtf8Bytes(target.string());
  std::error_code fsError;
  if (fs::exists(target, fsError) && !fs::is_directory(target, fsError)) {
    // A plain file of that name: the event could never be saved there.
    error(QStringLiteral("Не удалось создать папку\n") + targetText);
    return;
  }
  const bool folderIsNew = !fs::is_directory(target, fsError);
  if (!folderIsNew && kqt::showPrompt(this, QStringLiteral("Гонка уже есть, перезаписать?"),
                                      QStringLiteral("Подтверждение"), platform::TPromptIcon::Question,
                                      platform::TPromptButtons::YesNo) != platform::TPromptAnswer::Yes) {
    openEventFolder(target.string());
    saveConfig();
    return;
  }
  if (folderIsNew && !fs::create_directory(target, fsError)) {
    error(QStringLiteral("Не удалось создать папку\n") + targetText);
    return;
  }
  raceArchive::TUnpacked unpacked = raceArchive::unpack(archive, contents, target);
  if (!unpacked.worthPlacing(folderIsNew)) {
    unpacked.discard();
    if (folderIsNew) fs::remove(target, fsError);  // empty: nothing was placed in it
    error(leftOutText(unpacked.leftOut) +
          (folderIsNew ? QString() : QStringLiteral("\nГонка не перезаписана: ") + targetText));
    return;
  }
  // Closed (and so saved) before its folder may be overwritten.
  closeCurrentEvent();
  unpacked.place();
  openEventFolder(target.string());
  saveConfig();
  if (!unpacked.leftOut.empty()) error(leftOutText(unpacked.leftOut));
}
