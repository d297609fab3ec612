// Instance slots as flock() locks on files named after the slots, in a private folder of the user.
#include "platform/instance_slot.h"

#include <sys/file.h>
#include <unistd.h>

#include <utility>
#include <variant>

#include "platform/lock_folder.h"

namespace ferd {
std::filesystem::path DefaultInstanceLockFolder() {
    return DefaultLockFolder();
}

CInstanceSlot::~CInstanceSlot() {
    Release();
}

CInstanceSlot::CInstanceSlot(CInstanceSlot&& other) noexcept
    : m_hLock(std::exchange(other.m_hLock, -1)),
      m_nInstance(std::exchange(other.m_nInstance, 0)),
      m_Problem(std::exchange(other.m_Problem, std::nullopt)) {}

CInstanceSlot& CInstanceSlot::operator=(CInstanceSlot&& other) noexcept {
    if (this != &other) {
        Release();
        m_hLock = std::exchange(other.m_hLock, -1);
        m_nInstance = std::exchange(other.m_nInstance, 0);
        m_Problem = std::exchange(other.m_Problem, std::nullopt);
    }
    return *this;
}

void CInstanceSlot::Release() {
    if (m_hLock >= 0) {
        ::close(m_hLock);  // closing the only descriptor drops the lock
    }
    m_hLock = -1;
    m_nInstance = 0;
}

CInstanceSlot CInstanceSlot::ClaimLowest(const std::filesystem::path& folder, int maxSlots) {
    auto openFolder = OpenLockFolder(folder);
    if (auto* problem = std::get_if<LockFolderProblem>(&openFolder)) {
        CInstanceSlot refused;
        refused.m_Problem = std::move(*problem);
        return refused;
    }
    for (int number = 1; number <= maxSlots; ++number) {
        auto file = OpenLockFile(std::get<CUniqueFd>(openFolder), folder,
                                 InstanceSlotName(number) + ".lock");
        if (!std::holds_alternative<CUniqueFd>(file)) {
            continue;  // can't be opened: counts as taken
        }
        const int fd = std::get<CUniqueFd>(file).Release();
        // Trying the lock tells in one step whether another process holds it.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            return CInstanceSlot(fd, number);
        }
        ::close(fd);
    }
    return {};
}

}  // namespace ferd
