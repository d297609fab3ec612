// Instance slots as flock() locks on files named after the slots, in a private folder of the user.
#include "platform/instance_slot.h"

#include <sys/file.h>
#include <unistd.h>

#include <utility>

#include "platform/lock_folder.h"

namespace ferd {
namespace {

constexpr const char* kSlotBaseName = "VARO Pell System v3.00 Updater";

}  // namespace

std::string InstanceSlotName(int number) {
    if (number == 1) {
        return kSlotBaseName;
    }
    return std::string(kSlotBaseName) + " (" + std::to_string(number) + ")";
}

std::filesystem::path DefaultInstanceLockFolder() {
    return DefaultLockFolder();
}

CInstanceSlot::~CInstanceSlot() {
    Release();
}

CInstanceSlot::CInstanceSlot(CInstanceSlot&& other) noexcept
    : m_hLock(std::exchange(other.m_hLock, -1)), m_nInstance(std::exchange(other.m_nInstance, 0)) {}

CInstanceSlot& CInstanceSlot::operator=(CInstanceSlot&& other) noexcept {
    if (this != &other) {
        Release();
        m_hLock = std::exchange(other.m_hLock, -1);
        m_nInstance = std::exchange(other.m_nInstance, 0);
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
    if (folder.empty()) {
        return {};
    }
    for (int number = 1; number <= maxSlots; ++number) {
        const std::filesystem::path file = folder / (InstanceSlotName(number) + ".lock");
        const int fd = OpenLockFile(file);
        if (fd < 0) {
            continue;  // can't be opened: counts as taken
        }
        // Trying the lock tells in one step whether another process holds it.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            return CInstanceSlot(fd, number);
        }
        ::close(fd);
    }
    return {};
}

}  // namespace ferd
