// The comments window's editor against what moves its rows while a comment is being typed:
// its own "Удалить" button and the run window showing another run; and what "Удалить" erases.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <vector>

#include "RunWindowDialogs.h"
#include "RunWindowFixture.h"
#include "controls/QtText.h"
#include "controls/TEditableListView.h"
#include "timing/TpenalizationListForm.h"
#include "timing/TrunForm.h"

using namespace rwtest;

namespace {

class CommentsEditingTest : public RunWindowTest {
 protected:
  RunWindowDialogs runWindowDialogs;
  CommentsEditingTest() {
    form = std::make_unique<TrunForm>(nullptr, TrunForm::TPorts{0, 0}, controllers.path());
    form->resize(1200, 640);
    form->setEvent(event.get());
    runForm = form.get();
  }
  ~CommentsEditingTest() override {
    form.reset();
    QApplication::processEvents();
  }

  TRun* runWithComments(std::initializer_list<const char*> texts) {
    TRun* run = newRun(2);
    for (const char* text : texts)
      run->comments.push_back({static_cast<std::uint32_t>(kT0 / 1000), platform::ansi(text)});
    return run;
  }
  // The run shown, and "Комментарии" open and active on it.
  TpenalizationListForm& openComments(TRun* shown) {
    form->showRun(shown);
    form->N6Click();
    EXPECT_NE(penalizationListForm, nullptr);
    TpenalizationListForm& comments = *penalizationListForm;
    comments.activateWindow();
    QApplication::setActiveWindow(&comments);
    QApplication::processEvents();
    return comments;
  }
  static QStringList commentTexts(const TRun* run) {
    QStringList texts;
    for (const TCommentItem& comment : run->comments) texts << kqt::fromAnsi(comment.text);
    return texts;
  }

  TempDir controllers;
  PromptRecorder prompts;
  std::unique_ptr<TrunForm> form;
};

QStringList utf8List(std::initializer_list<const char*> texts) {
  QStringList list;
  for (const char* text : texts) list << QString::fromUtf8(text);
  return list;
}

}  // namespace

// F2 on the first comment, "-2" typed, then something changes the rows before Enter.
TEST_F(CommentsEditingTest, AnOpenEditWritesOnlyToTheCommentItOpenedOn) {
  using platform::TPromptAnswer;
  struct Case {
    const char* what;
    std::function<void(TpenalizationListForm&, TRun* other)> meanwhile;
    TPromptAnswer answer;
    QStringList shown, other;  // the comments of both runs afterwards
  };
  const auto clickDelete = [](TpenalizationListForm& comments, TRun*) {
    QTest::mouseClick(comments.Button1, Qt::LeftButton);
  };
  const QStringList others = utf8List({"чужой 1", "чужой 2", "чужой 3"});
  const Case cases[] = {
      {"deleted, Yes", clickDelete, TPromptAnswer::Yes, utf8List({"второй", "третий"}), others},
      {"deleted, No", clickDelete, TPromptAnswer::No, utf8List({"первый-2", "второй", "третий"}), others},
      {"another run shown", [this](TpenalizationListForm&, TRun* other) { form->showRun(other); }, TPromptAnswer::Yes,
       utf8List({"первый", "второй", "третий"}), others},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TRun* shown = runWithComments({"первый", "второй", "третий"});
    TRun* other = runWithComments({"чужой 1", "чужой 2", "чужой 3"});
    TpenalizationListForm& comments = openComments(shown);
    prompts.answer = c.answer;

    TEditableListView* list = comments.lvPenalizations;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 2)).center());
    QTest::keyClick(list, Qt::Key_F2);
    ASSERT_EQ(QApplication::focusWidget(), list->EditControl);
    QTest::keyClicks(list->EditControl, QStringLiteral("-2"));
    c.meanwhile(comments, other);
    QApplication::processEvents();
    if (list->isEditing()) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(list->isEditing());
    EXPECT_EQ(commentTexts(shown), c.shown);
    EXPECT_EQ(commentTexts(other), c.other);
  }
}

