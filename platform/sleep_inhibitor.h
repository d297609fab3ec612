// Holding off sleep and shutdown while an update runs: on Linux a systemd-logind inhibitor lock,
// taken through the system bus and released by closing the file descriptor that logind hands out;
// on Windows the execution state of a thread that holds it for the update.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "platform/native_lock.h"
#include "platform/waitable.h"

namespace ferd {

// Why the lock is taken, as logind shows it (`systemd-inhibit --list`).
inline constexpr std::string_view kSleepInhibitReason = "Updating the device's firmware";
// How long taking the lock may wait for the bus and logind, all steps together (connecting,
// authenticating, the call): the update waits for it before its first message.
inline constexpr std::chrono::milliseconds kSleepInhibitTimeout{1000};

// One "sleep:shutdown" lock in "block" mode, held until Release or the object goes. Move-only.
class CSleepInhibitor {
public:
    CSleepInhibitor() = default;
    ~CSleepInhibitor();
    CSleepInhibitor(CSleepInhibitor&& other) noexcept;
    CSleepInhibitor& operator=(CSleepInhibitor&& other) noexcept;
    CSleepInhibitor(const CSleepInhibitor&) = delete;
    CSleepInhibitor& operator=(const CSleepInhibitor&) = delete;

    // Any thread but a GUI's: returns within timeout, or as soon as stop (kNoWaitable for none)
    // is ready. Asks logind on the system bus ($DBUS_SYSTEM_BUS_ADDRESS when set) for the
    // lock in who's name. When there is no bus, no logind, logind refuses, or no answer came in
    // time, the result holds nothing and Problem() says why. An answer that comes later is
    // dropped by the bus with our connection, and the lock in it with it.
    [[nodiscard]] static CSleepInhibitor Take(
        std::string_view who, std::chrono::milliseconds timeout = kSleepInhibitTimeout,
        NativeWaitable stop = kNoWaitable);

    [[nodiscard]] bool IsHeld() const { return m_hLock != kNoNativeLock; }
    // Empty while held or before any Take; else what went wrong, for the warning.
    [[nodiscard]] const std::string& Problem() const { return m_Problem; }
    // Lets sleep and shutdown go ahead again; nothing when nothing is held.
    void Release();

private:
    NativeLock m_hLock = kNoNativeLock;  // logind's descriptor; the holding thread's stop event
    std::string m_Problem;
};

// The warning for the user when the lock could not be taken: says what the update goes on
// without and what to do.
[[nodiscard]] std::string SleepNotHeldWarning(const CSleepInhibitor& inhibitor);

}  // namespace ferd
