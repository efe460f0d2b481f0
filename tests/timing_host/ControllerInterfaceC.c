/* The interface header compiled as C: a driver written in C sees the same layout, values
   and packing as the program. */
#include "timing/ControllerInterface.h"

_Static_assert(WM_CONTROLLER_EVENT == 5024, "WM_USER + 4000");
_Static_assert(WM_SCOREBOARD_EVENT == 32775, "WM_APP + 7");

void fillPassingFromC(ControllerPassing* passing, int32_t transponder, int64_t time, uint16_t battery, uint16_t kind);
uint64_t packTextFromC(const char* text);
uint64_t lightsSequenceFromC(void);
int64_t repeaterParamFromC(uint16_t number, int16_t status);
size_t passingSizeFromC(void);

void fillPassingFromC(ControllerPassing* passing, int32_t transponder, int64_t time, uint16_t battery, uint16_t kind) {
  passing->transponder = transponder;
  passing->time = time;
  passing->battery = battery;
  passing->kind = kind;
}

uint64_t packTextFromC(const char* text) { return controllerPackText(text); }

uint64_t lightsSequenceFromC(void) { return controllerLightsSequence(); }

int64_t repeaterParamFromC(uint16_t number, int16_t status) { return controllerRepeaterParam(number, status); }

size_t passingSizeFromC(void) { return sizeof(ControllerPassing); }
