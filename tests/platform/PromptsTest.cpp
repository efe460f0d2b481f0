/*
 * Checks what showPrompt answers with and without an implementation installed: alone it returns Ok
 * for a plain box and No for a yes/no question, and while a PromptRecorder lives the recorder gets
 * the box and supplies the answer.
 */
#include <gtest/gtest.h>

#include "platform/Cp1251.h"
#include "platform/Prompts.h"
#include "tests/PromptRecorder.h"

using namespace platform;

TEST(Prompts, WithoutAnImplementationNothingIsShownAndTheAnswerIsTheSafeOne) {
  ASSERT_EQ(currentPrompts(), nullptr);
  EXPECT_EQ(showPrompt(nullptr, "t", "c", TPromptIcon::Error), TPromptAnswer::Ok);
  EXPECT_EQ(showPrompt(nullptr, "t", "c", TPromptIcon::Question, TPromptButtons::YesNo), TPromptAnswer::No);
}

TEST(Prompts, TheInstalledPromptsSeeEveryBox) {
  int owner = 0;
  {
    // The inner block ends the recorder's life, so the last check can see that nothing stays
    // installed.
    PromptRecorder recorder;
    recorder.answer = TPromptAnswer::Yes;
    EXPECT_EQ(
        showPrompt(&owner, ansi("Точно удалить?"), ansi("Подтверждение"), TPromptIcon::Question, TPromptButtons::YesNo),
        TPromptAnswer::Yes);
    ASSERT_EQ(recorder.shown.size(), 1u);
    EXPECT_EQ(recorder.shown[0].owner, &owner);
    EXPECT_EQ(cp1251ToUtf8(recorder.shown[0].text), "Точно удалить?");
    EXPECT_EQ(cp1251ToUtf8(recorder.shown[0].caption), "Подтверждение");
    EXPECT_EQ(recorder.shown[0].icon, TPromptIcon::Question);
  }
  EXPECT_EQ(currentPrompts(), nullptr);
}
