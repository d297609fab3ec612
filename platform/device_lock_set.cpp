// A device lock set and the words for a refused lock: the same on every system.
#include <algorithm>

#include "platform/device_lock.h"

namespace ferd {

// Takes the locks of several devices as one unit and words a refusal for the user. A set ends up
// empty, with every lock held, or with the refused lock alone, which is why looking at the last
// element is enough to tell these apart.
CDeviceLockSet CDeviceLockSet::Acquire(const std::filesystem::path& folder,
                                       const std::vector<DeviceKey>& keys) {
    CDeviceLockSet set;
    for (const DeviceKey& key : keys) {
        // A second lock on a key this process holds would be refused.
        if (std::any_of(set.m_Locks.begin(), set.m_Locks.end(),
                        [&key](const CDeviceLock& lock) { return lock.Key() == key; })) {
            continue;
        }
        CDeviceLock lock = CDeviceLock::Acquire(folder, key);
        if (!lock.IsHeld()) {
            // Clearing destroys the held locks, which releases them. With keys A, B and C and B
            // refused, A is let go, B stays alone for its message and C isn't tried.
            set.m_Locks.clear();
            set.m_Locks.push_back(std::move(lock));
            break;
        }
        set.m_Locks.push_back(std::move(lock));
    }
    return set;
}

const CDeviceLock* CDeviceLockSet::Refused() const {
    // The pointer leads into m_Locks, so it is good only until the set is released, assigned to or
    // destroyed.
    return !m_Locks.empty() && !m_Locks.back().IsHeld() ? &m_Locks.back() : nullptr;
}

std::string DeviceLockRefusalText(const CDeviceLock& lock) {
    switch (lock.Status()) {
        case DeviceLockStatus::Held:
            return {};
        case DeviceLockStatus::InUse:
            return "The MIDI device " + lock.Address() + " is in use by another updater" +
                   (lock.HolderPid() > 0 ? " (process " + std::to_string(lock.HolderPid()) + ")."
                                         : ".");
        case DeviceLockStatus::Unavailable:
            break;
    }
    return "Can't lock the MIDI device " + lock.Address() + " for this update" +
           (lock.Problem() ? ": " + lock.Problem()->clause + "." : ".");
}

std::string DeviceLockRefusalHint(const CDeviceLock& lock) {
    if (lock.Status() != DeviceLockStatus::Unavailable) {
        return {};
    }
    // A lock that was never acquired, or was released after being held, is Unavailable without a
    // problem and gets the general hint.
    return lock.Problem() ? lock.Problem()->remedy : "Try again.";
}

}  // namespace ferd