// "Удалить", answered Yes, erases the selected comment and only that: a Ctrl+click that takes
// the selection away again leaves the cursor on its row, which chooses nothing.
TEST_F(CommentsEditingTest, DeleteErasesOnlyASelectedComment) {
  struct Case {
    const char* what;
    std::vector<Qt::KeyboardModifiers> clicksOnTheSecond;
    QStringList left;
  };
  const Case cases[] = {
      {"the second selected", {Qt::NoModifier}, utf8List({"первый", "третий"})},
      {"the second clicked, then Ctrl+clicked",
       {Qt::NoModifier, Qt::ControlModifier},
       utf8List({"первый", "второй", "третий"})},
      {"nothing clicked", {}, utf8List({"первый", "второй", "третий"})},
  };
  prompts.answer = platform::TPromptAnswer::Yes;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TRun* shown = runWithComments({"первый", "второй", "третий"});
    TpenalizationListForm& comments = openComments(shown);
    TEditableListView* list = comments.lvPenalizations;
    list->SelectItem(-1, -1);
    const QPoint second = list->visualRect(list->model()->index(1, 2)).center();
    for (const Qt::KeyboardModifiers mods : c.clicksOnTheSecond)
      QTest::mouseClick(list->viewport(), Qt::LeftButton, mods, second);
    EXPECT_EQ(list->selectionModel()->hasSelection(), c.left.size() == 2);
    prompts.shown.clear();
    QTest::mouseClick(comments.Button1, Qt::LeftButton);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(u8(prompts.shown[0].text), "Точно удалить?");
    EXPECT_EQ(commentTexts(shown), c.left);
    EXPECT_EQ(list->itemCount(), c.left.size());
  }
}

// The second comment selected and "Удалить" clicked; before the question is answered Yes the
// run window shows another run, or the run's comments are cleared. The comment chosen is then
// not in the list: nothing is erased from either run, and the operator is told which comment
// the command did not find.
TEST_F(CommentsEditingTest, DeleteAnsweredWhenTheChosenCommentIsGoneErasesNothingAndSaysSo) {
  struct Case {
    const char* what;
    std::function<void(TRun* shown, TRun* other)> meanwhile;
    QStringList shown;  // the comments of the run the comment was chosen in, afterwards
  };
  const Case cases[] = {
      {"another run shown", [this](TRun*, TRun* other) { form->showRun(other); },
       utf8List({"первый", "второй", "третий"})},
      {"the run's comments cleared",
       [this](TRun* shown, TRun*) {
         shown->comments.clear();
         form->showRun(shown);
       },
       {}},
  };
  prompts.answer = platform::TPromptAnswer::Yes;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TRun* shown = runWithComments({"первый", "второй", "третий"});
    TRun* other = runWithComments({"чужой 1", "чужой 2", "чужой 3"});
    TpenalizationListForm& comments = openComments(shown);
    TEditableListView* list = comments.lvPenalizations;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 2)).center());
    prompts.shown.clear();
    prompts.whileShown = [&] { c.meanwhile(shown, other); };
    QTest::mouseClick(comments.Button1, Qt::LeftButton);
    prompts.whileShown = nullptr;
    ASSERT_EQ(prompts.shown.size(), 2u);
    EXPECT_EQ(u8(prompts.shown[0].text), "Точно удалить?");
    EXPECT_EQ(u8(prompts.shown[1].text),
              "Команда «Удалить» не выполнена: комментария «второй» больше нет в списке комментариев.");
    EXPECT_EQ(u8(prompts.shown[1].caption), "Предупреждение");
    EXPECT_EQ(commentTexts(shown), c.shown);
    EXPECT_EQ(commentTexts(other), utf8List({"чужой 1", "чужой 2", "чужой 3"}));
  }
}
