// Instance slots as flock() locks on files named after the slots, in a private folder of the user.
#include "platform/instance_slot.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

namespace ferd {
namespace {

constexpr const char* kSlotBaseName = "VARO Pell System v3.00 Updater";

// Creates folder (mode 0700) if missing and accepts it only when it is a real folder of this
// user that nobody else may enter: the lock files in it are opened by name.
bool EnsurePrivateFolder(const std::filesystem::path& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) {
        return false;
    }
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

}  // namespace

std::string InstanceSlotName(int number) {
    if (number == 1) {
        return kSlotBaseName;
    }
    return std::string(kSlotBaseName) + " (" + std::to_string(number) + ")";
}

std::filesystem::path DefaultInstanceLockFolder() {
    std::filesystem::path folder;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') {
        folder = std::filesystem::path(runtime) / "ferdupdator";
    } else {
        const char* tmp = std::getenv("TMPDIR");
        std::filesystem::path base = (tmp != nullptr && tmp[0] == '/') ? tmp : "/tmp";
        folder = base / ("ferdupdator-" + std::to_string(::geteuid()));
    }
    return EnsurePrivateFolder(folder) ? folder : std::filesystem::path{};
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
        // No links followed, and not inherited by programs this process starts.
        const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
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
