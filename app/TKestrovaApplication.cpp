#include "app/TKestrovaApplication.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <stdexcept>

#include "platform/Prompts.h"

TKestrovaApplication::TKestrovaApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TKestrovaApplication::notify(QObject* receiver, QEvent* event) {
  return deliverGuarded([&] { return QApplication::notify(receiver, event); });
}

bool TKestrovaApplication::deliverGuarded(const std::function<bool()>& deliver) {
  try {
    return deliver();
  } catch (...) {
    showException(std::current_exception());
    return false;
  }
}

void TKestrovaApplication::showException(std::exception_ptr error) {
  std::string text;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& known) {
    // The model's messages are Windows-1251 bytes, as the box expects.
    text = known.what();
  } catch (...) {
    // Not a standard exception: nothing to say but that something failed.
  }
  platform::showPrompt(nullptr, text, "Kestrova", platform::TPromptIcon::Error);
}

QTranslator* TKestrovaApplication::loadQtTranslations(QCoreApplication& app) {
  auto* translator = new QTranslator(&app);
  // qtbase holds the texts of the widgets' standard dialogs and buttons.
  if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return nullptr;
  }
  app.installTranslator(translator);
  return translator;
}
