// Compiled with the model library's settings only; must fail, since the model has no Qt.
#include <QString>

int probe() { return QString().size(); }
