/*
 * Turns the stored start time into UTF-16 text through Windows-1251.
 */
#include "event/TScheduleItem.h"

#include "platform/Cp1251.h"

std::u16string TScheduleItem::getTimeText() const {
  return platform::cp1251ToUtf16(platform::formatTimeHN(startTime_));
}
