// Reports laid out off the window's thread: a layout that nobody waits for any more stops at
// its next page and gives nothing, and one that throws hands what it threw to the window.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/TPrintDocument.h"
#include "reports/TLayoutJob.h"
#include "reports/TPrintService.h"
#include "reports/TemplateReader.h"

namespace {

// Runs the event loop until the job reports its end; false after a minute.
bool waitForEnd(reports::TLayoutJob& job) {
  bool ended = false;
  QObject::connect(&job, &reports::TLayoutJob::finished, [&ended] { ended = true; });
  const QDeadlineTimer deadline(60000);
  QTimer tick;
  tick.start(10);
  while (!ended && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  return ended;
}

std::unique_ptr<platform::TPrintDocument> paper() {
  return std::make_unique<platform::TPrintDocument>(reports::printService().metrics());
}

}  // namespace

TEST(BackgroundLayout, ACancelledLayoutStopsAtItsNextPageAndGivesNothing) {
  std::atomic<int> pagesAdded{0};
  std::atomic<bool> atThirdPage{false};
  std::atomic<bool> goOn{false};
  reports::TLayoutJob job(paper(), [&](platform::TPrintDocument& document) {
    document.beginDoc();
    for (int page = 1; page < 1000; ++page) {
      document.canvas().textOut(1000, 1000, u"Страница");
      if (page == 3) {
        atThirdPage = true;
        while (!goOn) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      document.newPage();
      ++pagesAdded;
    }
    document.endDoc();
  });
  job.start();
  while (!atThirdPage) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  job.cancel();
  goOn = true;
  ASSERT_TRUE(waitForEnd(job));
  EXPECT_EQ(pagesAdded, 2);
  EXPECT_EQ(job.takePages(), nullptr);
  EXPECT_EQ(job.error(), nullptr);
}

TEST(BackgroundLayout, WhatALayoutThrowsReachesTheWindowAndADoneOneGivesItsPages) {
  reports::TLayoutJob failing(paper(), [](platform::TPrintDocument& document) {
    document.beginDoc();
    throw reports::TTemplateError("t.xml", "header", "font", u"abc");
  });
  failing.start();
  ASSERT_TRUE(waitForEnd(failing));
  EXPECT_EQ(failing.takePages(), nullptr);
  ASSERT_NE(failing.error(), nullptr);
  EXPECT_THROW(std::rethrow_exception(failing.error()), reports::TTemplateError);

  auto landscape = paper();
  landscape->setOrientation(platform::TOrientation::Landscape);
  reports::TLayoutJob done(std::move(landscape), [](platform::TPrintDocument& document) {
    document.beginDoc();
    document.newPage();
    document.endDoc();
  });
  done.start();
  ASSERT_TRUE(waitForEnd(done));
  EXPECT_EQ(done.error(), nullptr);
  const std::unique_ptr<platform::TPrintDocument> pages = done.takePages();
  ASSERT_NE(pages, nullptr);
  EXPECT_EQ(pages->pageCount(), 2);
  EXPECT_EQ(pages->page(0).orientation, platform::TOrientation::Landscape);
  // The pages measure with the window's metrics again: painting on goes on there.
  EXPECT_EQ(pages->canvas().textWidth(u"Иванов"),
            platform::TPrintDocument(reports::printService().metrics()).canvas().textWidth(u"Иванов"));
}
