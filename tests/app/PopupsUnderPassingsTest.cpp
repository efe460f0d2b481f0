// The run window's pop-up commands and its penalty dialog while the race goes on, in the whole
// program: a right click on a row of the results or of the run log, and passings that move
// that row before the command is picked; final values typed into the penalty dialog while the
// competitor completes a lap.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "MenuChoice.h"
#include "QtRender.h"
#include "RaceUnderwayFixture.h"
#include "ScriptedDialogs.h"
#include "controls/QtPrompts.h"
#include "controls/QtText.h"
#include "controls/TEditableListView.h"
#include "controls/TRunListView.h"
#include "core/RunFlags.h"
#include "core/TRunCompetitor.h"
#include "core/TRunHit.h"
#include "timing/TPenaltyEditor.h"
#include "timing/TcompetitorPenalizationForm.h"

namespace {

// Letters typed key by key, as a Russian keyboard gives them.
void typeText(QWidget* widget, const QString& text) {
  for (const QChar ch : text) QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

class PopupsUnderPassings : public RaceUnderway {
 protected:
  void SetUp() override {
    RaceUnderway::SetUp();
    mainForm->mainPageControl->setCurrentWidget(mainForm->tsTimingPage);
    activate(mainForm);
  }

  // Passings of `c` 31 s apart until he leads the run.
  void bringToTop(const TRunCompetitor* c) {
    const auto laps = run->competitors.front()->getLaps() - c->getLaps() + 1;
    batch(std::vector<std::uint32_t>(static_cast<std::size_t>(laps), c->getTransponder()));
  }

  // A registration put into the running race that has not passed the line yet.
  TRunCompetitor* addWaiting(std::int32_t id) {
    auto* info = new TCompetitorInfo(id);
    info->setNumber(10 + id);
    info->setName(platform::utf8ToUtf16("Pilot " + std::to_string(id)));
    info->setTransponder(100 + id);
    event->appendCompetitor(info);
    TRunCompetitor* c = run->addCompetitor(id, "Pilot " + std::to_string(id));
    run->sortCompetitors();
    runForm->refreshResults();
    return c;
  }

  int rowOf(const TRunCompetitor* c) const {
    const auto found = std::find(run->competitors.begin(), run->competitors.end(), c);
    return found == run->competitors.end() ? -1 : static_cast<int>(found - run->competitors.begin());
  }

  static QPoint cellOf(TEditableListView& list, int row, int column) {
    list.scrollTo(list.model()->index(row, column));
    return list.cellBounds(row, column).center();
  }

  TEditableListView& results() { return *runForm->lvResults(); }
  TRunListView& runLog() { return *runForm->lvRun(); }
};

}  // namespace

// A right click on the last competitor of the results; while the menu is open a batch of his
// passings brings him to the top, and another competitor takes the row clicked.
TEST_F(PopupsUnderPassings, ResultsCommandsActOnTheCompetitorClickedWhereverHeMoved) {
  struct Case {
    const char* item;
    // Checks after the command that it acted on `clicked` alone.
    std::function<void(TRunCompetitor* clicked)> check;
  };
  ScriptedDialogs dialogs;
  const Case cases[] = {
      {"Пенализация",
       [&](TRunCompetitor* clicked) {
         EXPECT_EQ(competitorPenalizationForm->competitor(), clicked);
         for (const TRunCompetitor* c : run->competitors)
           EXPECT_EQ(c->getTimePenalty(), c == clicked ? 1000 : 0) << c->getTransponder();
       }},
      {"Фильтр журнала заезда",
       [&](TRunCompetitor* clicked) {
         EXPECT_TRUE(run->isLogFilterOn());
         EXPECT_EQ(run->getLogFilterTransponder(), clicked->getTransponder());
       }},
  };
  // The dialog opened by "Пенализация": the competitor at the top now, one second added by
  // its spin button, applied.
  dialogs.onDialog([&](QDialog& dialog) {
    auto& f = static_cast<TcompetitorPenalizationForm&>(dialog);
    f.show();
    QApplication::processEvents();
    EXPECT_EQ(f.lCompetitorName->text(), QStringLiteral("14. Pilot 4"));
    EXPECT_EQ(f.eRunPos->text(), QStringLiteral("1"));
    QTest::mouseClick(f.findChild<QToolButton*>(QStringLiteral("sbTimePenaltyUp")), Qt::LeftButton);
    QTest::mouseClick(f.Button1, Qt::LeftButton);
    return f.result();
  });
  MenuChoice menu;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    const int last = results().itemCount() - 1;
    TRunCompetitor* clicked = run->competitors[static_cast<std::size_t>(last)];
    menu.choice = QString::fromUtf8(c.item);
    menu.meanwhile = [&] {
      bringToTop(clicked);
      ASSERT_EQ(rowOf(clicked), 0);
    };
    rightClickAt(results(), cellOf(results(), last, 3));
    c.check(clicked);
  }
  EXPECT_EQ(menu.shown, 2);
}

