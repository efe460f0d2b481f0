// The main window's side of config.ini: which controls keep their geometry and how the
// records map back onto them.

#include <QComboBox>
#include <QGuiApplication>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>

#include "app/TConfigFile.h"
#include "app/TDataFolders.h"
#include "app/TmainForm.h"
#include "app/TrMonitorSettingsForm.h"
#include "controls/QtText.h"
#include "event/TSportEvent.h"
#include "platform/SerialPort.h"

namespace {

// A control takes part when it has a name of its own; Qt's internal children ("qt_…") and
// unnamed containers do not.
bool named(const QWidget* widget) {
  const QString name = widget->objectName();
  return !name.isEmpty() && !name.startsWith(QStringLiteral("qt_"));
}

void addLevelControl(QWidget* widget, std::vector<QWidget*>& out);

// The controls one level below parent, in child order. A splitter is no level of its own:
// its panes stand where it stands.
std::vector<QWidget*> levelChildren(const QWidget* parent) {
  std::vector<QWidget*> out;
  for (QObject* child : parent->children()) {
    auto* widget = qobject_cast<QWidget*>(child);
    if (widget != nullptr && !widget->isWindow()) addLevelControl(widget, out);
  }
  return out;
}

void addLevelControl(QWidget* widget, std::vector<QWidget*>& out) {
  if (auto* splitter = qobject_cast<QSplitter*>(widget)) {
    for (int i = 0; i < splitter->count(); ++i) addLevelControl(splitter->widget(i), out);
    return;
  }
  if (named(widget)) out.push_back(widget);
}

// Names beginning with "splitter" (any case) were never stored.
bool isSplitterName(const QString& name) {
  return name.left(8).compare(QStringLiteral("splitter"), Qt::CaseInsensitive) == 0;
}

// A window's place in 64-bit numbers: no sum of stored values can wrap.
struct TWindowPlace {
  std::int64_t left, top, width, height;
};

// The stored place when the window's top (where its title bar is) lies on one of the screens'
// available areas, wide enough to be taken with the mouse; otherwise the window goes to the
// centre of the primary screen. The size never exceeds the screens' area together.
TWindowPlace placeOnScreen(TWindowPlace window, const std::vector<QRect>& screens, const QRect& primary) {
  if (screens.empty() || primary.isEmpty()) return window;
  std::int64_t desktopLeft = INT64_MAX, desktopTop = INT64_MAX, desktopRight = INT64_MIN, desktopBottom = INT64_MIN;
  for (const QRect& screen : screens) {
    desktopLeft = std::min<std::int64_t>(desktopLeft, screen.left());
    desktopTop = std::min<std::int64_t>(desktopTop, screen.top());
    desktopRight = std::max<std::int64_t>(desktopRight, std::int64_t{screen.left()} + screen.width());
    desktopBottom = std::max<std::int64_t>(desktopBottom, std::int64_t{screen.top()} + screen.height());
  }
  window.width = std::clamp<std::int64_t>(window.width, 1, desktopRight - desktopLeft);
  window.height = std::clamp<std::int64_t>(window.height, 1, desktopBottom - desktopTop);
  constexpr std::int64_t kGrip = 40;  // of the title bar, in pixels
  for (const QRect& screen : screens) {
    const std::int64_t overlap = std::min(window.left + window.width, std::int64_t{screen.left()} + screen.width()) -
                                 std::max(window.left, std::int64_t{screen.left()});
    if (window.top >= screen.top() && window.top + kGrip / 2 <= std::int64_t{screen.top()} + screen.height() &&
        overlap >= std::min(window.width, kGrip)) {
      return window;
    }
  }
  window.width = std::min<std::int64_t>(window.width, primary.width());
  window.height = std::min<std::int64_t>(window.height, primary.height());
  window.left = primary.left() + (primary.width() - window.width) / 2;
  window.top = primary.top() + (primary.height() - window.height) / 2;
  return window;
}

}  // namespace

std::vector<QWidget*> TmainForm::configControls() const {
  std::vector<QWidget*> levelOne;
  std::vector<QWidget*> levelThree;
  for (int page = 0; page < mainPageControl->count(); ++page) {
    for (QWidget* first : levelChildren(mainPageControl->widget(page))) {
      levelOne.push_back(first);
      for (QWidget* second : levelChildren(first)) {
        for (QWidget* third : levelChildren(second)) levelThree.push_back(third);
      }
    }
  }
  std::vector<QWidget*> controls;
  for (const auto* level : {&levelOne, &levelThree}) {
    for (QWidget* widget : *level) {
      if (!isSplitterName(widget->objectName())) controls.push_back(widget);
    }
  }
  return controls;
}

QWidget* TmainForm::findConfigControl(const std::string& name) const {
  const QString wanted = kqt::fromUtf8Bytes(name);
  if (objectName() == wanted) return const_cast<TmainForm*>(this);
  for (QWidget* widget : configControls()) {
    if (widget->objectName() == wanted) return widget;
  }
  return nullptr;
}

