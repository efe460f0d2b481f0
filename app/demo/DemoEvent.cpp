// Writes the demo's Default event below a data root: twelve registrations with the
// transponders 101 to 112 that the timing-controller simulator's race uses, and one group
// with a race run by time (two and a half minutes) and a practice run.
//
// Usage: kestrova_demo_event <data root>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/TRun.h"
#include "event/TCompetitorInfo.h"
#include "event/TGroup.h"
#include "event/TSportEvent.h"
#include "platform/Cp1251.h"
#include "platform/DateTime.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kestrova_demo_event <data root>\n");
    return 2;
  }
  const std::filesystem::path root = argv[1];
  const std::filesystem::path data = root / "Data";
  const std::filesystem::path folder = data / "Events" / "Default";
  std::filesystem::create_directories(folder);
  static const char* const names[] = {"Иванов Алексей", "Петров Борис",   "Сидоров Виктор", "Кузнецов Глеб",
                                      "Смирнов Денис",  "Попов Евгений",  "Волков Жан",     "Соколов Захар",
                                      "Лебедев Игорь",  "Козлов Кирилл", "Новиков Лев",    "Морозов Максим"};
  auto* event = new TSportEvent(platform::ansi("Демо"), data, nullptr, folder.string());
  event->setEventName(platform::ansi("Демо: гонка на симуляторе"));
  for (int i = 0; i < 12; ++i) {
    auto* info = new TCompetitorInfo(i + 1);
    info->setNumber(i + 1);
    info->setName(platform::utf8ToUtf16(names[i]));
    info->setModel(platform::utf8ToUtf16("Карт"));
    info->setTransponder(101 + i);
    event->appendCompetitor(info);
  }
  Vantor::TGroup* group = event->addGroup(platform::ansi("Картинг"));
  TRun* race = event->addRun(group, platform::ansi("Гонка"));
  race->setRunMode(1);
  race->setFinishMode(2);
  race->setTotalTime(150000);
  race->setStartDate(*platform::encodeDate(2026, 6, 1));
  race->setStartTime(*platform::encodeTime(10, 0, 0, 0));
  TRun* practice = event->addRun(group, platform::ansi("Тренировка"));
  practice->setRunMode(0);
  practice->setStartDate(*platform::encodeDate(2026, 6, 1));
  practice->setStartTime(*platform::encodeTime(11, 0, 0, 0));
  for (TRun* run : {race, practice}) {
    for (int i = 0; i < 12; ++i) run->addCompetitor(i + 1, platform::ansi(names[i]));
    run->sortCompetitors();
  }
  event->rebuildSchedule();
  event->save(std::string(), 0);
  delete event;
  std::printf("%s\n", folder.string().c_str());
  return 0;
}
