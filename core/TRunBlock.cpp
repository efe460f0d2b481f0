// The run block of the event file: "RUNID:" to "ENDRUN", settings, roster, penalties and
// comments. Text values are followed by a zero byte; lines end in CR LF.

#include <algorithm>

#include "core/TRun.h"
#include "event/RecordText.h"
#include "event/TGroup.h"
#include "event/TSportEvent.h"
#include "platform/Cp1251.h"
#include "platform/RecordFile.h"
#include "platform/TextFormat.h"

namespace {

// The print header's lines as a string list splits them: at CR LF, LF or CR; a trailing line
// break makes no extra line.
std::vector<std::string_view> headerLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
  }
  return lines;
}

// The rest of the line after the key up to the first zero byte.
std::string textAfter(std::string_view line, std::string_view key) {
  return std::string(platform::textValue(line, key));
}

}  // namespace

void TRun::saveRun(platform::TRecordWriter* out) const {
  if (out == nullptr) return;
  out->print("RUNID:%d\n", runId_);
  out->print("RUNNAME:%s%c\n", runName_.c_str(), 0);
  for (std::string_view line : headerLines(printHeader_)) {
    out->write("PRINTHEADER:");
    out->write(line);
    out->print("%c\n", 0);
  }
  out->write("PRINTTEMPLATE:");
  out->write(reportTemplate_);
  out->write("\n");
  out->print("STARTDATE:%s %s%c\n", platform::formatDate(startDate_).c_str(),
             platform::formatTimeHN(startTime_).c_str(), 0);
  out->print("RUNMODE:%d\n", runMode_);
  out->print("RUNSTATE:%d\n", runState_);
  out->print("RUNSTARTMODE:%d\n", startMode_);
  out->print("RUNZEROLAP:%d\n", zeroLap_);
  out->print("MINLAPTIME:%d\n", minLapTime_);
  out->print("RUNFINISHMODE:%d\n", finishMode_);
  out->print("EXTRALAPS:%d\n", extraLaps_);
  out->print("TOTALLAPS:%d\n", totalLaps_);
  out->print("TOTALTIME:%d\n", totalTime_);
  out->print("QUALREQ:%d\n", qualReq_);
  out->print("QUALNUM:%d\n", qualNum_);
  out->print("QUALTIME:%d\n", qualTime_);
  out->print("SORTMODE:%d\n", sortMode_);
  out->print("QUALLAPSMODE:%d\n", qualLapsMode_);
  out->print("QUALLAPSCOUNT:%d\n", qualLapsCount_);
  out->print("PRINTDETAILEDLAPS:%d\n", printDetailedLaps_);
  out->print("INVERTDIRECTION:%d,%d\n", invertDirection, maxSectorCount());
  out->print("CLOSEIMMEDIATELLY:%d\n", closeImmediately);
  out->write("POINTSSCHEMANAME:");
  out->write(pointsSchemaName);
  out->print("%c\n", 0);
  for (std::int32_t lap : qualLapsList_) out->print("QUALLAPSLISTITEM:%d\n", lap);
  for (const TRunCompetitor* c : competitors) {
    out->print("COMPETITOR:%d,%d,%d,%u,%.2f,%c", c->getState(), c->getId(), c->getNumber(), c->getTransponder(),
               static_cast<double>(c->getPoints()), 0);
    out->write(c->getName());
    out->print("%c,%d,%d,%d\n", 0, c->getGridPosition(), c->getReservedValue(), c->freeCompetitorId);
    out->print("COMPETITORPENALTY:%d,%d,%d,%d,%d\n", c->getLapsPenalty(), c->getTimePenalty(), c->getPositionPenalty(),
               c->getPenaltyOrder(), c->getBestLapPenalty());
  }
  for (const TCommentItem& comment : comments) {
    out->print("COMMENT:%011u,", comment.time);
    out->write(comment.text);
    out->print("%c\n", 0);
  }
  out->print("ENDRUN%c\n", 0);
}