TConfigSettings TmainForm::configSettings() const {
  TConfigSettings settings;
  // With no event open (a start that failed half-way) the Default folder is the one to open.
  settings.eventPath = currentEvent != nullptr ? currentEvent->getEventFolder() : defaultEventPath();
  settings.state = isMaximized() ? 2 : (isMinimized() ? 1 : 0);
  // LEFT and TOP place the frame; the normal geometry of a maximised window is its client area.
  const QPoint frameOffset = geometry().topLeft() - frameGeometry().topLeft();
  const QRect normal = settings.state != 0 ? normalGeometry().translated(-frameOffset) : QRect(pos(), size());
  settings.mainWindow = {kqt::toUtf8Bytes(objectName()), normal.x(), normal.y(), normal.width(), normal.height()};
  for (QWidget* control : configControls()) {
    const QRect frame = control->geometry();
    TConfigWindow record{kqt::toUtf8Bytes(control->objectName()), frame.x(), frame.y(), frame.width(), frame.height()};
    // A pane on a page not shown yet has no laid-out geometry; its splitter knows its size.
    if (const auto* splitter = qobject_cast<QSplitter*>(control->parentWidget())) {
      const int size = paneSize(splitter, splitter->indexOf(control));
      (splitter->orientation() == Qt::Horizontal ? record.width : record.height) = size;
    }
    settings.controls.push_back(record);
  }
  settings.showSectors = calls.showSectors ? calls.showSectors() : showSectors_;
  if (rMonitorSettingsForm != nullptr) {
    settings.portName = kqt::toAnsi(rMonitorSettingsForm->cbPortName->currentText());
    settings.baudRate = kqt::toAnsi(rMonitorSettingsForm->cbBaudrate->currentText());
  }
  return settings;
}

void TmainForm::saveConfig() {
  TConfigFile::save(std::filesystem::path(dataFolderPath()) / "config.ini", configSettings());
}

void TmainForm::applyConfig(const TConfigContents& contents) {
  std::optional<int> left, top, width, height, state;
  // The panes of a splitter are given their sizes together: one given alone would have the
  // other take whatever the splitter has left.
  std::map<QSplitter*, std::map<int, int>> panes;
  for (const TConfigContents::TWindowValue& record : contents.windowValues) {
    QWidget* control = findConfigControl(record.window);
    if (control == this) {
      switch (record.field) {
        case TConfigContents::TField::Left:
          left = record.value;
          break;
        case TConfigContents::TField::Top:
          top = record.value;
          break;
        case TConfigContents::TField::Width:
          width = record.value;
          break;
        case TConfigContents::TField::Height:
          height = record.value;
          break;
        case TConfigContents::TField::State:
          state = record.value;
          break;
      }
      continue;
    }
    auto* splitter = control != nullptr ? qobject_cast<QSplitter*>(control->parentWidget()) : nullptr;
    if (splitter == nullptr) continue;
    const bool alongSplitter = splitter->orientation() == Qt::Horizontal
                                   ? record.field == TConfigContents::TField::Width
                                   : record.field == TConfigContents::TField::Height;
    if (alongSplitter) panes[splitter][splitter->indexOf(control)] = record.value;
  }
  for (const auto& [splitter, sizes] : panes) setPaneSizes(splitter, sizes);

  if (left || top || width || height) {
    // Placed whole before Qt sees it: a damaged file or a monitor that is gone must not put
    // the window where nobody can reach it.
    std::vector<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens()) screens.push_back(screen->availableGeometry());
    const QScreen* primary = QGuiApplication::primaryScreen();
    const TWindowPlace placed =
        placeOnScreen({left.value_or(x()), top.value_or(y()), width && *width > 0 ? *width : this->width(),
                       height && *height > 0 ? *height : this->height()},
                      screens, primary != nullptr ? primary->availableGeometry() : QRect());
    move(static_cast<int>(placed.left), static_cast<int>(placed.top));
    resize(static_cast<int>(placed.width), static_cast<int>(placed.height));
  }
  // A window stored minimised starts normal: nobody looks for a program started as an icon.
  if (state && *state == 2) {
    setWindowState(windowState() | Qt::WindowMaximized);
  }

  if (contents.showSectors) {
    showSectors_ = *contents.showSectors;
    if (calls.setShowSectors) calls.setShowSectors(showSectors_);
  }
  if (rMonitorSettingsForm != nullptr) {
    if (contents.portName) {
      // The Windows names of older settings name the same ports here.
      const std::string device = platform::serialDevicePath(*contents.portName);
      rMonitorSettingsForm->cbPortName->setEditText(kqt::fromAnsi(device.empty() ? *contents.portName : device));
    }
    if (contents.baudRate) rMonitorSettingsForm->cbBaudrate->setEditText(kqt::fromAnsi(*contents.baudRate));
  }
}

void TmainForm::loadConfig() {
  std::string folder = defaultEventPath();
  if (const auto contents = TConfigFile::read(std::filesystem::path(dataFolderPath()) / "config.ini")) {
    if (contents->migrate) migrateEventFolders();
    applyConfig(*contents);
    // A relative path (a "C:\…" one of the Windows program) names nothing here.
    if (contents->eventPath && std::filesystem::path(*contents->eventPath).is_absolute()) {
      folder = *contents->eventPath;
    }
  }
  std::error_code error;
  if (!std::filesystem::is_regular_file(std::filesystem::path(folder) / "default.evt", error)) {
    folder = defaultEventPath();
  }
  openEventFolder(folder);
}

void TmainForm::migrateEventFolders() { dataFolders::migrateEventFolders(eventsRoot); }
