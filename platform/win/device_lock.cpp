// Device locks as named mutexes of the user's logon session, named after the devices' keys:
// creating one tells in the same step whether another process holds it, and the system lets it go
// when the holder ends, also on a crash. A mutex records no holder, so a refusal names no process.
#include <windows.h>

#include <utility>

#include "platform/device_lock.h"

namespace ferd {
namespace {

// DeviceLockKeyName escapes every backslash, the one character a kernel object's name may not hold.
constexpr char kDeviceMutexPrefix[] = "FerdUpdator.Device.";

}  // namespace

std::filesystem::path DefaultLockFolder() {
    return {};  // named mutexes live in the logon session, not in a folder
}

CDeviceLock::~CDeviceLock() {
    Release();
}

CDeviceLock::CDeviceLock(CDeviceLock&& other) noexcept
    : m_hLock(std::exchange(other.m_hLock, kNoNativeLock)),
      m_Status(std::exchange(other.m_Status, DeviceLockStatus::Unavailable)),
      m_nHolderPid(std::exchange(other.m_nHolderPid, 0)),
      m_Key(std::move(other.m_Key)),
      m_Problem(std::exchange(other.m_Problem, std::nullopt)) {}

CDeviceLock& CDeviceLock::operator=(CDeviceLock&& other) noexcept {
    if (this != &other) {
        Release();
        m_hLock = std::exchange(other.m_hLock, kNoNativeLock);
        m_Status = std::exchange(other.m_Status, DeviceLockStatus::Unavailable);
        m_nHolderPid = std::exchange(other.m_nHolderPid, 0);
        m_Key = std::move(other.m_Key);
        m_Problem = std::exchange(other.m_Problem, std::nullopt);
    }
    return *this;
}

void CDeviceLock::Release() {
    if (m_hLock != kNoNativeLock) {
        ::CloseHandle(m_hLock);  // the last handle gone, the name is free again
    }
    m_hLock = kNoNativeLock;
    if (m_Status == DeviceLockStatus::Held) {
        m_Status = DeviceLockStatus::Unavailable;
    }
}

CDeviceLock CDeviceLock::Acquire(const std::filesystem::path& /*folder*/, const DeviceKey& key) {
    CDeviceLock lock;
    lock.m_Key = key;
    const std::string name = kDeviceMutexPrefix + DeviceLockKeyName(key);
    const HANDLE mutex = ::CreateMutexA(nullptr, TRUE, name.c_str());
    if (mutex == nullptr) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_ACCESS_DENIED) {
            // Another user's process holds a mutex of that name (a session shared by two users).
            lock.m_Status = DeviceLockStatus::InUse;
            return lock;
        }
        lock.m_Problem = LockFolderProblem{
            .path = {},
            .clause = "the system's lock " + name + " can't be created (Windows error " +
                      std::to_string(error) + ")",
            .remedy = "Try again; restart Windows if it happens again."};
        return lock;
    }
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(mutex);  // another holder has it; ownership was not granted
        lock.m_Status = DeviceLockStatus::InUse;
        return lock;
    }
    lock.m_hLock = mutex;
    lock.m_Status = DeviceLockStatus::Held;
    return lock;
}

}  // namespace ferd
