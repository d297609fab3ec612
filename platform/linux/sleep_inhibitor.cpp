// The inhibitor lock through sd-bus: one asynchronous call to
// org.freedesktop.login1.Manager.Inhibit on a private connection, driven by our own poll() with one
// deadline for every step (connecting, authenticating, Hello, the call), since sd-bus's own
// waits for the start-up are not bounded by a call's time-out. The connection is closed again at
// once, without a flush (a flush waits for a start-up that may never end); only the returned
// descriptor is kept.
#include "platform/sleep_inhibitor.h"

#include <fcntl.h>
#include <poll.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace ferd {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kLogindService = "org.freedesktop.login1";
constexpr const char* kLogindPath = "/org/freedesktop/login1";
constexpr const char* kLogindManager = "org.freedesktop.login1.Manager";
// How much longer than our deadline sd-bus lets the call run, so that our own ends the wait.
constexpr std::chrono::seconds kCallSlack{1};
// Where the system bus is when $DBUS_SYSTEM_BUS_ADDRESS does not say (as sd_bus_open_system).
constexpr const char* kSystemBusAddress = "unix:path=/run/dbus/system_bus_socket";

std::string ErrnoText(int negativeErrno) {
    return std::strerror(-negativeErrno);
}

std::string WithinText(std::chrono::milliseconds timeout) {
    return timeout.count() % 1000 == 0 ? std::to_string(timeout.count() / 1000) + " s"
                                       : std::to_string(timeout.count()) + " ms";
}

// What the call's answer brought: the lock, or why not.
struct Answer {
    bool done = false;
    int lock = -1;
    std::string problem;
};

// sd-bus's thread (ours, inside sd_bus_process): the reply or the error that ends the call.
int OnAnswer(sd_bus_message* reply, void* userdata, sd_bus_error* /*unused*/) {
    Answer& answer = *static_cast<Answer*>(userdata);
    answer.done = true;
    if (const sd_bus_error* error = sd_bus_message_get_error(reply)) {
        const bool absent = sd_bus_error_has_name(error, SD_BUS_ERROR_SERVICE_UNKNOWN) != 0 ||
                            sd_bus_error_has_name(error, SD_BUS_ERROR_NAME_HAS_NO_OWNER) != 0;
        const char* text = error->message != nullptr ? error->message : error->name;
        answer.problem =
            std::string(absent ? "no logind on the system bus (" : "logind refused the lock (") +
            (text != nullptr ? text : "no reason given") + ")";
        return 0;
    }
    int fd = -1;
    if (sd_bus_message_read(reply, "h", &fd) < 0 || fd < 0) {
        answer.problem = "logind's answer carried no lock";
        return 0;
    }
    // The descriptor belongs to the reply message, which goes when the call ends.
    answer.lock = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (answer.lock < 0) {
        answer.problem = "the lock could not be kept (" + ErrnoText(-errno) + ")";
    }
    return 0;
}

// Frees what sd-bus allocated for one call, whatever way the call ends; the connection is closed
// without a flush.
struct CallResources {
    sd_bus* bus = nullptr;
    sd_bus_message* request = nullptr;
    sd_bus_slot* slot = nullptr;

    CallResources() = default;
    CallResources(const CallResources&) = delete;
    CallResources& operator=(const CallResources&) = delete;
    ~CallResources() {
        sd_bus_slot_unref(slot);
        sd_bus_message_unref(request);
        sd_bus_close_unref(bus);
    }
};

