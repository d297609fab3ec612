// The floor of the idle window's CPU use: the same 1 ms timer, ticking into an empty callback,
// with no window, no MIDI and no dispatcher. Prints its share of one core over the given seconds.
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "midi/dxm_timer.h"

namespace {

double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    if (seconds <= 0) {
        std::fprintf(stderr, "usage: idle_timer_floor [seconds]\n");
        return 2;
    }
    ferd::CDxMTimer timer;
    if (timer.Start(
            1, [](std::uint32_t, void*) {}, nullptr) == 0) {
        std::fprintf(stderr, "idle_timer_floor: the timer did not start\n");
        return 1;
    }
    const double before = ProcessCpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double after = ProcessCpuSeconds();
    timer.Stop();
    std::printf("Bare 1 ms timer, nothing else: %.2f%% of one core over %d s\n",
                100.0 * (after - before) / seconds, seconds);
    return 0;
}
