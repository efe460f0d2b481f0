/*
 * Floods a TPostedMessageReceiver from several worker threads and checks what its callback sees
 * while the test's own thread runs the event loop. The workers share nothing but copies of the
 * poster function. One test checks that nothing is lost or reordered within a thread, the other
 * that messages stop when the receiver is destroyed in mid-stream.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <array>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "controls/QtPostMessage.h"

namespace {

// Four threads of 10000 posts make 40000 messages in each test.
constexpr int kThreads = 4;
constexpr int kPerThread = 10000;

// The posting thread's index travels in the second message argument and its running count in the
// third, so the order can be checked for each thread afterwards.
struct Received {
  std::uint32_t msg;
  std::uintptr_t thread;
  std::intptr_t sequence;
};

// Processes posted events until done() holds or nothing arrives for a long while.
template <typename Done>
void processUntil(Done done) {
  // Started once and not restarted by arrivals, so 20 s limits the whole wait. Running out of time
  // is not reported here: the caller has to check the result itself.
  QElapsedTimer quiet;
  quiet.start();
  while (!done() && quiet.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

}  // namespace

TEST(QtPostMessage, MessagesFromFourThreadsArriveCompleteAndInEachThreadsOrder) {
  std::vector<Received> received;
  kqt::TPostedMessageReceiver receiver([&received](std::uint32_t msg, std::uintptr_t w, std::intptr_t l) {
    received.push_back({msg, w, l});
  });
  const platform::TPostMessage post = receiver.poster();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([post, t] {
      for (int i = 0; i < kPerThread; ++i) post(WM_CONTROLLER_EVENT, static_cast<std::uintptr_t>(t), i);
    });
  }
  // All the posts are finished before any event is processed, so the whole backlog has to wait in
  // the queue and the vector is filled by this thread alone.
  for (std::thread& thread : threads) thread.join();
  processUntil([&] { return received.size() >= std::size_t{kThreads * kPerThread}; });

  ASSERT_EQ(received.size(), std::size_t{kThreads * kPerThread});
  // Holds the next count expected from each thread. Threads may interleave freely, but if thread 2
  // delivers 0 and then 2, next[2] is 1 and the test fails. Together with the exact total this
  // catches both losses and duplicates.
  std::array<std::intptr_t, kThreads> next{};
  for (const Received& r : received) {
    ASSERT_EQ(r.msg, WM_CONTROLLER_EVENT);
    // Checked before the value is used as an index into next.
    ASSERT_LT(r.thread, std::uintptr_t{kThreads});
    ASSERT_EQ(r.sequence, next[r.thread]) << "thread " << r.thread;
    ++next[r.thread];
  }
}

TEST(QtPostMessage, DestroyingTheReceiverWhileThreadsPostIsClean) {
  std::atomic<int> delivered{0};
  auto receiver = std::make_unique<kqt::TPostedMessageReceiver>(
      [&delivered](std::uint32_t, std::uintptr_t, std::intptr_t) { delivered.fetch_add(1); });
  const platform::TPostMessage post = receiver->poster();
  std::atomic<bool> started{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([post, t, &started] {
      started.store(true);
      for (int i = 0; i < kPerThread; ++i) post(WM_SCOREBOARD_EVENT, static_cast<std::uintptr_t>(t), i);
    });
  }
  while (!started.load()) std::this_thread::yield();
  // Waiting for more than 100 deliveries makes sure messages are flowing when the receiver goes,
  // with up to 40000 being posted around that moment.
  processUntil([&] { return delivered.load() > 100; });
  receiver.reset();  // queued and later messages must go nowhere
  for (std::thread& thread : threads) thread.join();
  // Read after the join, when no worker can post any more. The extra post through the surviving
  // copy and the draining of the queue must leave this count unchanged.
  const int atDestruction = delivered.load();
  post(WM_SCOREBOARD_EVENT, 0, 0);
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(delivered.load(), atDestruction);
  EXPECT_LE(atDestruction, kThreads * kPerThread);
}
