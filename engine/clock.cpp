// The production clock: real waits on the steady clock.
#include "engine/clock.h"

#include <thread>

namespace ferd {

void CSteadyClock::Pause(std::chrono::milliseconds duration) {
    std::this_thread::sleep_for(duration);
}

}  // namespace ferd
