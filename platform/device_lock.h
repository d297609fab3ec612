// Exclusive use of a device: a per-user lock named after the device's backend, server and stable
// address (a JACK port's full name on its server, an ALSA card's "c,d,s"), released by the system
// when the holder ends, also on a crash. On Linux a lock file that records the holder's process id
// for the message of a refused updater; on Windows a named mutex, which records none.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/default_lock_folder.h"
#include "platform/lock_folder_problem.h"
#include "platform/native_lock.h"

namespace ferd {

// What names one device: two JACK servers may each have a client of the same name, and an ALSA
// device is the same one whether RawMIDI or the sequencer reaches it.
struct DeviceKey {
    std::string backend;  // "jack", "alsa", ...: where the address is valid
    std::string server;   // the JACK server's name; empty where a backend has only one
    std::string address;  // "client:port", "1,0,0"; what the user's messages name

    bool operator==(const DeviceKey&) const = default;
};

// The key as a name: backend, server and address joined by '@', each with every byte outside
// [A-Za-z0-9_.,:=+-] written as %XX (so never a '/' or a '\\'). A key too long for a file name
// keeps its first part and gains a hash of the whole, so distinct keys keep distinct names.
[[nodiscard]] std::string DeviceLockKeyName(const DeviceKey& key);

// The lock file's name for a key: "device-", DeviceLockKeyName, ".lock". Never holds a '/' and
// is never "." or "..".
[[nodiscard]] std::string DeviceLockFileName(const DeviceKey& key);

enum class DeviceLockStatus {
    Held,         // this object holds the device
    InUse,        // another updater holds it (HolderPid() says which process, when known)
    Unavailable,  // the lock folder or the lock file can't be used (Problem() says why)
};

class CDeviceLock {
public:
    CDeviceLock() = default;
    ~CDeviceLock();
    CDeviceLock(CDeviceLock&& other) noexcept;
    CDeviceLock& operator=(CDeviceLock&& other) noexcept;
    CDeviceLock(const CDeviceLock&) = delete;
    CDeviceLock& operator=(const CDeviceLock&) = delete;

    // Any thread. Tries once, without waiting, to take the device's lock in folder (normally
    // DefaultLockFolder()), which is opened and checked afresh (OpenLockFolder). Also refused
    // when another object of this same process holds it. Windows has no folder (it is ignored):
    // the lock is the mutex "FerdUpdator.Device.<DeviceLockKeyName>" of the logon session.
    [[nodiscard]] static CDeviceLock Acquire(const std::filesystem::path& folder,
                                             const DeviceKey& key);

    [[nodiscard]] bool IsHeld() const { return m_Status == DeviceLockStatus::Held; }
    [[nodiscard]] DeviceLockStatus Status() const { return m_Status; }
    // InUse: the process id that the holder recorded; 0 when it recorded none (yet).
    [[nodiscard]] pid_t HolderPid() const { return m_nHolderPid; }
    [[nodiscard]] const DeviceKey& Key() const { return m_Key; }
    [[nodiscard]] const std::string& Address() const { return m_Key.address; }
    // Unavailable: why the lock folder or the lock file could not be used.
    [[nodiscard]] const std::optional<LockFolderProblem>& Problem() const { return m_Problem; }

    // Lets the device go before the object ends (an update that has finished).
    void Release();

private:
    NativeLock m_hLock = kNoNativeLock;
    DeviceLockStatus m_Status = DeviceLockStatus::Unavailable;
    pid_t m_nHolderPid = 0;
    DeviceKey m_Key;
    std::optional<LockFolderProblem> m_Problem;
};

// Exclusive use of every device of one update: its output and its input (a JACK device's two
// ports have two addresses, an ALSA device's share one).
class CDeviceLockSet {
public:
    // Any thread. Takes the lock of each distinct key in the given order, without waiting. At the
    // first refusal the locks taken so far are let go again.
    [[nodiscard]] static CDeviceLockSet Acquire(const std::filesystem::path& folder,
                                                const std::vector<DeviceKey>& keys);

    // Whether every lock is held (false for a set of no address at all).
    [[nodiscard]] bool IsHeld() const { return !m_Locks.empty() && m_Locks.back().IsHeld(); }
    // The lock that was refused, for its message; null when all are held (or after Release).
    [[nodiscard]] const CDeviceLock* Refused() const;
    // Lets every device go (the update has ended).
    void Release() { m_Locks.clear(); }

private:
    std::vector<CDeviceLock> m_Locks;  // all held, or the last one refused
};

// A sentence for the user about a lock that was not taken, naming the address and, when known,
// the holder's process id, or the lock folder or file that can't be used and why.
[[nodiscard]] std::string DeviceLockRefusalText(const CDeviceLock& lock);
// What to do about a lock that the lock folder kept from being taken; empty for a device that is
// in use (waiting for the other updater is all there is to do).
[[nodiscard]] std::string DeviceLockRefusalHint(const CDeviceLock& lock);

}  // namespace ferd
