#pragma once
// Diagnostic lines for a developer watching standard error, from any thread, without ever
// making the caller wait: a line is handed to a writer thread of its own through a short
// queue, and dropped when that queue is full (standard error is a pipe nobody reads, or a
// terminal that cannot keep up). The writer writes through the TSysOps seam to descriptor 2
// and never raises SIGPIPE.

#include <cstddef>
#include <string_view>

namespace platform {

// Lines waiting for the writer beyond this many are dropped.
constexpr std::size_t kDebugQueueLines = 256;

// Queues one line; a line feed is added. Never blocks on standard error.
void debugOutput(std::string_view line);

// Waits until every line queued so far has been written or dropped (tests).
void waitForDebugOutput();

}  // namespace platform
