/*
 * Drives the simulator inside the running program by calling C functions looked up in the library
 * the program already has open. The constructor finds all four addresses or throws, so the other
 * methods call them without a null check. A nonzero status from any of those calls becomes a
 * TDriverFailure.
 */
#include "SimLink.h"

#include <dlfcn.h>

#include "Driver.h"
#include "sim/SimControl.h"

TSimLink::TSimLink(const QString& folder) {
  const QByteArray file = (folder + QStringLiteral("/vantorsexchange.so")).toLocal8Bit();
  // RTLD_NOLOAD: the program's own copy, never a second one.
  library_ = ::dlopen(file.constData(), RTLD_NOW | RTLD_NOLOAD);
  if (library_ == nullptr) throw TDriverFailure(QStringLiteral("the simulator %1 is not loaded").arg(QString::fromLocal8Bit(file)));
  play_ = ::dlsym(library_, "simctl_playScript");
  advance_ = ::dlsym(library_, "simctl_advance");
  queue_ = ::dlsym(library_, "simctl_queuePassing");
  post_ = ::dlsym(library_, "simctl_post");
  if (play_ == nullptr || advance_ == nullptr || queue_ == nullptr || post_ == nullptr) throw TDriverFailure(QStringLiteral("the simulator has no simctl_ functions"));
}

TSimLink::~TSimLink() {
  // Opening with RTLD_NOLOAD still added a reference to the library, so this gives back just that
  // one and the program's own copy stays loaded.
  if (library_ != nullptr) ::dlclose(library_);
}

void TSimLink::playScript(const QByteArray& script, std::int64_t baseTime) {
  char error[256] = "";
  const std::int32_t status =
      reinterpret_cast<SimPlayScriptFn>(play_)(script.constData(), baseTime, error, static_cast<std::int32_t>(sizeof error));
  if (status != 0) {
    throw TDriverFailure(QStringLiteral("the simulator refused the script (%1): %2").arg(status).arg(QString::fromUtf8(error)));
  }
}

void TSimLink::advance(std::int64_t ms) {
  if (reinterpret_cast<SimAdvanceFn>(advance_)(ms) != 0) throw TDriverFailure(QStringLiteral("the simulator is gone"));
}

void TSimLink::deliver(std::int32_t transponder, std::int64_t time, std::uint16_t kind) {
  ControllerPassing passing{};
  passing.transponder = transponder;
  passing.time = time;
  passing.battery = 4000;
  passing.kind = kind;
  // The record has to be queued before the message announces it, because the program pulls
  // passings in answer to that message. When queueing fails, || skips the announcement.
  if (reinterpret_cast<SimQueuePassingFn>(queue_)(&passing) != 0 ||
      reinterpret_cast<SimPostFn>(post_)(CONTROLLER_PASSINGS, 0) != 0) {
    throw TDriverFailure(QStringLiteral("the simulator took no late passing"));
  }
}
