// Device locks as flock() locks on files named after the devices' keys, in the per-user lock
// folder.
#include "platform/device_lock.h"

#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <string_view>
#include <utility>
#include <variant>

#include "platform/lock_folder.h"

namespace ferd {
namespace {

void RecordPid(int fd) {
    const std::string text = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) == 0) {
        [[maybe_unused]] const ssize_t written = ::pwrite(fd, text.data(), text.size(), 0);
    }
}

// The holder's process id as its file records it; 0 when it holds no number (yet).
pid_t RecordedPid(int fd) {
    std::array<char, 24> text{};
    const ssize_t count = ::pread(fd, text.data(), text.size(), 0);
    if (count <= 0) {
        return 0;
    }
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + count, pid);
    return error == std::errc() && pid > 0 ? pid : 0;
}

}  // namespace

CDeviceLock::~CDeviceLock() {
    Release();
}

CDeviceLock::CDeviceLock(CDeviceLock&& other) noexcept
    : m_hLock(std::exchange(other.m_hLock, -1)),
      m_Status(std::exchange(other.m_Status, DeviceLockStatus::Unavailable)),
      m_nHolderPid(std::exchange(other.m_nHolderPid, 0)),
      m_Key(std::move(other.m_Key)),
      m_Problem(std::exchange(other.m_Problem, std::nullopt)) {}

CDeviceLock& CDeviceLock::operator=(CDeviceLock&& other) noexcept {
    if (this != &other) {
        Release();
        m_hLock = std::exchange(other.m_hLock, -1);
        m_Status = std::exchange(other.m_Status, DeviceLockStatus::Unavailable);
        m_nHolderPid = std::exchange(other.m_nHolderPid, 0);
        m_Key = std::move(other.m_Key);
        m_Problem = std::exchange(other.m_Problem, std::nullopt);
    }
    return *this;
}

void CDeviceLock::Release() {
    if (m_hLock >= 0) {
        // The file stays: removing it would let a newcomer lock a fresh file while a waiting
        // opener still locks the old one. Its recorded id is read only while it is locked.
        ::close(m_hLock);  // closing the only descriptor drops the lock
    }
    m_hLock = -1;
    if (m_Status == DeviceLockStatus::Held) {
        m_Status = DeviceLockStatus::Unavailable;
    }
}

CDeviceLock CDeviceLock::Acquire(const std::filesystem::path& folder, const DeviceKey& key) {
    CDeviceLock lock;
    lock.m_Key = key;
    auto openFolder = OpenLockFolder(folder);
    if (auto* problem = std::get_if<LockFolderProblem>(&openFolder)) {
        lock.m_Problem = std::move(*problem);
        return lock;
    }
    auto file = OpenLockFile(std::get<CUniqueFd>(openFolder), folder, DeviceLockFileName(key));
    if (auto* problem = std::get_if<LockFolderProblem>(&file)) {
        lock.m_Problem = std::move(*problem);
        return lock;
    }
    const int fd = std::get<CUniqueFd>(file).Release();
    // Trying the lock tells in one step whether another holder has it.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        lock.m_Status = DeviceLockStatus::InUse;
        lock.m_nHolderPid = RecordedPid(fd);
        ::close(fd);
        return lock;
    }
    RecordPid(fd);
    lock.m_hLock = fd;
    lock.m_Status = DeviceLockStatus::Held;
    return lock;
}

}  // namespace ferd
