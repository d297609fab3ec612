// ferd-devsim: the simulated device on JACK MIDI ports (or a RawMIDI port), for trying the tool
// and for the end-to-end tests, the kernel test and the benchmark.
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <future>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/wake_fd.h"
#include "sim/devsim/devsim_options.h"
#include "sim/devsim/jack_device.h"
#include "sim/devsim/rawmidi_device.h"

namespace {

// Exit codes.
constexpr int kExitOk = 0;
constexpr int kExitFlashDiffers = 1;  // --once: the update ended, but the flash is not the plan's
constexpr int kExitUnfinished = 2;    // --once: stopped before the update ended
constexpr int kExitNoPorts = 3;
constexpr int kExitServerGone = 4;  // the JACK server, or the RawMIDI port, went away
constexpr int kExitOverruns = 5;    // --once: the update passed, but the port's input overran

// The program ends within a second of a stop signal, whatever the JACK server does: closing a
// client waits for the server, which stalls for everyone while another client misbehaves. The
// watcher bounds a stop; after a natural end the close may take longer, since a client that
// leaves without closing makes the server stall for everyone until it notices.
constexpr std::chrono::milliseconds kShutdownLimit{700};
constexpr std::chrono::seconds kCloseLimit{10};

// Ends the process with code, without waiting for anything more.
[[noreturn]] void ExitNow(int code) {
    std::cout << std::flush;
    std::cerr << std::flush;
    ::_exit(code);
}

// Closes the device's JACK client, or ends the process with code when that takes too long.
void CloseWithin(std::unique_ptr<ferd::devsim::ISimDevice> device, int code) {
    std::packaged_task<void()> close([&device] { device.reset(); });
    std::future<void> closed = close.get_future();
    std::thread closer(std::move(close));
    if (closed.wait_for(kCloseLimit) != std::future_status::ready) {
        ExitNow(code);
    }
    closer.join();
}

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
    const bool rawmidi = !options.rawmidiAddress.empty();
    std::unique_ptr<ISimDevice> device;
    if (rawmidi) {
        device = CRawMidiSimDevice::Open(options.rawmidiAddress, options.simulator,
                                         options.tracePath, error);
    } else {
        device = CJackDevice::Open(
            options.portName, options.simulator,
            {.on = options.chatter, .kind = options.chatterKind, .burst = options.chatterBurst},
            options.reportWritePhase, error);
    }
    if (!device) {
        std::cerr << "ferd-devsim: " << error << "\n";
        return kExitNoPorts;
    }
    std::cout << "ferd-devsim: ready as '" << (rawmidi ? options.rawmidiAddress : options.portName)
              << "'" << std::endl;

    // Stops the device on a signal or when the time limit has passed; sleeps in one poll until
    // then, or until the device has ended by itself.
    const int signalFd = signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK);
    ferd::CWakeFd ended;
    if (signalFd < 0 || !ended.Valid()) {
        std::cerr << "ferd-devsim: no file descriptors left to watch for signals\n";
        return kExitNoPorts;
    }
    std::mutex liveMutex;  // guards live: the watcher stops the device only while it exists
    ferd::devsim::ISimDevice* live = device.get();
    // The exit code once the device has ended by itself, for a stop that comes while it closes.
    std::atomic<int> endedCode{-1};
    std::promise<void> shutDown;
    std::future<void> shutDownDone = shutDown.get_future();
    std::thread watcher([&] {
        const auto limit = Clock::now() + options.exitAfter;
        for (;;) {
            int timeoutMs = -1;
            if (options.exitAfter.count() > 0) {
                const auto left =
                    std::chrono::ceil<std::chrono::milliseconds>(limit - Clock::now()).count();
                timeoutMs = static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
            }
            std::array<pollfd, 2> fds{{{ended.Waitable(), POLLIN, 0}, {signalFd, POLLIN, 0}}};
            const int ready = poll(fds.data(), fds.size(), timeoutMs);
            if (ready < 0 && errno == EINTR) {
                continue;
            }
            if (fds[0].revents != 0) {
                return;
            }
            if (ready <= 0 || fds[1].revents != 0) {
                // A signal, the time limit, or a poll that failed: stop rather than hang.
                {
                    std::lock_guard lock(liveMutex);
                    if (live != nullptr) {
                        live->Stop();
                    }
                }
                // A send may be waiting for a stalled server: the shutdown is bounded all the same.
                if (shutDownDone.wait_for(kShutdownLimit) != std::future_status::ready) {
                    const int known = endedCode.load();
                    ExitNow(known >= 0 ? known : options.once ? kExitUnfinished : kExitOk);
                }
                return;
            }
        }
    });
    const bool serverStayed = device->Run(options.once);

    std::cout << device->Summary() << std::flush;
    if (const std::uint64_t lost = device->LostMessages(); lost != 0) {
        std::cerr << "ferd-devsim: " << lost << " messages lost: the device's inbox was full\n";
    }
    const std::uint64_t overruns = device->TransportOverruns();
    if (overruns != 0) {
        std::cerr << "ferd-devsim: the RawMIDI input overran: " << overruns << " bytes lost\n";
    }
    const bool finished = device->Finished();
    const bool matches = device->FlashMatchesPlan();
    int code = kExitOk;
    if (!serverStayed) {
        std::cerr << (rawmidi ? "ferd-devsim: the RawMIDI port went away\n"
                              : "ferd-devsim: the JACK server went away\n");
        code = kExitServerGone;
    } else if (options.once) {
        code = !finished  ? kExitUnfinished
               : !matches ? kExitFlashDiffers
               : overruns ? kExitOverruns
                          : kExitOk;
    }
    {
        std::lock_guard lock(liveMutex);
        live = nullptr;
    }
    endedCode.store(code);
    CloseWithin(std::move(device), code);
    shutDown.set_value();
    ended.Raise();
    watcher.join();
    close(signalFd);
    return code;
}
