#pragma once
// The run window's dialogs as the program makes them beside it (the run window makes none of
// its own): the scoreboard picture, the manual passing, the penalty dialog and the comments
// list, in their global instances for the test's lifetime.

#include "timing/TcompetitorPenalizationForm.h"
#include "timing/TpenalizationListForm.h"
#include "timing/TscoreboardCustom.h"
#include "timing/TselectManualPassForm.h"

class RunWindowDialogs {
 public:
  RunWindowDialogs() {
    scoreboardCustom = new TscoreboardCustom;
    selectManualPassForm = new TselectManualPassForm;
    competitorPenalizationForm = new TcompetitorPenalizationForm;
    penalizationListForm = new TpenalizationListForm(nullptr);
  }
  ~RunWindowDialogs() {
    drop(penalizationListForm);
    drop(competitorPenalizationForm);
    drop(selectManualPassForm);
    drop(scoreboardCustom);
  }
  RunWindowDialogs(const RunWindowDialogs&) = delete;
  RunWindowDialogs& operator=(const RunWindowDialogs&) = delete;

 private:
  template <class T>
  static void drop(T*& dialog) {
    delete dialog;
    dialog = nullptr;
  }
};
