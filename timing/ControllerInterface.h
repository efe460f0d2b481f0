#pragma once
/*
 * The companion libraries: a timing controller (vantorsexchange.so, and a second one,
 * ostavcontroller.so) and a scoreboard controller (tabrixcontroller.so). This header is C
 * and compiles as C and as C++, so a driver can be written in either.
 *
 * Contract, both ways:
 * - The program calls every operation and entry point on its user-interface thread.
 * - A library reports through the poster it was created with: post(context, msg, wParam,
 *   lParam) may be called from any thread and never blocks.
 * - takePassing lowers pendingCount by exactly one; the program asks for a passing only
 *   while the count is above 0, and pulls until the count is 0.
 * - Once a destroy entry returns, the library's threads have ended and nothing more is
 *   posted or called back for that object.
 * - No exception crosses the interface, either way.
 * - Entry results are ignored. A create entry that leaves a null object, or an object whose
 *   table has another version or a smaller size, gives no object: the program hands it to
 *   the destroy entry again at once and goes on without it.
 * - Texts are NUL-terminated UTF-16, valid only during the call.
 */

#include <stddef.h>
#include <stdint.h>
#include <string.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#ifdef __cplusplus
#define CONTROLLER_STATIC_ASSERT(condition, message) static_assert(condition, message)
#define CONTROLLER_ALIGNOF(type) alignof(type)
#else
#define CONTROLLER_STATIC_ASSERT(condition, message) _Static_assert(condition, message)
#define CONTROLLER_ALIGNOF(type) _Alignof(type)
#endif

/* Entry points of a library keep default visibility even when it hides the rest. */
#define CONTROLLER_EXPORT __attribute__((visibility("default")))

/*
 * The run window's messages. platform/PostMessage.h defines the same two for the program;
 * whichever header comes first defines them.
 */
#ifndef KESTROVA_CONTROLLER_MESSAGES
#define KESTROVA_CONTROLLER_MESSAGES
#ifdef __cplusplus
constexpr uint32_t WM_CONTROLLER_EVENT = 0x0400 + 4000;
constexpr uint32_t WM_SCOREBOARD_EVENT = 0x8000 + 7;
#else
enum { WM_CONTROLLER_EVENT = 0x0400 + 4000, WM_SCOREBOARD_EVENT = 0x8000 + 7 };
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* wParam of WM_CONTROLLER_EVENT. */
enum {
  CONTROLLER_CONNECTED = 1,
  CONTROLLER_DISCONNECTED = 2,
  CONTROLLER_PASSINGS = 3,     /* passings wait: pull them with takePassing */
  CONTROLLER_DISPLAY_TYPE = 4, /* lParam: type of the light and display unit */
  CONTROLLER_REPEATER = 5      /* lParam: controllerRepeaterParam(number, status) */
};

/* wParam of WM_SCOREBOARD_EVENT. */
enum {
  SCOREBOARD_CONNECTED = 0, /* lParam: board type */
  SCOREBOARD_DISCONNECTED = 3
};

/* Board types the program tells apart; any other is a generic board. */
enum { SCOREBOARD_TYPE_99 = 99, SCOREBOARD_TYPE_123 = 123, SCOREBOARD_TYPE_125 = 125 };

/* A start-box signal rather than a transponder; its kind says start or finish. */
enum { TRANSPONDER_SIGNAL = 0xFFFF };

/* Codes of ExchangeController::command; the argument's 8 bytes in memory order. */
enum {
  CMD_LIGHTS_SEQUENCE = 1,   /* controllerLightsSequence(), or 0 */
  CMD_LIGHTS_MASK = 2,       /* lamp bits: 0x1F all five, or 0 */
  CMD_LIGHTS_OFF = 3,        /* 0 */
  CMD_LIGHTS_BRIGHTNESS = 4, /* 1..16 */
  CMD_DISPLAY_TEXT = 5,      /* controllerPackText() */
  CMD_DISPLAY_SECONDS = 6,   /* seconds, signed */
  CMD_DISPLAY_NUMBER = 7     /* controllerPackText() */
};