void TRun::loadRun(platform::TRecordReader& in) {
  using platform::hasKey;
  using platform::scanText;
  printHeader_.clear();
  qualLapsList_.clear();
  TRunCompetitor* current = nullptr;
  std::string_view line;
  while (in.next(line)) {
    // A block that lost its "ENDRUN" ends where the next run, the group's end or a record of
    // the event begins. That line is left unread for the group reader, so the records after
    // a damaged block are not swallowed by it.
    if (hasKey(line, "RUNID:") || hasKey(line, "ENDGROUP") || Vantor::TGroup::isEventLevelLine(line)) {
      in.unread();
      break;
    }
    int a = 0, b = 0, c = 0, d = 0, e = 0;
    unsigned transponder = 0;
    float points = 0;
    if (hasKey(line, "PRINTHEADER:")) {
      recordtext::appendLine(printHeader_, platform::textValue(line, "PRINTHEADER:"));
    } else if (hasKey(line, "PRINTTEMPLATE:")) {
      // A zero byte ends the name as it ends every text of the file: what a damaged line holds
      // after it would only make a file name that cannot be opened.
      std::string value(platform::textValue(line, "PRINTTEMPLATE:"));
      std::erase(value, '\n');
      reportTemplate_ = value;
    } else if (hasKey(line, "RUNNAME:")) {
      runName_ = textAfter(line, "RUNNAME:");
    } else if (hasKey(line, "STARTDATE:")) {
      // An impossible date or time is a line that did not parse: it must not abort the event.
      if (scanText(line, "STARTDATE:%d.%d.%d %d:%d", &a, &b, &c, &d, &e) == 5) {
        const auto date = platform::encodeDate(c, b, a);
        const auto time = platform::encodeTime(d, e, 0, 0);
        if (date && time) {
          startDate_ = *date;
          startTime_ = *time;
        }
      }
    } else if (hasKey(line, "RUNMODE:")) {
      if (scanText(line, "RUNMODE:%d", &a) == 1) runMode_ = a;
    } else if (hasKey(line, "RUNSTATE:")) {
      if (scanText(line, "RUNSTATE:%d", &a) == 1) runState_ = a;
    } else if (hasKey(line, "RUNSTARTMODE:")) {
      if (scanText(line, "RUNSTARTMODE:%d", &a) == 1) startMode_ = a;
    } else if (scanText(line, "RUNZEROLAP:%d", &a) == 1) {
      zeroLap_ = a;
    } else if (hasKey(line, "MINLAPTIME:")) {
      if (scanText(line, "MINLAPTIME:%d", &a) == 1) minLapTime_ = a;
    } else if (hasKey(line, "RUNFINISHMODE:")) {
      if (scanText(line, "RUNFINISHMODE:%d", &a) == 1) finishMode_ = a;
    } else if (hasKey(line, "TOTALLAPS:")) {
      if (scanText(line, "TOTALLAPS:%d", &a) == 1) totalLaps_ = a;
    } else if (hasKey(line, "TOTALTIME:")) {
      if (scanText(line, "TOTALTIME:%d", &a) == 1) totalTime_ = a;
    } else if (hasKey(line, "QUALREQ:")) {
      if (scanText(line, "QUALREQ:%d", &a) == 1) qualReq_ = a;
    } else if (hasKey(line, "QUALNUM:")) {
      if (scanText(line, "QUALNUM:%d", &a) == 1) qualNum_ = a;
    } else if (hasKey(line, "QUALTIME:")) {
      if (scanText(line, "QUALTIME:%d", &a) == 1) qualTime_ = a;
    } else if (hasKey(line, "SORTMODE:")) {
      if (scanText(line, "SORTMODE:%d", &a) == 1) sortMode_ = a;
    } else if (scanText(line, "EXTRALAPS:%d", &a) == 1) {
      extraLaps_ = a;
    } else if (scanText(line, "QUALLAPSMODE:%d", &a) == 1) {
      qualLapsMode_ = a;
    } else if (scanText(line, "QUALLAPSCOUNT:%d", &a) == 1) {
      qualLapsCount_ = a;
    } else if (scanText(line, "QUALLAPSLISTITEM:%d", &a) == 1) {
      qualLapsList_.push_back(a);
    } else if (hasKey(line, "POINTSSCHEMANAME:")) {
      pointsSchemaName = textAfter(line, "POINTSSCHEMANAME:");
    } else if (scanText(line, "PRINTDETAILEDLAPS:%d", &a) == 1) {
      printDetailedLaps_ = a;
    } else if (scanText(line, "CLOSEIMMEDIATELLY:%d", &a) == 1) {
      closeImmediately = a;
    } else if (scanText(line, "INVERTDIRECTION:%d,%d", &a, &b) == 2) {
      invertDirection = a;
      sectorCount = b;
    } else if (scanText(line, "COMPETITOR:%d,%d,%d,%u,%f", &a, &b, &c, &transponder, &points) == 5) {
      // The name lies between the line's first and second zero bytes; grid position, reserved
      // value and free-competitor id follow the second.
      std::string_view name, tail;
      const std::size_t first = line.find('\0');
      if (first != std::string_view::npos) {
        const std::string_view rest = line.substr(first + 1);
        const std::size_t second = rest.find('\0');
        name = rest.substr(0, second);
        if (second != std::string_view::npos) tail = rest.substr(second + 1);
      }
      int grid = 0, reserved = 0, freeId = -1;
      scanText(tail, ",%d,%d,%d", &grid, &reserved, &freeId);
      current = findCompetitor(b);
      if (current != nullptr) continue;
      current = new TRunCompetitor(b);
      adopt(current);
      current->setState(a);
      current->setNumber(c);
      current->setName(std::string(name));
      current->setTransponder(transponder);
      current->setGridPosition(grid);
      current->setReservedValue(reserved);
      current->setPoints(points);
      current->freeCompetitorId = freeId;
      current->invertedDirection = invertDirection;
      current->setQualificationLaps(qualLapsMode_, qualLapsCount_, qualLapsList_);
      current->sectorCount = std::max(current->sectorCount, sectorCount);
      competitors.push_back(current);
      if (event_ != nullptr) {
        if (const TCompetitorInfo* info = event_->findCompetitorById(b)) {
          current->setModel(platform::utf16ToCp1251(info->getModel()));
        }
      }
    } else if (scanText(line, "COMPETITORPENALTY:%d,%d,%d,%d,%d", &a, &b, &c, &d, &e) == 5) {
      if (current != nullptr) {
        current->setLapsPenalty(a);
        current->setTimePenalty(b);
        current->setPositionPenalty(c);
        current->setPenaltyOrder(d);
        current->setBestLapPenalty(e);
      }
    } else if (hasKey(line, "COMMENT:") && scanText(line, "COMMENT:%d", &a) == 1) {
      unsigned long long seconds = 0;
      scanText(line, "COMMENT:%llu", &seconds);
      // The text starts at a fixed place (after the key, eleven digits and the comma), so a
      // comma inside it is kept.
      std::string_view text = line.size() > 20 ? line.substr(20) : std::string_view();
      text = text.substr(0, text.find('\0'));
      comments.push_back(TCommentItem{static_cast<std::uint32_t>(seconds), std::string(text)});
    } else if (hasKey(line, "ENDRUN")) {
      break;
    }
  }
  // The close writes the log before the event: a program stopped between the two leaves a
  // run stored as timed whose log is closed. The log decides, so the run reads as closed and
  // a second close cannot log a second entry.
  if ((runState_ & RUN_ACTIVE) != 0 && storedLogEndsInClose()) runState_ &= ~RUN_ACTIVE;
  sortCompetitors();
}
