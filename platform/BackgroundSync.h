#pragma once
// Makes appended data durable without making the caller wait for the disk. A sync of a small
// append costs around a millisecond and now and then several; a thread of its own takes that
// wait off the user-interface thread, which must answer the next passing at once.
//
// syncInBackground hands the worker its own duplicate of the descriptor, so the caller may
// append to, or close, its descriptor at any time. Requests for one file that are still
// waiting are merged: a sync that has not started yet covers everything written before it
// starts.

#include <atomic>
#include <memory>

namespace platform {

// Set while a sync of one file waits in the queue (not yet started). Shared between the file's
// owner and the worker.
using TSyncPending = std::shared_ptr<std::atomic<bool>>;

// Queues an fsync of fd's file. False when the request could not be handed over (no
// duplicate descriptor): the caller then syncs by itself.
bool syncInBackground(int fd, const TSyncPending& pending);

// Waits until every sync queued so far has finished (tests, and the end of the program).
void waitForBackgroundSyncs();

}  // namespace platform
