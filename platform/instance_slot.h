// Instance slots: up to 20 copies run side by side, each holding the lowest free numbered slot,
// a per-user lock that the system releases when the holding process ends, also on a crash.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/lock_folder_problem.h"
#include "platform/native_lock.h"

namespace ferd {

inline constexpr int kMaxInstances = 20;

// The name of slot n: "VARO Pell System v3.00 Updater" for 1, with " (n)" for 2 to 20. The
// window's caption is the same text.
[[nodiscard]] std::string InstanceSlotName(int number);

// Where the slot locks live: the per-user lock folder (DefaultLockFolder, platform/lock_folder.h).
// Empty on Windows, where a slot is a named mutex of the user's logon session.
[[nodiscard]] std::filesystem::path DefaultInstanceLockFolder();

// One claimed slot; the lock is held until the object goes or the process ends.
class CInstanceSlot {
public:
    CInstanceSlot() = default;
    ~CInstanceSlot();
    CInstanceSlot(CInstanceSlot&& other) noexcept;
    CInstanceSlot& operator=(CInstanceSlot&& other) noexcept;
    CInstanceSlot(const CInstanceSlot&) = delete;
    CInstanceSlot& operator=(const CInstanceSlot&) = delete;

    // Claims the lowest free slot among 1..maxSlots in folder, which is opened and checked
    // afresh (OpenLockFolder; Windows has no folder and ignores it). A slot whose lock can't be
    // opened counts as taken. With none free, or a folder that can't be used (FolderProblem()
    // says why), the result holds no slot.
    [[nodiscard]] static CInstanceSlot ClaimLowest(const std::filesystem::path& folder,
                                                   int maxSlots = kMaxInstances);

    // 1..20 once claimed, 0 when no slot is held.
    [[nodiscard]] int Number() const { return m_nInstance; }
    [[nodiscard]] bool IsHeld() const { return m_nInstance != 0; }
    // Why no slot could be claimed at all: the lock folder can't be used. Nothing when the slots
    // were all taken.
    [[nodiscard]] const std::optional<LockFolderProblem>& FolderProblem() const {
        return m_Problem;
    }

private:
    CInstanceSlot(NativeLock lock, int number) : m_hLock(lock), m_nInstance(number) {}
    void Release();

    NativeLock m_hLock = kNoNativeLock;
    int m_nInstance = 0;
    std::optional<LockFolderProblem> m_Problem;
};

}  // namespace ferd
