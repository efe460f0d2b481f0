#pragma once
// The program's application object: an exception that escapes an event handler is shown in a
// box and the program goes on, as it always did.

#include <QApplication>
#include <exception>
#include <functional>

class QTranslator;

class TKestrovaApplication : public QApplication {
 public:
  TKestrovaApplication(int& argc, char** argv);

  bool notify(QObject* receiver, QEvent* event) override;

  // Runs deliver; what it throws is shown (a standard exception by its text, anything else
  // with an empty text) and false returned.
  static bool deliverGuarded(const std::function<bool()>& deliver);
  // Shows the exception's box (error icon, caption "Kestrova").
  static void showException(std::exception_ptr error);
  // Qt's own dialogs and buttons ("Сохранить", "Отмена", the file dialogs) in Russian, as the
  // rest of the program, whatever the system's language. The translator belongs to app; null
  // when Qt's translations are not installed (Qt then speaks English).
  static QTranslator* loadQtTranslations(QCoreApplication& app);
};
