/*
 * A library whose create entries make objects the program must not call: a table of another
 * version, a table too small, a table with an entry missing, no table, or no object at all.
 * It counts its destroy calls.
 */
#include "timing/ControllerInterface.h"

/* Both create functions read the same mode, so one setting spoils both kinds of object. Each value
   is compared on its own, so a number outside this list gives the same result as
   FIXTURE_WELL_FORMED. */
enum {
  FIXTURE_OTHER_VERSION = 0,
  FIXTURE_SMALL_TABLE = 1,
  FIXTURE_NO_TABLE = 2,
  FIXTURE_NO_OBJECT = 3,
  FIXTURE_WELL_FORMED = 4, /* the control case: an object the program takes */
  FIXTURE_MISSING_ENTRY = 5
};

CONTROLLER_EXPORT void fixture_configure(int32_t mode);
CONTROLLER_EXPORT int32_t fixture_destroyCalls(void);

/* Until fixture_configure is called, both kinds of object carry a version one too high. */
static int32_t fixtureMode = FIXTURE_OTHER_VERSION;
/* Shared by both destroy functions and not reset by fixture_configure, so a test that wants the
   calls of one step has to compare the count before and after it. */
static int32_t destroyCalls = 0;
/* The tables and objects are static: create allocates nothing, destroy has nothing to free, and a
   second create rewrites the table behind an object handed out earlier. */
static ExchangeControllerTable exchangeTable;
static TabrixControllerTable tabrixTable;
static ExchangeController exchangeObject;
static TabrixController tabrixObject;

/* Reports no passings, so a caller that asks first has no reason to call takePassing. */
static int32_t pendingCount(ExchangeController* self) {
  (void)self;
  return 0;
}
/* Sets transponder and touches nothing else in the caller's passing. */
static void takePassing(ExchangeController* self, ControllerPassing* passing) {
  (void)self;
  passing->transponder = -1;
}
static void command(ExchangeController* self, int32_t code, uint64_t argument) {
  (void)self;
  (void)code;
  (void)argument;
}
static void setScoreboardCallback(ExchangeController* self, TabrixExchangeCallback callback,
                                  TabrixController* scoreboard) {
  (void)self;
  (void)callback;
  (void)scoreboard;
}
static void stopOrClear(ExchangeController* self, int32_t code) {
  (void)self;
  (void)code;
}
static void runClosed(ExchangeController* self) { (void)self; }

static void setLine(TabrixController* self, int32_t kind, int32_t row, int32_t number, int32_t value1, int32_t value2,
                    int32_t value3, int32_t value4, int32_t value5) {
  (void)self, (void)kind, (void)row, (void)number, (void)value1, (void)value2, (void)value3, (void)value4, (void)value5;
}
/* Fills the clear, setBrightness and showSeconds entries, which share this signature. */
static void oneValue(TabrixController* self, int32_t value) { (void)self, (void)value; }
static void twoValues(TabrixController* self, int32_t value1, int32_t value2) {
  (void)self, (void)value1, (void)value2;
}
static void showText(TabrixController* self, const char16_t* text, int32_t value1, int32_t value2, int32_t value3) {
  (void)self, (void)text, (void)value1, (void)value2, (void)value3;
}
/* Fills startRun, finishRun and startCountdown. */
static void noValue(TabrixController* self) { (void)self; }
static void showPicture(TabrixController* self, const uint8_t* rows, uint32_t byteCount, int32_t width, int32_t height,
                        int32_t value1, int32_t value2) {
  (void)self, (void)rows, (void)byteCount, (void)width, (void)height, (void)value1, (void)value2;
}
static int32_t boardType(TabrixController* self) {
  (void)self;
  return 0;
}
static void setResultLine(TabrixController* self, int32_t kind, int32_t row, int32_t number, int32_t bestLap,
                          int32_t lastLap, int32_t laps, int32_t total, int32_t gap1, int32_t gap2,
                          const char16_t* name) {
  (void)self, (void)kind, (void)row, (void)number, (void)bestLap, (void)lastLap, (void)laps, (void)total, (void)gap1,
      (void)gap2, (void)name;
}
static void exchangeCallback(TabrixController* self, int32_t code, const void* data, int32_t size) {
  (void)self, (void)code, (void)data, (void)size;
}