/* One passing or start-box signal, filled by takePassing. */
typedef struct ControllerPassing {
  int32_t transponder; /* TRANSPONDER_SIGNAL for a start-box signal */
  int32_t unused4;     /* bytes 4 to 7 are never read */
  int64_t time;        /* ms since 1970-01-01 */
  uint16_t battery;    /* mV */
  uint16_t kind;       /* signal: 1 or 4 start, 2 or 3 finish; passing: loop code in bits 4 to 6 */
  uint32_t unused20;   /* bytes 20 to 23 are never read */
} ControllerPassing;

CONTROLLER_STATIC_ASSERT(sizeof(ControllerPassing) == 24, "a passing record is 24 bytes");
CONTROLLER_STATIC_ASSERT(CONTROLLER_ALIGNOF(ControllerPassing) == 8, "a passing record is aligned to 8");
CONTROLLER_STATIC_ASSERT(offsetof(ControllerPassing, transponder) == 0, "transponder at 0");
CONTROLLER_STATIC_ASSERT(offsetof(ControllerPassing, time) == 8, "time at 8");
CONTROLLER_STATIC_ASSERT(offsetof(ControllerPassing, battery) == 16, "battery at 16");
CONTROLLER_STATIC_ASSERT(offsetof(ControllerPassing, kind) == 18, "kind at 18");

/* The window handle of a library object: where and how it posts. */
typedef void (*ControllerPost)(void* context, uint32_t msg, uint64_t wParam, int64_t lParam);

typedef struct ExchangeController ExchangeController;
typedef struct TabrixController TabrixController;

/*
 * The scoreboard's exchangeCallback bound to its object, handed to the first timing
 * controller. The timing library may call it from any of its threads until its own destroy
 * entry returns; the scoreboard is destroyed after it. data holds size bytes, valid during
 * the call.
 */
typedef void (*TabrixExchangeCallback)(TabrixController* scoreboard, int32_t code, const void* data, int32_t size);

enum { EXCHANGE_CONTROLLER_VERSION = 1 };

/* The timing controller's operations, each taking its object first. */
typedef struct ExchangeControllerTable {
  uint32_t version; /* EXCHANGE_CONTROLLER_VERSION */
  uint32_t size;    /* sizeof(ExchangeControllerTable) */
  int32_t (*pendingCount)(ExchangeController* self);
  void (*takePassing)(ExchangeController* self, ControllerPassing* passing);
  void (*command)(ExchangeController* self, int32_t code, uint64_t argument);
  void (*setScoreboardCallback)(ExchangeController* self, TabrixExchangeCallback callback,
                                TabrixController* scoreboard);
  void (*stop)(ExchangeController* self, int32_t code); /* just before destruction, with 0 */
  void (*runClosed)(ExchangeController* self);
} ExchangeControllerTable;

/* A library's object begins with this member. */
struct ExchangeController {
  const ExchangeControllerTable* table;
};

enum { TABRIX_CONTROLLER_VERSION = 1 };

