// One turn at a time among all of this user's processes (and threads) for a short step that must
// not overlap with another's, as a per-user lock file in the lock folder. The turn is a courtesy,
// not a guard: when it cannot be had (no lock folder, a holder that does not let go within the
// limit) the step goes ahead without it.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/unique_fd.h"

namespace ferd {

class CUserTurn {
public:
    CUserTurn() = default;

    // Waits up to limit for the turn called name ("<name>.lock" in folder, normally
    // DefaultLockFolder()). The turn ends with the object.
    [[nodiscard]] static CUserTurn Wait(const std::filesystem::path& folder,
                                        const std::string& name, std::chrono::milliseconds limit);

    // Whether the turn was had; false when the step goes ahead without it.
    [[nodiscard]] bool Held() const { return m_Lock.Valid(); }

private:
    CUniqueFd m_Lock;  // closing the only descriptor ends the turn
};

}  // namespace ferd
