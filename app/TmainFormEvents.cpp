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

void TmainForm::copyStoredRaceIntoCurrentEvent(const std::string& source, bool keepReplacedEvent) {
  if (currentEvent == nullptr || selectRaceForm == nullptr) return;
  const bool groupsAndRuns = selectRaceForm->cbGroupsAndRuns->isChecked();
  const bool registration = selectRaceForm->cbRegistration->isChecked();
  const fs::path target = currentEvent->getEventFolder();
  if (groupsAndRuns) currentEvent->save((target / "default.tmp").string(), 1);
  currentEvent->save((target / "default.evt").string(), 0);
  closeCurrentEvent();
  raceCopy::copyStoredRace(source, target, groupsAndRuns, registration, keepReplacedEvent);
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
  if (!source.empty()) copyStoredRaceIntoCurrentEvent(source, false);
  openEventFolder(folder);
  currentEvent->save(std::string(), 0);
  saveConfig();
  showEventCaption();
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
  // Both boxes start ticked: one click replaces the runs and their timing, so the replaced
  // event file is kept beside the new one.
  copyStoredRaceIntoCurrentEvent(source, true);
  openEventFolder(target);
}

void TmainForm::N2Click() {
  const QString chosen = kqt::dialogs().chooseFile(this, sdExportRace);
  if (chosen.isEmpty() || currentEvent == nullptr) return;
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
  const QString chosen = kqt::dialogs().chooseFile(this, odImportRace);
  if (chosen.isEmpty()) return;
  const fs::path archive = kqt::toUtf8Bytes(chosen);
  // Everything is checked while the open event is still open: a refused archive leaves it so.
  const raceArchive::TArchiveContents contents = raceArchive::inspect(archive);
  const fs::path target = fs::path(eventsRoot) / contents.folderName;
  if (!contents.ok) {
    kqt::showPrompt(this, QStringLiteral("Файл не является архивом гонки\n") + chosen, QStringLiteral("Ошибка"),
                    platform::TPromptIcon::Error);
    return;
  }
  std::error_code error;
  if (fs::exists(target, error) && !fs::is_directory(target, error)) {
    // A plain file of that name: the event could never be saved there.
    kqt::showPrompt(this, QStringLiteral("Не удалось создать папку\n") + kqt::fromUtf8Bytes(target.string()),
                    QStringLiteral("Ошибка"), platform::TPromptIcon::Error);
    return;
  }
  bool overwrite = true;
  if (fs::is_directory(target, error)) {
    overwrite = kqt::showPrompt(this, QStringLiteral("Гонка уже есть, перезаписать?"), QStringLiteral("Подтверждение"),
                                platform::TPromptIcon::Question,
                                platform::TPromptButtons::YesNo) == platform::TPromptAnswer::Yes;
  }
  // Closed (and so saved) before its folder may be overwritten.
  closeCurrentEvent();
  if (overwrite) raceArchive::extract(archive, contents, eventsRoot);
  openEventFolder(target.string());
  saveConfig();
}