// "Удалить" (from the menu, or the Delete key and its question) on a competitor still waiting
// for his first passing. Before it is answered, a passing of a transponder new to the run
// makes a competitor who goes above the waiting ones: the one chosen moves down a row.
TEST_F(PopupsUnderPassings, DeleteTakesOutTheCompetitorChosenWhereverHeMoved) {
  struct Case {
    const char* how;
    bool fromTheMenu;
  };
  const Case cases[] = {{"the menu", true}, {"the Delete key", false}};
  prompts.answer = platform::TPromptAnswer::Yes;
  MenuChoice menu;
  menu.choice = QStringLiteral("Удалить");
  std::uint32_t stranger = 900;
  std::int32_t id = 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    TRunCompetitor* stays = addWaiting(id++);
    TRunCompetitor* chosen = addWaiting(id++);
    const int row = rowOf(chosen);
    ASSERT_EQ(row, results().itemCount() - 1);
    ASSERT_EQ(rowOf(stays), row - 1);
    const auto strangerPasses = [&] {
      passingAt(++stranger, at += 1000);
      ASSERT_EQ(rowOf(chosen), row + 1);
      ASSERT_EQ(rowOf(stays), row);
    };
    if (c.fromTheMenu) {
      menu.meanwhile = strangerPasses;
      prompts.whileShown = nullptr;
      rightClickAt(results(), cellOf(results(), row, 3));
    } else {
      prompts.whileShown = strangerPasses;
      QTest::mouseClick(results().viewport(), Qt::LeftButton, {}, cellOf(results(), row, 3));
      QTest::keyClick(&results(), Qt::Key_Delete);
    }
    EXPECT_EQ(rowOf(chosen), -1);
    EXPECT_NE(rowOf(stays), -1);
  }
  prompts.whileShown = nullptr;
}

// A right click on the newest entry of the run log; while the menu is open a passing timed a
// second before it comes in (the other controller's batch, say) and takes its row.
TEST_F(PopupsUnderPassings, RunLogCommandsActOnTheEntryClickedWhenAnEarlierPassingComesIn) {
  constexpr std::uint32_t kMarks = HIT_DELETED | HIT_EXCLUDED;
  struct Case {
    const char* item;
    std::uint32_t before;  // marks the clicked entry carries first
    std::uint32_t after;   // and after the command
    const char* name;      // the name typed for "Задать имя"
  };
  const Case cases[] = {
      {"Удалить", 0, HIT_DELETED, nullptr},
      {"Восстановить", HIT_DELETED, 0, nullptr},
      {"Исключить из результатов", 0, HIT_EXCLUDED, nullptr},
      {"Включить в результаты", HIT_EXCLUDED, 0, nullptr},
      {"Задать имя", 0, 0, "Новое имя"},
  };
  MenuChoice menu;
  ScriptedDialogs dialogs;
  std::uint32_t other = 101;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    batch({104});
    const std::vector<TRunHit*>& rows = run->displayList();
    const auto row = static_cast<int>(rows.size()) - 1;
    TRunHit* clicked = rows.back();
    ASSERT_EQ(clicked->transponder, 104u);
    clicked->flags |= c.before;
    const std::string clickedText = clicked->getText();
    TRunHit* earlier = nullptr;
    std::uint32_t earlierFlags = 0;
    std::string earlierText;
    menu.choice = QString::fromUtf8(c.item);
    menu.meanwhile = [&] {
      passingAt(other, at - 1000);
      other = other == 103 ? 101 : other + 1;
      earlier = run->displayList()[static_cast<std::size_t>(row)];
      ASSERT_NE(earlier, clicked);
      earlierFlags = earlier->flags;
      earlierText = earlier->getText();
    };
    if (c.name != nullptr) dialogs.onText(QString::fromUtf8(c.name));
    rightClickAt(runLog(), cellOf(runLog(), row, 3));
    ASSERT_NE(earlier, nullptr);
    EXPECT_EQ(clicked->flags & kMarks, c.after);
    EXPECT_EQ(clicked->getText(), c.name != nullptr ? kqt::toAnsi(QString::fromUtf8(c.name)) : clickedText);
    EXPECT_EQ(earlier->flags, earlierFlags);
    EXPECT_EQ(earlier->getText(), earlierText);
  }
  EXPECT_TRUE(dialogs.done());
}

