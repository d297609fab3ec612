// The inhibitor lock through sd-bus: one method call to org.freedesktop.login1.Manager.Inhibit
// on a private connection that is closed again at once; only the returned descriptor is kept.
#include "platform/sleep_inhibitor.h"

#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace ferd {
namespace {

// The bus name, object path and interface that together address logind's manager object.
constexpr const char* kLogindService = "org.freedesktop.login1";
constexpr const char* kLogindPath = "/org/freedesktop/login1";
constexpr const char* kLogindManager = "org.freedesktop.login1.Manager";

// sd-bus reports failures as negative errno values, while strerror wants the positive one. Callers
// that have a plain errno must negate it first.
std::string ErrnoText(int negativeErrno) {
    return std::strerror(-negativeErrno);
}

// Frees what sd-bus allocated for one call, whatever way the call ends.
struct CallResources {
    // All start as null, and the release functions accept null, so Take may return after any step
    // without tracking how far it came.
    sd_bus* bus = nullptr;
    sd_bus_message* request = nullptr;
    sd_bus_message* reply = nullptr;
    sd_bus_error error{};  // SD_BUS_ERROR_NULL, whose compound literal is not C++

    CallResources() = default;
    // A copy would release the same bus and messages a second time.
    CallResources(const CallResources&) = delete;
    CallResources& operator=(const CallResources&) = delete;
    // Runs after Take has made its own copy of the descriptor; dropping the reply closes the one
    // that came with it.
    ~CallResources() {
        sd_bus_error_free(&error);
        sd_bus_message_unref(reply);
        sd_bus_message_unref(request);
        sd_bus_flush_close_unref(bus);
    }
};

}  // namespace

CSleepInhibitor::~CSleepInhibitor() {
    Release();
}

// The source is left with -1, so its destructor does not close the descriptor that now belongs
// here.
CSleepInhibitor::CSleepInhibitor(CSleepInhibitor&& other) noexcept
    : m_hLock(std::exchange(other.m_hLock, -1)), m_Problem(std::move(other.m_Problem)) {}

CSleepInhibitor& CSleepInhibitor::operator=(CSleepInhibitor&& other) noexcept {
    if (this != &other) {
        // The lock held so far has to go first, or its descriptor would be overwritten and stay
        // open, holding off sleep until the process ends.
        Release();
        m_hLock = std::exchange(other.m_hLock, -1);
        m_Problem = std::move(other.m_Problem);
    }
    return *this;
}

// Setting -1 makes a second call harmless; without it the destructor could close an unrelated file
// that had been given the same number. Problem() is left as it was.
void CSleepInhibitor::Release() {
    if (m_hLock >= 0) {
        close(m_hLock);
        m_hLock = -1;
    }
}

// Connects, builds the request, calls logind and keeps a copy of the descriptor in the reply. Each
// failed step fills m_Problem and returns with m_hLock still -1, so a result either holds the lock
// or has a reason.
CSleepInhibitor CSleepInhibitor::Take(std::string_view who, std::chrono::milliseconds timeout) {
    CSleepInhibitor result;
    CallResources call;
    // sd_bus_open_system honours DBUS_SYSTEM_BUS_ADDRESS.
    int r = sd_bus_open_system(&call.bus);
    if (r < 0) {
        result.m_Problem = "no system bus (" + ErrnoText(r) + ")";
        return result;
    }
    // sd-bus counts in microseconds: the default 1000 ms becomes 1000000.
    const auto usec = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(timeout).count());
    // The connection's own start-up (authentication, Hello) is bounded by the same limit.
    sd_bus_set_method_call_timeout(call.bus, usec);
    r = sd_bus_message_new_method_call(call.bus, &call.request, kLogindService, kLogindPath,
                                       kLogindManager, "Inhibit");
    if (r >= 0) {
        // A string_view need not end in a zero byte, which the C call relies on, hence the copy.
        const std::string whoText(who);
        // The four strings are what to hold off, who asks, why, and the mode. A failure in
        // creating the message skips this step and shares the check below.
        r = sd_bus_message_append(call.request, "ssss", "sleep:shutdown", whoText.c_str(),
                                  std::string(kSleepInhibitReason).c_str(), "block");
    }
    if (r < 0) {
        result.m_Problem = "the request to logind could not be built (" + ErrnoText(r) + ")";
        return result;
    }
    // Blocks until the reply, an error or the time limit.
    r = sd_bus_call(call.bus, call.request, usec, &call.error, &call.reply);
    if (r < 0) {
        if (sd_bus_error_is_set(&call.error) != 0) {
            // These two errors mean that nobody stands behind the name on the bus, as on a system
            // without systemd; other errors are worded as a refusal.
            const bool absent =
                sd_bus_error_has_name(&call.error, SD_BUS_ERROR_SERVICE_UNKNOWN) != 0 ||
                sd_bus_error_has_name(&call.error, SD_BUS_ERROR_NAME_HAS_NO_OWNER) != 0;
            // An error need not carry a message, so its name is the fallback.
            result.m_Problem =
                std::string(absent ? "no logind on the system bus ("
                                   : "logind refused the lock (") +
                (call.error.message != nullptr ? call.error.message : call.error.name) + ")";
        } else {
            result.m_Problem = "logind did not answer on the system bus (" + ErrnoText(r) + ")";
        }
        return result;
    }
    int fd = -1;
    r = sd_bus_message_read(call.reply, "h", &fd);
    if (r < 0 || fd < 0) {
        result.m_Problem = "logind's answer carried no lock";
        return result;
    }
    // The descriptor belongs to the reply message, which goes at the end of this call.
    const int own = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (own < 0) {
        result.m_Problem = "the lock could not be kept (" + ErrnoText(-errno) + ")";
        return result;
    }
    result.m_hLock = own;
    return result;
}

// Meant for an inhibitor whose Take failed: Problem() is set in the middle of the sentence, as in
// "during this update: no system bus (...). Keep the computer awake".
std::string SleepNotHeldWarning(const CSleepInhibitor& inhibitor) {
    return "Warning: sleep and shutdown are not held off during this update: " +
           inhibitor.Problem() + ". Keep the computer awake until the update has ended.";
}

}  // namespace ferd
