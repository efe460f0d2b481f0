/*
 * Lets the user pick or type a serial port and a baud rate, and reports only acceptance or
 * rejection. The chosen values stay in the two combo boxes, and listPorts() refills the port list
 * from the device folder without losing the current text.
 */
#include "app/TrMonitorSettingsForm.h"

#include <QDir>
#include <algorithm>
// The generated setupUi names its parameter like the form's global instance.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include "ui_TrMonitorSettingsForm.h"
#pragma GCC diagnostic pop

TrMonitorSettingsForm* rMonitorSettingsForm = nullptr;

TrMonitorSettingsForm::TrMonitorSettingsForm(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TrMonitorSettingsForm>()) {
  ui_->setupUi(this);
  cbPortName = ui_->cbPortName;
  cbBaudrate = ui_->cbBaudrate;
  // "/dev/ttyS0" is what the settings' "COM1" names here.
  cbPortName->setEditText(QStringLiteral("/dev/ttyS0"));
  cbBaudrate->setEditText(QStringLiteral("9600"));
  setFixedSize(sizeHint().expandedTo(QSize(281, 153)));
  connect(ui_->Button1, &QPushButton::clicked, this, &TrMonitorSettingsForm::Button1Click);
  connect(ui_->Button2, &QPushButton::clicked, this, &TrMonitorSettingsForm::Button2Click);
}

TrMonitorSettingsForm::~TrMonitorSettingsForm() = default;

void TrMonitorSettingsForm::listPorts() {
  static const QString kFamilies[] = {QStringLiteral("ttyS"), QStringLiteral("ttyUSB"), QStringLiteral("ttyACM")};
  QStringList ports;
  const QDir folder(deviceFolder);
  for (const QString& family : kFamilies) {
    struct TPort {
      int number;
      QString path;
    };
    std::vector<TPort> found;
    // QDir::System is needed because device nodes are not regular files.
    for (const QString& name : folder.entryList({family + QLatin1Char('*')}, QDir::System | QDir::Files)) {
      bool numbered = false;
      const int number = name.mid(family.size()).toInt(&numbered);
      // Drops names whose remainder is not a number, such as plain "ttyS" or "ttySAC0".
      if (numbered) found.push_back({number, folder.filePath(name)});
    }
    // Sorted by number because text order would put ttyS10 before ttyS2.
    std::sort(found.begin(), found.end(), [](const TPort& a, const TPort& b) { return a.number < b.number; });
    for (const TPort& port : found) ports.push_back(port.path);
  }
  // Saved first, since clearing and refilling the box replaces its text; a typed port that is not
  // listed is kept.
  const QString typed = cbPortName->currentText();
  cbPortName->clear();
  cbPortName->addItems(ports);
  cbPortName->setEditText(typed);
}

void TrMonitorSettingsForm::Button1Click() { accept(); }

void TrMonitorSettingsForm::Button2Click() { reject(); }
