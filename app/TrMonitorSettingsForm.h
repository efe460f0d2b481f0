#pragma once
// The dialog "Настройки R-Monitor": the serial port and baud rate to which the RMonitor
// records are mirrored. Its two combo texts are the program's serial settings: the main
// window stores and restores them and hands them to the RMonitor server.

#include <QDialog>
#include <QString>
#include <memory>

class QComboBox;

namespace Ui {
class TrMonitorSettingsForm;
}

class TrMonitorSettingsForm : public QDialog {
  Q_OBJECT

 public:
  explicit TrMonitorSettingsForm(QWidget* parent = nullptr);
  ~TrMonitorSettingsForm() override;

  // Refills the port list with the serial devices of deviceFolder that exist now
  // (ttyS*, ttyUSB*, ttyACM*, in that order and by number), keeping the typed text.
  void listPorts();

  // Where listPorts looks; tests point it at a folder of their own.
  QString deviceFolder = QStringLiteral("/dev");

  QComboBox* cbPortName = nullptr;
  QComboBox* cbBaudrate = nullptr;

 public slots:
  void Button1Click();
  void Button2Click();

 private:
  std::unique_ptr<Ui::TrMonitorSettingsForm> ui_;
};

extern TrMonitorSettingsForm* rMonitorSettingsForm;