/* The scoreboard's operations, each taking its object first. */
typedef struct TabrixControllerTable {
  uint32_t version; /* TABRIX_CONTROLLER_VERSION */
  uint32_t size;    /* sizeof(TabrixControllerTable) */
  /* kind 0 or 1, row from 1, start number, then five values (times in ms, laps, gap) */
  void (*setLine)(TabrixController* self, int32_t kind, int32_t row, int32_t number, int32_t value1, int32_t value2,
                  int32_t value3, int32_t value4, int32_t value5);
  void (*clear)(TabrixController* self, int32_t all); /* 1 clear, 0 a new set of lines follows */
  void (*setMode)(TabrixController* self, int32_t zero, int32_t mode);
  void (*showText)(TabrixController* self, const char16_t* text, int32_t value1, int32_t value2, int32_t value3);
  void (*startRun)(TabrixController* self);
  void (*finishRun)(TabrixController* self);
  void (*setBrightness)(TabrixController* self, int32_t level); /* 1..16 */
  void (*showSeconds)(TabrixController* self, int32_t seconds); /* -1: none */
  /* 1-bit rows, most significant bit first, each row starting a byte; width and height are
     multiples of 8. The library reads at most byteCount bytes of rows. */
  void (*showPicture)(TabrixController* self, const uint8_t* rows, uint32_t byteCount, int32_t width, int32_t height,
                      int32_t value1, int32_t value2);
  void (*showLaps)(TabrixController* self, int32_t done, int32_t total);
  int32_t (*boardType)(TabrixController* self);
  void (*setResultLine)(TabrixController* self, int32_t kind, int32_t row, int32_t number, int32_t bestLap,
                        int32_t lastLap, int32_t laps, int32_t total, int32_t gap1, int32_t gap2, const char16_t* name);
  void (*startCountdown)(TabrixController* self);
  TabrixExchangeCallback exchangeCallback; /* never called by the program */
} TabrixControllerTable;

/* A library's object begins with this member. */
struct TabrixController {
  const TabrixControllerTable* table;
};

/*
 * Entry points. A create entry stores the new object in *object (null when it cannot make
 * one); a destroy entry destroys *object, when not null, and sets it to null.
 */
typedef int32_t (*CreateExchangeControllerEntry)(ExchangeController** object, ControllerPost post, void* context);
typedef int32_t (*DestroyExchangeControllerEntry)(ExchangeController** object);
typedef int32_t (*CreateTabrixControllerEntry)(TabrixController** object, ControllerPost post, void* context);
typedef int32_t (*DeleteTabrixControllerEntry)(TabrixController** object);

CONTROLLER_EXPORT int32_t _createVantorsExchangeController(ExchangeController** object, ControllerPost post,
                                                           void* context);
CONTROLLER_EXPORT int32_t _destroyVantorsExchangeController(ExchangeController** object);
CONTROLLER_EXPORT int32_t _createTabrixController(TabrixController** object, ControllerPost post, void* context);
CONTROLLER_EXPORT int32_t _deleteTabrixController(TabrixController** object);

/* A display text's command argument: its bytes in memory order, zero bytes after a shorter
   text, cut after 8 bytes. */
static inline uint64_t controllerPackText(const char* text) {
  char bytes[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  size_t length = 0;
  while (length < 8 && text[length] != '\0') {
    bytes[length] = text[length];
    ++length;
  }
  uint64_t argument;
  memcpy(&argument, bytes, sizeof argument);
  return argument;
}

/* The bytes of a command argument in memory order. */
static inline void controllerArgumentBytes(uint64_t argument, uint8_t bytes[8]) {
  memcpy(bytes, &argument, sizeof argument);
}

/* The start-light step pattern of CMD_LIGHTS_SEQUENCE: FE 80 81 83 87 8F 9F E0. */
static inline uint64_t controllerLightsSequence(void) {
  static const uint8_t steps[8] = {0xFE, 0x80, 0x81, 0x83, 0x87, 0x8F, 0x9F, 0xE0};
  uint64_t argument;
  memcpy(&argument, steps, sizeof argument);
  return argument;
}

/* lParam of CONTROLLER_REPEATER: the number in the low 16 bits, the status as a signed 16-bit
   value above it. */
static inline int64_t controllerRepeaterParam(uint16_t number, int16_t status) {
  return (int64_t)status * 65536 + number;
}

static inline uint16_t controllerRepeaterNumber(int64_t lParam) { return (uint16_t)((uint64_t)lParam & 0xFFFFu); }

static inline int16_t controllerRepeaterStatus(int64_t lParam) {
  uint16_t bits = (uint16_t)(((uint64_t)lParam >> 16) & 0xFFFFu);
  return bits < 0x8000u ? (int16_t)bits : (int16_t)((int32_t)bits - 0x10000);
}

#ifdef __cplusplus
}
#endif