// The penalty dialog on the competitor whose crossing is the newest; a final value is typed
// key by key, and half way through he completes a lap, his fastest yet: his laps, time and
// best lap all move on. The typed value means the penalty against what the dialog showed.
TEST_F(PopupsUnderPassings, AFinalValueTypedWhileTheCompetitorLapsIsThePenaltyTyped) {
  TRunCompetitor* driver = run->competitors.back();
  ASSERT_EQ(driver->getTransponder(), 104u);
  struct Case {
    const char* field;
    const char* shownIn;  // the run's value beside it
    const char* changeIn;
    std::function<std::string(const std::string& shown)> finalText;
    std::size_t keysBefore;  // keys typed before the lap
    std::function<std::int32_t()> penalty;
    std::int32_t want;
    const char* change;
  };
  const auto duration = [](std::int32_t plus) {
    return [plus](const std::string& shown) {
      return TRunCompetitor::formatDuration(*TPenaltyEditor::parseDuration(shown) + plus);
    };
  };
  const Case cases[] = {
      {"eTargetTime", "eRunTime", "lTimePenalty", duration(5000), 5, [&] { return driver->getTimePenalty(); }, 5000,
       "+05.000"},
      {"eTargetLaps", "eRunLaps", "lLapsPenalty",
       [](const std::string& shown) { return std::to_string(std::stoi(shown) + 10); }, 1,
       [&] { return driver->getLapsPenalty(); }, 10, "+10"},
      {"eTargetBestLap", "eRunBestLap", "lBestLapPenalty", duration(2000), 7,
       [&] { return driver->getBestLapPenalty(); }, 2000, "+02.000"},
  };
  MenuChoice menu;
  menu.choice = QStringLiteral("Пенализация");
  ScriptedDialogs dialogs;
  dialogs.onDialog([&](QDialog& dialog) {
    auto& f = static_cast<TcompetitorPenalizationForm&>(dialog);
    f.show();
    QApplication::processEvents();
    EXPECT_EQ(f.competitor(), driver);
    std::int32_t lap = 20000;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.field);
      QTest::mouseClick(f.Button3, Qt::LeftButton);  // "Сброс"
      auto* field = f.findChild<QLineEdit*>(QString::fromLatin1(c.field));
      auto* shownIn = f.findChild<QLineEdit*>(QString::fromLatin1(c.shownIn));
      const std::string shown = kqt::toAnsi(shownIn->text());
      const std::string keys = c.finalText(shown);
      QTest::mouseClick(field, Qt::LeftButton);
      QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
      for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i == c.keysBefore) {
          passingAt(104, at += static_cast<std::uint64_t>(lap));
          lap -= 1000;
          QApplication::processEvents();
        }
        QTest::keyClicks(field, QString(QLatin1Char(keys[i])));
      }
      EXPECT_EQ(c.penalty(), c.want);
      // Typing over: the run's value beside it moves on, the change stays what was typed.
      QTest::keyClick(field, Qt::Key_Tab);
      EXPECT_NE(kqt::toAnsi(shownIn->text()), shown);
      EXPECT_EQ(f.findChild<QLabel*>(QString::fromLatin1(c.changeIn))->text(), QString::fromLatin1(c.change));
      EXPECT_EQ(c.penalty(), c.want);
    }
    QTest::mouseClick(f.Button1, Qt::LeftButton);
    return f.result();
  });
  rightClickAt(results(), cellOf(results(), rowOf(driver), 3));
  EXPECT_TRUE(dialogs.done());
  EXPECT_EQ(driver->getTimePenalty(), 0);  // every case began with "Сброс"
  EXPECT_EQ(driver->getBestLapPenalty(), 2000);
}

