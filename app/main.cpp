// Program entry: the application object, the program's windows created once in their fixed
// order and joined (createProgramForms), the message loop, and the windows deleted
// last-created first (deleteProgramForms).

#include "app/ProgramForms.h"
#include "app/TKestrovaApplication.h"
#include "app/TmainForm.h"
#include "controls/ProgramFont.h"
#include "controls/QtPrompts.h"

int main(int argc, char* argv[]) {
  TKestrovaApplication app(argc, argv);
  TKestrovaApplication::loadQtTranslations(app);
  // Before any form: the forms were laid out for this font.
  kqt::loadProgramFont();
  kqt::TQtPrompts prompts;
  platform::setPrompts(&prompts);
  try {
    createProgramForms({TrunForm::TPorts{}, programControllerFolder()});
    mainForm->show();
    mainForm->FormShow();
    app.exec();
  } catch (...) {
    TKestrovaApplication::showException(std::current_exception());
  }

  deleteProgramForms();
  platform::setPrompts(nullptr);
  return 0;
}
