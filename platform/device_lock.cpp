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

// Far below the 255 bytes a file name may have, with room for the prefix, hash and suffix.
constexpr std::size_t kLongestEscapedKey = 160;
// Joins the parts of a key; escaped inside a part, so that the parts can't run into each other.
constexpr char kPartSeparator = '@';

bool KeptAsIs(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == ',' || c == ':' || c == '+' || c == '-';
}

// FNV-1a: stable across builds and compilers, unlike std::hash.
std::uint64_t StableHash(std::string_view text) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    return hash;
}

std::string Hex(std::uint64_t value, int digits) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i) {
        text[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
        value >>= 4;
    }
    return text;
}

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

// The byte as it is, or %XX when it is not one of the few that are safe in a file name.
void AppendEscaped(std::string& out, std::string_view text) {
    for (const char c : text) {
        if (KeptAsIs(c)) {
            out += c;
        } else {
            out += '%';
            out += Hex(static_cast<unsigned char>(c), 2);
        }
    }
}

}  // namespace

std::string DeviceLockFileName(const DeviceKey& key) {
    std::string escaped;
    AppendEscaped(escaped, key.backend);
    escaped += kPartSeparator;
    AppendEscaped(escaped, key.server);
    escaped += kPartSeparator;
    AppendEscaped(escaped, key.address);
    if (escaped.size() > kLongestEscapedKey) {
        escaped.resize(kLongestEscapedKey);
        // The parts as they are, each ended by a NUL, which no name from a port list holds.
        const std::string whole = key.backend + '\0' + key.server + '\0' + key.address;
        escaped += "~" + Hex(StableHash(whole), 16);
    }
    return "device-" + escaped + ".lock";
}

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
            set.m_Locks.clear();
            set.m_Locks.push_back(std::move(lock));
            break;
        }
        set.m_Locks.push_back(std::move(lock));
    }
    return set;
}

const CDeviceLock* CDeviceLockSet::Refused() const {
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
    return lock.Problem() ? lock.Problem()->remedy : "Try again.";
}

}  // namespace ferd