// The penalty dialog stays open while the competitor laps. Until the operator types, the run's
// values it shows follow the race; a click or a Tab into a final value changes none of them;
// a lap between the click and the first key moves them once more, and from the first key the
// time typed against holds, through a lap between the keys. The typed time is the time shown
// when its first key was typed plus the 5 s the operator meant.
TEST_F(PopupsUnderPassings, ThePenaltyDialogFollowsTheRaceUntilTheFirstKeyAndAClickOrTabChangesNothing) {
  TRunCompetitor* driver = run->competitors.back();
  ASSERT_EQ(driver->getTransponder(), 104u);
  struct Case {
    const char* road;
    // Brings the focus into eTargetTime as a hand does; `unchanged` checks each step.
    std::function<void(TcompetitorPenalizationForm&, const std::function<void()>& unchanged)> into;
    // Keys that put the cursor for the keys typed over the whole value.
    std::function<void(QLineEdit&)> place;
  };
  const Case cases[] = {
      {"a click",
       [](TcompetitorPenalizationForm& f, const std::function<void()>& unchanged) {
         QTest::mouseClick(f.eTargetTime, Qt::LeftButton);
         unchanged();
       },
       [](QLineEdit& field) { QTest::keyClick(&field, Qt::Key_A, Qt::ControlModifier); }},
      {"Tab",
       [](TcompetitorPenalizationForm& f, const std::function<void()>& unchanged) {
         QTest::mouseClick(f.eTargetLaps, Qt::LeftButton);
         unchanged();
         for (int tabs = 0; !f.eTargetTime->hasFocus() && tabs < 8; ++tabs) {
           QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
           unchanged();
         }
         ASSERT_TRUE(f.eTargetTime->hasFocus());
       },
       [](QLineEdit& field) { QTest::keyClick(&field, Qt::Key_Home); }},
  };
  MenuChoice menu;
  menu.choice = QStringLiteral("Пенализация");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.road);
    ScriptedDialogs dialogs;
    dialogs.onDialog([&](QDialog& dialog) {
      auto& f = static_cast<TcompetitorPenalizationForm&>(dialog);
      f.show();
      QApplication::processEvents();
      EXPECT_EQ(f.competitor(), driver);
      const auto shown = [&f] {
        QStringList texts;
        for (QLineEdit* edit : {f.eRunLaps, f.eTargetLaps, f.eRunTime, f.eTargetTime, f.eRunPos, f.eTargetPos,
                                f.eRunBestLap, f.eTargetBestLap})
          texts << edit->displayText();
        return texts;
      };
      const auto lap = [&] {
        passingAt(104, at += 30000);
        QApplication::processEvents();
      };
      const QString opened = f.eRunTime->displayText();
      // A lap after the opening, before any click: the dialog shows it.
      lap();
      EXPECT_NE(f.eRunTime->displayText(), opened);
      EXPECT_EQ(f.eRunTime->text(), kqt::fromAnsi(TRunCompetitor::formatDuration(driver->getTotalTime())));
      EXPECT_EQ(f.eTargetTime->displayText(), f.eRunTime->displayText());
      renderToPng(f, QStringLiteral("competitorPenalizationForm-followingTheRace"));
      const QStringList beforeTheClick = shown();
      c.into(f, [&] { EXPECT_EQ(shown(), beforeTheClick); });
      c.place(*f.eTargetTime);
      // A lap between the click and the first key: still followed.
      lap();
      const std::string atTheFirstKey = kqt::toAnsi(f.eRunTime->displayText());
      EXPECT_EQ(atTheFirstKey, TRunCompetitor::formatDuration(driver->getTotalTime()));
      std::string keys = TRunCompetitor::formatDuration(*TPenaltyEditor::parseDuration(atTheFirstKey) + 5000);
      std::erase_if(keys, [](char ch) { return ch == ':' || ch == '.'; });
      for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i == 3) lap();  // and one between the keys: held
        QTest::keyClicks(f.eTargetTime, QString(QLatin1Char(keys[i])));
      }
      EXPECT_EQ(kqt::toAnsi(f.eRunTime->displayText()), atTheFirstKey);
      EXPECT_EQ(driver->getTimePenalty(), 5000);
      EXPECT_EQ(f.lTimePenalty->text(), QStringLiteral("+05.000"));
      QTest::mouseClick(f.Button1, Qt::LeftButton);
      return f.result();
    });
    rightClickAt(results(), cellOf(results(), rowOf(driver), 3));
    EXPECT_TRUE(dialogs.done());
    EXPECT_EQ(driver->getTimePenalty(), 5000);
    driver->setTimePenalty(0);
  }
}

