#pragma once
// Small helpers of the event-model tests: expected file bytes written the way the format
// tables read, and runs with a planned start.

#include <string>
#include <string_view>

#include "core/TRun.h"
#include "platform/Cp1251.h"
#include "platform/DateTime.h"

namespace eventtest {

// A text value followed by its zero byte.
inline std::string z(std::string_view text) { return std::string(text) + std::string(1, '\0'); }

// The lines as the event files hold them on disk: every "\n" becomes CR LF.
inline std::string crlf(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

inline void setStart(TRun& run, int year, int month, int day, int hour, int minute) {
  run.setStartDate(*platform::encodeDate(year, month, day));
  run.setStartTime(*platform::encodeTime(hour, minute, 0, 0));
}

// The run block of a run with every setting at its default, as the run block's table has it.
inline std::string defaultRunBlock(int id, std::string_view name, std::string_view start) {
  return "RUNID:" + std::to_string(id) + "\n" + "RUNNAME:" + z(name) + "\n" + "PRINTTEMPLATE:default.xml\n" +
         "STARTDATE:" + z(start) + "\n" +
         "RUNMODE:0\nRUNSTATE:0\nRUNSTARTMODE:0\nRUNZEROLAP:0\nMINLAPTIME:0\nRUNFINISHMODE:0\n"
         "EXTRALAPS:0\nTOTALLAPS:0\nTOTALTIME:0\nQUALREQ:0\nQUALNUM:0\nQUALTIME:0\nSORTMODE:0\n"
         "QUALLAPSMODE:0\nQUALLAPSCOUNT:0\nPRINTDETAILEDLAPS:0\nINVERTDIRECTION:0,0\nCLOSEIMMEDIATELLY:0\n"
         "POINTSSCHEMANAME:" +
         z("") + "\n" + "ENDRUN" + z("") + "\n";
}

}  // namespace eventtest
