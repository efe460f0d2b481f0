/* A library that loads but exports none of the controller entry points. */
#include "timing/ControllerInterface.h"

CONTROLLER_EXPORT int32_t fixture_nothing(void);

int32_t fixture_nothing(void) { return 0; }
