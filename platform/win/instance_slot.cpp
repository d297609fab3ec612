// Instance slots as named mutexes of the user's logon session, named after the slots: creating one
// tells in the same step whether another process holds it, and the system lets it go when the
// holder ends, also on a crash.
#include <windows.h>

#include <utility>

#include "platform/instance_slot.h"

namespace ferd {

std::filesystem::path DefaultInstanceLockFolder() {
    return {};  // named mutexes live in the logon session, not in a folder
}

CInstanceSlot::~CInstanceSlot() {
    Release();
}

CInstanceSlot::CInstanceSlot(CInstanceSlot&& other) noexcept
    : m_hLock(std::exchange(other.m_hLock, kNoNativeLock)),
      m_nInstance(std::exchange(other.m_nInstance, 0)),
      m_Problem(std::exchange(other.m_Problem, std::nullopt)) {}

CInstanceSlot& CInstanceSlot::operator=(CInstanceSlot&& other) noexcept {
    if (this != &other) {
        Release();
        m_hLock = std::exchange(other.m_hLock, kNoNativeLock);
        m_nInstance = std::exchange(other.m_nInstance, 0);
        m_Problem = std::exchange(other.m_Problem, std::nullopt);
    }
    return *this;
}

void CInstanceSlot::Release() {
    if (m_hLock != kNoNativeLock) {
        ::CloseHandle(m_hLock);  // the last handle gone, the name is free again
    }
    m_hLock = kNoNativeLock;
    m_nInstance = 0;
}

CInstanceSlot CInstanceSlot::ClaimLowest(const std::filesystem::path& /*folder*/, int maxSlots) {
    for (int number = 1; number <= maxSlots; ++number) {
        const std::string name = InstanceSlotName(number);
        HANDLE mutex = ::CreateMutexA(nullptr, TRUE, name.c_str());
        if (mutex == nullptr) {
            continue;  // can't be created or opened: counts as taken
        }
        if (::GetLastError() == ERROR_ALREADY_EXISTS) {
            ::CloseHandle(mutex);  // another holder has it; ownership was not granted
            continue;
        }
        return CInstanceSlot(mutex, number);
    }
    return {};
}

}  // namespace ferd
