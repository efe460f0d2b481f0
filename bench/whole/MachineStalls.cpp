// A control for the whole-road benchmark: how long the machine itself holds up a thread that
// does nothing but fixed arithmetic. It repeats one unit of work (about 20 µs: no memory, no
// system call) until it is told to stop, and prints every unit that took over 20 ms with its
// CLOCK_MONOTONIC start, its wall time and the thread's own CPU time over it; at the end, how
// many units there were and how many passed 50 and 100 ms. Every 10 s a "pace" line gives the
// median unit of those 10 s, in µs, to show whether the machine ran slower at some time. A unit cannot take that long by its
// own work, so every line is time the thread's clocks counted while its code did not run: on a
// virtual machine, the virtual processor held by the host without the guest seeing it as stolen.
//
//     kestrova_machine_stalls [SECONDS]     (without SECONDS, until SIGTERM or SIGINT)
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

volatile std::sig_atomic_t gStop = 0;

double nowMs(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGTERM, [](int) { gStop = 1; });
  std::signal(SIGINT, [](int) { gStop = 1; });
  const double seconds = argc > 1 ? std::atof(argv[1]) : 0;
  const double begin = nowMs(CLOCK_MONOTONIC);
  std::uint64_t x = 1;
  std::size_t units = 0;
  std::size_t over50 = 0;
  std::size_t over100 = 0;
  double worst = 0;
  std::vector<double> window;
  double windowBegin = begin;
  while (gStop == 0 && (seconds <= 0 || nowMs(CLOCK_MONOTONIC) - begin < seconds * 1e3)) {
    const double wall0 = nowMs(CLOCK_MONOTONIC);
    const double cpu0 = nowMs(CLOCK_THREAD_CPUTIME_ID);
    for (int i = 0; i < 20000; ++i) x = x * 6364136223846793005ULL + 1442695040888963407ULL;
    const double wall1 = nowMs(CLOCK_MONOTONIC);
    const double cpu1 = nowMs(CLOCK_THREAD_CPUTIME_ID);
    ++units;
    const double took = wall1 - wall0;
    if (took > 20) {
      std::printf("stall %.3f %.1f %.1f\n", wall0, took, cpu1 - cpu0);
      std::fflush(stdout);
    }
    over50 += took > 50 ? 1 : 0;
    over100 += took > 100 ? 1 : 0;
    worst = took > worst ? took : worst;
    window.push_back(took);
    if (wall1 - windowBegin >= 10000) {
      std::nth_element(window.begin(), window.begin() + static_cast<std::ptrdiff_t>(window.size() / 2), window.end());
      std::printf("pace %.3f %.2f\n", windowBegin, window[window.size() / 2] * 1e3);
      std::fflush(stdout);
      window.clear();
      windowBegin = wall1;
    }
  }
  const double ran = (nowMs(CLOCK_MONOTONIC) - begin) / 1e3;
  // x printed so the loop cannot be optimised away.
  std::printf("# %zu units in %.0f s (%.1f µs a unit), over 50 ms: %zu, over 100 ms: %zu, worst %.1f ms [%llu]\n",
              units, ran, units > 0 ? ran * 1e6 / static_cast<double>(units) : 0.0, over50, over100, worst,
              static_cast<unsigned long long>(x % 10));
  return 0;
}
