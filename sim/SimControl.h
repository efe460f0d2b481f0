#pragma once
/*
 * Test control of the simulator libraries, reached by opening the same library file again
 * and looking these names up. Every function acts on the object the library made last and
 * has not destroyed yet; those returning int32_t give -1 when there is none.
 */

#include <stdint.h>

#include "timing/ControllerInterface.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Receives every line the library logs, prefixed with the library's name, on the thread
   that made the call. */
typedef void (*SimJournal)(void* context, const char* line);

/* Both libraries. */
CONTROLLER_EXPORT void simctl_setJournal(SimJournal journal, void* context);
/* The call log, one line per call, joined by line feeds: the text's length; at most size - 1
   bytes of it and a terminating NUL are copied into buffer. The log outlives the objects and
   keeps the newest 10,000 calls. */
CONTROLLER_EXPORT int32_t simctl_log(char* buffer, int32_t size);
CONTROLLER_EXPORT void simctl_clearLog(void);
/* Posts (WM_CONTROLLER_EVENT or WM_SCOREBOARD_EVENT, wParam, lParam) from the object's thread;
   returns once it is posted. */
CONTROLLER_EXPORT int32_t simctl_post(uint64_t wParam, int64_t lParam);
/* Moves the object's clock on; returns once its thread has posted everything due. */
CONTROLLER_EXPORT int32_t simctl_advance(int64_t ms);

/* Timing controller. */
/* Plays a script from baseTime (ms since 1970) with the clock at 0; a bad line gives -2 and
   "line <n>: <reason>" in error, and nothing plays. */
CONTROLLER_EXPORT int32_t simctl_playScript(const char* script, int64_t baseTime, char* error, int32_t errorSize);
/* Plays a generated race (101 to 112 when count is 0). */
CONTROLLER_EXPORT int32_t simctl_playRace(uint32_t seed, const int32_t* transponders, int32_t count, int64_t baseTime);
/* Queues a record without posting. */
CONTROLLER_EXPORT int32_t simctl_queuePassing(const ControllerPassing* passing);
/* Calls the scoreboard callback handed over, from the object's thread; -1 without one. */
CONTROLLER_EXPORT int32_t simctl_callScoreboard(int32_t code, const void* data, int32_t size);

/* Scoreboard. */
/* The board type of objects made from now on and of the current one; until called, the
   KESTROVA_SIM_BOARD value (0 when unset). */
CONTROLLER_EXPORT void simctl_setBoardType(int32_t type);

typedef void (*SimSetJournalFn)(SimJournal, void*);
typedef int32_t (*SimLogFn)(char*, int32_t);
typedef void (*SimClearLogFn)(void);
typedef int32_t (*SimPostFn)(uint64_t, int64_t);
typedef int32_t (*SimAdvanceFn)(int64_t);
typedef int32_t (*SimPlayScriptFn)(const char*, int64_t, char*, int32_t);
typedef int32_t (*SimPlayRaceFn)(uint32_t, const int32_t*, int32_t, int64_t);
typedef int32_t (*SimQueuePassingFn)(const ControllerPassing*);
typedef int32_t (*SimCallScoreboardFn)(int32_t, const void*, int32_t);
typedef void (*SimSetBoardTypeFn)(int32_t);

#ifdef __cplusplus
}
#endif
