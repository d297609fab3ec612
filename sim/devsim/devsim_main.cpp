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
#include <cstring>
#include <future>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/wake_fd.h"
#include "sim/devsim/device_rack.h"
#include "sim/devsim/devsim_options.h"
#include "sim/devsim/devsim_status.h"
#include "sim/devsim/jack_device.h"
#include "sim/devsim/rawmidi_device.h"

namespace {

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

// Closes the devices' JACK clients, or ends the process with code when that takes too long.
void CloseWithin(std::unique_ptr<ferd::devsim::CDeviceRack> rack, int code) {
    std::packaged_task<void()> close([&rack] { rack.reset(); });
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

    const bool rawmidi = !options.rawmidiAddress.empty();
    std::vector<RackDevice> devices;
    std::string error;
    for (const DeviceSetup& setup : options.devices) {
        std::unique_ptr<ISimDevice> device;
        if (rawmidi) {
            device = CRawMidiSimDevice::Open(options.rawmidiAddress, setup.simulator,
                                             options.tracePath, error);
        } else {
            // Of several devices, each names itself in what it prints while it runs.
            device = CJackDevice::Open({.setup = setup,
                                        .reportWritePhase = options.reportWritePhase,
                                        .label = options.devices.size() > 1 ? setup.name : ""},
                                       error);
        }
        if (!device) {
            std::cerr << "ferd-devsim: " << error << "\n";
            return kExitNoPorts;
        }
        devices.push_back(
            {.name = rawmidi ? options.rawmidiAddress : setup.name, .device = std::move(device)});
    }
    std::string names;
    for (const RackDevice& device : devices) {
        names += names.empty() ? "'" : ", '";
        names += device.name;
        names += "'";
    }
    // Once every device's ports exist.
    std::cout << "ferd-devsim: ready as " << names << std::endl;
    auto rack = std::make_unique<CDeviceRack>(std::move(devices));

    // Stops the devices on a signal or when the time limit has passed; sleeps in one poll until
    // then, or until they have ended by themselves.
    const int signalFd = signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK);
    ferd::CWakeFd ended;
    if (signalFd < 0 || !ended.Valid()) {
        std::cerr << "ferd-devsim: no file descriptors left to watch for signals\n";
        return kExitNoPorts;
    }
    std::mutex liveMutex;  // guards live: the watcher stops the devices only while they exist
    CDeviceRack* live = rack.get();
    // The exit code once the devices have ended, for a stop that comes while they close.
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
                if (signalfd_siginfo info{};
                    fds[1].revents != 0 && read(signalFd, &info, sizeof info) == sizeof info) {
                    // Who stopped it: a test that sees its devices end early can tell.
                    std::cerr << "ferd-devsim: " << strsignal(static_cast<int>(info.ssi_signo))
                              << " from process " << info.ssi_pid << ": stopping\n";
                }
                {
                    std::lock_guard lock(liveMutex);
                    if (live != nullptr) {
                        live->Stop();
                    }
                }
                // A send may be waiting for a stalled server: the shutdown is bounded all the same.
                if (shutDownDone.wait_for(kShutdownLimit) != std::future_status::ready) {
                    const int known = endedCode.load();
                    // Verdicts that never came prove nothing about devices that must have one.
                    const bool judged = options.once || options.devices.size() > 1;
                    ExitNow(known >= 0 ? known : judged ? kExitUnfinished : kExitOk);
                }
                return;
            }
        }
    });
    const RackEnd end = rack->Run(options.once);

    // Every verdict is out before any client closes: a close may outlast a stop's limit.
    std::cout << rack->Report() << std::flush;
    std::cerr << rack->Warnings();
    int code = kExitOk;
    if (end == RackEnd::NoThread) {
        std::cerr << "ferd-devsim: no thread left for a device: every device was stopped\n";
        code = kExitNoPorts;
    } else {
        if (end == RackEnd::ServiceGone) {
            std::cerr << (rawmidi ? "ferd-devsim: the RawMIDI port went away\n"
                                  : "ferd-devsim: the JACK server went away\n");
        }
        code = DevsimExitStatus(rack->Ends(), options.once, end != RackEnd::ServiceGone);
    }
    {
        std::lock_guard lock(liveMutex);
        live = nullptr;
    }
    endedCode.store(code);
    CloseWithin(std::move(rack), code);
    shutDown.set_value();
    ended.Raise();
    watcher.join();
    close(signalFd);
    return code;
}