// A competitor still waiting for his first passing is right-clicked; while the menu is open he
// leaves the run (another window takes him out and refreshes the run window). The command
// picked then finds nobody: it changes nothing, opens nothing and says whom it did not find.
TEST_F(PopupsUnderPassings, ResultsCommandsOnACompetitorWhoLeftTheRunDoNothingAndSaySo) {
  const char* const items[] = {"Пенализация", "Фильтр журнала заезда", "Удалить"};
  ScriptedDialogs dialogs;  // no dialog is expected
  MenuChoice menu;
  std::int32_t id = 5;
  for (const char* item : items) {
    SCOPED_TRACE(item);
    const std::int32_t gone = id++;
    TRunCompetitor* leaving = addWaiting(gone);
    const int row = rowOf(leaving);
    const std::size_t competitors = run->competitors.size();
    menu.choice = QString::fromUtf8(item);
    menu.meanwhile = [&] {
      run->deleteCompetitor(gone);
      runForm->refreshResults();
      ASSERT_EQ(run->competitors.size(), competitors - 1);
    };
    prompts.shown.clear();
    rightClickAt(results(), cellOf(results(), row, 3));
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].caption, platform::ansi("Предупреждение"));
    EXPECT_EQ(prompts.shown[0].icon, platform::TPromptIcon::Warning);
    EXPECT_EQ(kqt::fromAnsi(prompts.shown[0].text),
              QStringLiteral("Команда «%1» не выполнена: участника «%2. Pilot %3» больше нет в списке результатов.")
                  .arg(QString::fromUtf8(item))
                  .arg(10 + gone)
                  .arg(gone));
    if (menu.shown == 1) {
      const auto box =
          kqt::buildPromptBox(runForm, kqt::fromAnsi(prompts.shown[0].text), kqt::fromAnsi(prompts.shown[0].caption),
                              prompts.shown[0].icon, prompts.shown[0].buttons);
      box->show();  // laid out as it is shown
      QApplication::processEvents();
      renderToPng(*box, QStringLiteral("commandFoundNobody"));
      box->hide();
    }
    EXPECT_EQ(run->competitors.size(), competitors - 1);
    EXPECT_TRUE(run->comments.empty());
    EXPECT_FALSE(run->isLogFilterOn());
    for (const TRunCompetitor* c : run->competitors) EXPECT_EQ(c->getTimePenalty(), 0);
  }
  EXPECT_EQ(menu.shown, 3);
  EXPECT_TRUE(dialogs.dialogsShown.empty());
}

