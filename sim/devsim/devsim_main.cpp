// ferd-devsim: the simulated device on JACK MIDI ports, for trying the tool and for the
// end-to-end tests and benchmark.
#include <signal.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <thread>

#include "sim/devsim/devsim_options.h"
#include "sim/devsim/jack_device.h"

namespace {

// Exit codes.
constexpr int kExitOk = 0;
constexpr int kExitFlashDiffers = 1;  // --once: the update ended, but the flash is not the plan's
constexpr int kExitUnfinished = 2;    // --once: stopped before the update ended
constexpr int kExitNoPorts = 3;
constexpr int kExitServerGone = 4;

}  // namespace

int main(int argc, char** argv) {
    using namespace ferd::devsim;
    using Clock = std::chrono::steady_clock;
    const ParseResult parsed = ParseDevsimOptions(argc, argv);
    if (const int* code = std::get_if<int>(&parsed)) {
        return *code;
    }
    const DevsimOptions& options = std::get<DevsimOptions>(parsed);

    // Every thread started from here on (JACK's among them) leaves these signals to the watcher.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    std::string error;
    auto device = CJackDevice::Open(options.portName, options.simulator, error);
    if (!device) {
        std::cerr << "ferd-devsim: " << error << "\n";
        return kExitNoPorts;
    }
    std::cout << "ferd-devsim: ready as '" << options.portName << "'" << std::endl;

    // Stops the device on a signal or when the time limit has passed.
    std::atomic<bool> ended{false};
    std::thread watcher([&] {
        const auto limit = Clock::now() + options.exitAfter;
        const timespec poll{0, 100'000'000};
        while (!ended.load()) {
            if (sigtimedwait(&stopSignals, nullptr, &poll) > 0 ||
                (options.exitAfter.count() > 0 && Clock::now() >= limit)) {
                device->Stop();
                return;
            }
        }
    });
    const bool serverStayed = device->Run(options.once);
    ended.store(true);
    watcher.join();

    std::cout << device->Summary() << std::flush;
    const bool finished = device->Finished();
    const bool matches = device->FlashMatchesPlan();
    device.reset();
    if (!serverStayed) {
        std::cerr << "ferd-devsim: the JACK server went away\n";
        return kExitServerGone;
    }
    if (options.once) {
        return !finished ? kExitUnfinished : matches ? kExitOk : kExitFlashDiffers;
    }
    return kExitOk;
}