// Opens the connection and queues the call; empty, or what went wrong.
std::string StartCall(CallResources& call, Answer& answer, std::string_view who,
                      std::chrono::milliseconds timeout) {
    int r = sd_bus_new(&call.bus);
    if (r < 0) {
        return "no system bus (" + ErrnoText(r) + ")";
    }
    const char* address = secure_getenv("DBUS_SYSTEM_BUS_ADDRESS");
    r = sd_bus_set_address(call.bus, address != nullptr ? address : kSystemBusAddress);
    if (r >= 0) {
        r = sd_bus_set_bus_client(call.bus, 1);
    }
    if (r >= 0) {
        r = sd_bus_set_trusted(call.bus, 0);
    }
    if (r >= 0) {
        r = sd_bus_negotiate_fds(call.bus, 1);  // the lock comes as a descriptor
    }
    if (r >= 0) {
        // Connects without waiting; the authentication and Hello happen in the loop below.
        r = sd_bus_start(call.bus);
    }
    if (r < 0) {
        return "no system bus (" + ErrnoText(r) + ")";
    }
    r = sd_bus_message_new_method_call(call.bus, &call.request, kLogindService, kLogindPath,
                                       kLogindManager, "Inhibit");
    if (r >= 0) {
        const std::string whoText(who);
        r = sd_bus_message_append(call.request, "ssss", "sleep:shutdown", whoText.c_str(),
                                  std::string(kSleepInhibitReason).c_str(), "block");
    }
    if (r >= 0) {
        // Sent once the connection is up; the answer comes to OnAnswer. Our own deadline ends
        // the wait: sd-bus's for the call comes later.
        const auto usec = static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(timeout + kCallSlack).count());
        r = sd_bus_call_async(call.bus, &call.slot, call.request, OnAnswer, &answer, usec);
    }
    if (r < 0) {
        return "the request to logind could not be made (" + ErrnoText(r) + ")";
    }
    return {};
}

}  // namespace

CSleepInhibitor::~CSleepInhibitor() {
    Release();
}

CSleepInhibitor::CSleepInhibitor(CSleepInhibitor&& other) noexcept
    : m_hLock(std::exchange(other.m_hLock, -1)), m_Problem(std::move(other.m_Problem)) {}

CSleepInhibitor& CSleepInhibitor::operator=(CSleepInhibitor&& other) noexcept {
    if (this != &other) {
        Release();
        m_hLock = std::exchange(other.m_hLock, -1);
        m_Problem = std::move(other.m_Problem);
    }
    return *this;
}

void CSleepInhibitor::Release() {
    if (m_hLock >= 0) {
        close(m_hLock);
        m_hLock = -1;
    }
}

CSleepInhibitor CSleepInhibitor::Take(std::string_view who, std::chrono::milliseconds timeout,
                                      NativeWaitable stop) {
    CSleepInhibitor result;
    const Clock::time_point deadline = Clock::now() + timeout;
    CallResources call;
    Answer answer;
    result.m_Problem = StartCall(call, answer, who, timeout);
    if (!result.m_Problem.empty()) {
        return result;
    }
    for (;;) {
        // Everything sd-bus can do without waiting; the answer may come in the middle of it.
        int r = 0;
        while (!answer.done && (r = sd_bus_process(call.bus, nullptr)) > 0) {
        }
        if (answer.done) {
            break;
        }
        if (r < 0) {
            result.m_Problem = "the system bus closed the connection (" + ErrnoText(r) + ")";
            return result;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            result.m_Problem =
                std::string(sd_bus_is_ready(call.bus) > 0 ? "logind did not answer"
                                                          : "the system bus did not answer") +
                " within " + WithinText(timeout);
            return result;
        }
        const int events = sd_bus_get_events(call.bus);
        const int fd = sd_bus_get_fd(call.bus);
        if (events < 0 || fd < 0) {
            result.m_Problem = "the system bus closed the connection (" +
                               ErrnoText(events < 0 ? events : fd) + ")";
            return result;
        }
        std::array<pollfd, 2> fds{{{fd, static_cast<short>(events), 0}, {stop, POLLIN, 0}}};
        const auto waitMs = std::min<std::chrono::milliseconds::rep>(left.count(), 3600000);
        const int ready = poll(fds.data(), stop >= 0 ? 2 : 1, static_cast<int>(waitMs));
        if (ready < 0 && errno != EINTR) {
            result.m_Problem = "the system bus could not be waited for (" + ErrnoText(-errno) + ")";
            return result;
        }
        if (stop >= 0 && fds[1].revents != 0) {
            result.m_Problem = "the update was stopped before logind answered";
            return result;
        }
    }
    if (answer.lock < 0) {
        result.m_Problem = answer.problem;
        return result;
    }
    result.m_hLock = answer.lock;
    return result;
}

std::string SleepNotHeldWarning(const CSleepInhibitor& inhibitor) {
    return "Warning: sleep and shutdown are not held off during this update: " +
           inhibitor.Problem() + ". Keep the computer awake until the update has ended.";
}

}  // namespace ferd