// Two competitors waiting for their first passing are chosen and Delete pressed; before the
// question is answered one of them leaves the run. Yes then takes out nobody, and the operator
// is told whom the command did not find.
TEST_F(PopupsUnderPassings, DeleteAnsweredAfterAChosenCompetitorLeftTakesOutNobodyAndSaysSo) {
  TRunCompetitor* stays = addWaiting(5);
  addWaiting(6);
  QTest::mouseClick(results().viewport(), Qt::LeftButton, {}, cellOf(results(), rowOf(stays), 3));
  QTest::mouseClick(results().viewport(), Qt::LeftButton, Qt::ControlModifier,
                    cellOf(results(), results().itemCount() - 1, 3));
  ASSERT_EQ(results().countSelected(), 2);
  prompts.answer = platform::TPromptAnswer::Yes;
  prompts.whileShown = [&] {
    prompts.whileShown = nullptr;
    run->deleteCompetitor(6);
    runForm->refreshResults();
  };
  QTest::keyClick(&results(), Qt::Key_Delete);
  ASSERT_EQ(prompts.shown.size(), 2u);
  EXPECT_EQ(rwtest::u8(prompts.shown[0].text), "Удалить из списка участников?");
  EXPECT_EQ(kqt::fromAnsi(prompts.shown[1].text),
            QStringLiteral("Команда «Удалить» не выполнена: участника «16. Pilot 6» больше нет в списке результатов."));
  EXPECT_EQ(prompts.shown[1].caption, platform::ansi("Предупреждение"));
  EXPECT_NE(rowOf(stays), -1);
}

// The penalty dialog is open on a competitor waiting for his first passing, a comment typed,
// when he leaves the run. The dialog can no longer change anything of his; applied, it adds
// no comment to the run, and the operator is told whom it lost.
TEST_F(PopupsUnderPassings, ThePenaltyDialogOfACompetitorWhoLeftTheRunKeepsNothing) {
  TRunCompetitor* leaving = addWaiting(5);
  MenuChoice menu;
  menu.choice = QStringLiteral("Пенализация");
  ScriptedDialogs dialogs;
  dialogs.onDialog([&](QDialog& dialog) {
    auto& f = static_cast<TcompetitorPenalizationForm&>(dialog);
    f.show();
    QApplication::processEvents();
    EXPECT_EQ(f.competitor(), leaving);
    QTest::mouseClick(f.mComment->viewport(), Qt::LeftButton);
    typeText(f.mComment, QStringLiteral("Фальстарт"));
    run->deleteCompetitor(5);
    runForm->refreshResults();
    QApplication::processEvents();
    EXPECT_EQ(f.competitor(), nullptr);
    EXPECT_FALSE(f.eTargetTime->isEnabled());
    QTest::mouseClick(f.findChild<QToolButton*>(QStringLiteral("sbTimePenaltyUp")), Qt::LeftButton);
    QTest::mouseClick(f.Button1, Qt::LeftButton);
    return f.result();
  });
  rightClickAt(results(), cellOf(results(), rowOf(leaving), 3));
  EXPECT_TRUE(dialogs.done());
  EXPECT_TRUE(run->comments.empty());
  ASSERT_EQ(prompts.shown.size(), 1u);
  EXPECT_EQ(
      kqt::fromAnsi(prompts.shown[0].text),
      QStringLiteral("Команда «Пенализация» не выполнена: участника «15. Pilot 5» больше нет в списке результатов."));
  for (const TRunCompetitor* c : run->competitors) EXPECT_EQ(c->getTimePenalty(), 0);
}

