// Qt paints and converts large images on its global thread pool, whose threads are detached:
// a pool thread reports itself finished before it drops its last per-thread data. When the
// pool is only stopped by Qt's own shutdown, the leak check at exit can run while such a
// thread is halfway out and report its thread data (152 bytes) as lost. Tests that end a
// QApplication stop the pool first and wait until its threads are really gone.
#pragma once

#include <QDir>
#include <QFile>
#include <QThread>
#include <QThreadPool>

#include <chrono>
#include <thread>

namespace ktest {

inline int livePoolThreads() {
  int count = 0;
  const QDir tasks(QStringLiteral("/proc/self/task"));
  for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
    if (!comm.open(QIODevice::ReadOnly)) continue;  // the thread ended between list and read
    const QByteArray name = comm.readAll().trimmed();
    // The kernel keeps 15 bytes of a thread's name; Qt names its pool threads.
    if (name.startsWith("Thread (pooled") || name.startsWith("QThreadPoolThre")) ++count;
  }
  return count;
}

// Bounded: a pool thread that never leaves is a fault the leak check should still show.
inline void stopQtPoolThreads() {
  QThreadPool::globalInstance()->waitForDone();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (livePoolThreads() > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace ktest
