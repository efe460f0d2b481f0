/*
 * Compares the name with each known kind in turn and hands the caller sole ownership of a new
 * element through the base type.
 */
#include "printconstructor/PrintElementKinds.h"

#include "printconstructor/TPrintHeader.h"
#include "printconstructor/TPrintImage.h"
#include "printconstructor/TPrintRaceCompetitors.h"
#include "printconstructor/TPrintRaceResults.h"
#include "printconstructor/TPrintRunResults.h"
#include "printconstructor/TPrintText.h"
#include "printconstructor/TPrintTopResults.h"

// A new kind needs its header above and a branch here; renaming a string stops templates that use
// it from finding their element.
std::unique_ptr<TPrintElement> createPrintElement(QStringView kind) {
  if (kind == u"printImage") return std::make_unique<TPrintImage>();
  if (kind == u"printText") return std::make_unique<TPrintText>();
  if (kind == u"printHeader") return std::make_unique<TPrintHeader>();
  if (kind == u"printTopResults") return std::make_unique<TPrintTopResults>();
  if (kind == u"printRunResults") return std::make_unique<TPrintRunResults>();
  if (kind == u"printRaceCompetitors") return std::make_unique<TPrintRaceCompetitors>();
  if (kind == u"printRaceResults") return std::make_unique<TPrintRaceResults>();
  // An empty or differently cased name also ends here, so test the result before use.
  return nullptr;
}