// The newest row of the run log is a sector passing; while the menu is open the competitor
// crosses the line and the sector row folds into his lap. Each command then finds no entry:
// it changes nothing, asks nothing and says which entry it did not find.
TEST_F(PopupsUnderPassings, RunLogCommandsOnASectorRowThatFoldedDoNothingAndSaySo) {
  struct Case {
    const char* item;
    std::uint32_t marks;  // the sector entry carries them first
  };
  const Case cases[] = {
      {"Удалить", 0},
      {"Восстановить", HIT_DELETED},
      {"Исключить из результатов", 0},
      {"Включить в результаты", HIT_EXCLUDED},
      {"Задать имя", 0},
  };
  ScriptedDialogs dialogs;  // no input box is expected
  MenuChoice menu;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    controller.passing(104, at += 10000, 0x10);  // sector 1
    runForm->onControllerEvent(CONTROLLER_PASSINGS, 0);
    TRunHit* sector = run->displayList().back();
    ASSERT_TRUE(sector->isSector());
    sector->flags |= c.marks;
    const QString name = QStringLiteral("Pilot 4, датчик 104, ") + kqt::fromAnsi(sector->hitCellText(COL_HIT_TIME));
    const auto allFlags = [&] {
      std::vector<std::uint32_t> flags;
      for (const TRunHit* hit : run->runLog()) flags.push_back(hit->flags);
      return flags;
    };
    std::vector<std::uint32_t> flags;
    const int row = static_cast<int>(run->displayList().size()) - 1;
    menu.choice = QString::fromUtf8(c.item);
    menu.meanwhile = [&] {
      passingAt(104, at += 20000);
      ASSERT_EQ(std::count(run->displayList().begin(), run->displayList().end(), sector), 0);
      flags = allFlags();
    };
    prompts.shown.clear();
    rightClickAt(runLog(), cellOf(runLog(), row, 3));
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].caption, platform::ansi("Предупреждение"));
    EXPECT_EQ(kqt::fromAnsi(prompts.shown[0].text),
              QStringLiteral("Команда «%1» не выполнена: записи «%2» больше нет в журнале заезда.")
                  .arg(QString::fromUtf8(c.item), name));
    EXPECT_EQ(allFlags(), flags);
    EXPECT_EQ(sector->getText(), "Pilot 4");
    sector->flags &= ~c.marks;
  }
  EXPECT_EQ(menu.shown, 5);
}

// A sector row of 103 and the newer crossing of 101 below it are selected and right-clicked;
// while the menu is open 103 crosses the line and his sector row folds into his lap. The
// single-entry command must not take the crossing of 101 for the entry chosen first, nor may
// Delete with Ctrl take out the crossing of 101 alone: neither changes anything, both say
// which entry they did not find.
TEST_F(PopupsUnderPassings, RunLogCommandsWhoseFirstChosenEntryFoldedDoNotActOnTheNext) {
  struct Case {
    const char* item;
    bool ctrl;  // Ctrl held over the log: Delete takes every selected entry
  };
  const Case cases[] = {{"Исключить из результатов", false}, {"Удалить", true}};
  MenuChoice menu;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    controller.passing(103, at += 10000, 0x10);  // sector 1
    runForm->onControllerEvent(CONTROLLER_PASSINGS, 0);
    passingAt(101, at += 1000);
    const std::vector<TRunHit*>& rows = run->displayList();
    const int sectorRow = static_cast<int>(rows.size()) - 2;
    TRunHit* sector = rows[static_cast<std::size_t>(sectorRow)];
    TRunHit* next = rows.back();
    ASSERT_TRUE(sector->isSector());
    ASSERT_EQ(next->transponder, 101u);
    QTest::mouseClick(runLog().viewport(), Qt::LeftButton, {}, cellOf(runLog(), sectorRow, 3));
    QTest::mouseClick(runLog().viewport(), Qt::LeftButton, Qt::ControlModifier, cellOf(runLog(), sectorRow + 1, 3));
    ASSERT_EQ(runLog().countSelected(), 2);
    const Qt::KeyboardModifiers mods = c.ctrl ? Qt::ControlModifier : Qt::NoModifier;
    if (!c.ctrl) QTest::keyRelease(&runLog(), Qt::Key_Control);  // Ctrl let go after its click
    QTest::mouseEvent(QTest::MouseMove, runLog().viewport(), Qt::NoButton, mods, cellOf(runLog(), sectorRow + 1, 3));
    ASSERT_EQ(runForm->runLogCtrlDown, c.ctrl);
    const std::uint32_t nextFlags = next->flags;
    menu.choice = QString::fromUtf8(c.item);
    menu.meanwhile = [&] { passingAt(103, at += 1000); };
    prompts.shown.clear();
    rightClickAt(runLog(), cellOf(runLog(), sectorRow + 1, 3), mods);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(kqt::fromAnsi(prompts.shown[0].text),
              QStringLiteral("Команда «%1» не выполнена: записи «Pilot 3, датчик 103, %2» больше нет в журнале заезда.")
                  .arg(QString::fromUtf8(c.item), kqt::fromAnsi(sector->hitCellText(COL_HIT_TIME))));
    EXPECT_EQ(next->flags, nextFlags);
    EXPECT_NE(std::find(run->displayList().begin(), run->displayList().end(), next), run->displayList().end());
  }
}