/* Has to come before the create call it is meant for: the mode is read only while a table is being
   filled. */
void fixture_configure(int32_t mode) { fixtureMode = mode; }

int32_t fixture_destroyCalls(void) { return destroyCalls; }

/* Every field is written again on each call, so nothing of an earlier mode stays behind. The
   result is 0 in all modes, even without an object, so the caller has to find the defect in the
   object itself. */
int32_t _createVantorsExchangeController(ExchangeController** object, ControllerPost post, void* context) {
  (void)post;
  (void)context;
  exchangeTable.pendingCount = pendingCount;
  exchangeTable.takePassing = takePassing;
  exchangeTable.command = command;
  exchangeTable.setScoreboardCallback = setScoreboardCallback;
  exchangeTable.stop = stopOrClear;
  /* Version and size stay right in this mode; only the null pointer shows that the entry is
     missing. */
  exchangeTable.runClosed = fixtureMode == FIXTURE_MISSING_ENTRY ? NULL : runClosed;
  exchangeTable.version =
      fixtureMode == FIXTURE_OTHER_VERSION ? EXCHANGE_CONTROLLER_VERSION + 1 : EXCHANGE_CONTROLLER_VERSION;
  /* The table is complete in memory and only the size it states is short by one pointer: 8 bytes
     less where pointers have 8 bytes. */
  exchangeTable.size = fixtureMode == FIXTURE_SMALL_TABLE ? (uint32_t)(sizeof exchangeTable - sizeof(void*))
                                                          : (uint32_t)sizeof exchangeTable;
  /* The object itself is valid here, so a caller has to test its table pointer before it reads
     version or size. */
  exchangeObject.table = fixtureMode == FIXTURE_NO_TABLE ? NULL : &exchangeTable;
  *object = fixtureMode == FIXTURE_NO_OBJECT ? NULL : &exchangeObject;
  return 0;
}

/* Counts the call whatever *object holds, even null, but writes through object, which must
   therefore point to a variable. */
int32_t _destroyVantorsExchangeController(ExchangeController** object) {
  ++destroyCalls;
  *object = NULL;
  return 0;
}

int32_t _createTabrixController(TabrixController** object, ControllerPost post, void* context) {
  (void)post;
  (void)context;
  tabrixTable.setLine = setLine;
  tabrixTable.clear = oneValue;
  tabrixTable.setMode = twoValues;
  tabrixTable.showText = showText;
  tabrixTable.startRun = noValue;
  tabrixTable.finishRun = noValue;
  tabrixTable.setBrightness = oneValue;
  tabrixTable.showSeconds = oneValue;
  /* The scoreboard lacks showPicture in this mode, where the exchange table lacks runClosed. */
  tabrixTable.showPicture = fixtureMode == FIXTURE_MISSING_ENTRY ? NULL : showPicture;
  tabrixTable.showLaps = twoValues;
  tabrixTable.boardType = boardType;
  tabrixTable.setResultLine = setResultLine;
  tabrixTable.startCountdown = noValue;
  tabrixTable.exchangeCallback = exchangeCallback;
  tabrixTable.version =
      fixtureMode == FIXTURE_OTHER_VERSION ? TABRIX_CONTROLLER_VERSION + 1 : TABRIX_CONTROLLER_VERSION;
  tabrixTable.size = fixtureMode == FIXTURE_SMALL_TABLE ? (uint32_t)(sizeof tabrixTable - sizeof(void*))
                                                        : (uint32_t)sizeof tabrixTable;
  tabrixObject.table = fixtureMode == FIXTURE_NO_TABLE ? NULL : &tabrixTable;
  *object = fixtureMode == FIXTURE_NO_OBJECT ? NULL : &tabrixObject;
  return 0;
}

/* Adds to the same count as the exchange destroy, so the total does not tell the two apart. */
int32_t _deleteTabrixController(TabrixController** object) {
  ++destroyCalls;
  *object = NULL;
  return 0;
}
