// Turns as flock() locks, tried again every few milliseconds until the limit: flock() itself
// waits without a bound.
#include "platform/user_turn.h"

#include <sys/file.h>

#include <thread>
#include <variant>

#include "platform/lock_folder.h"

namespace ferd {

// Makes at least one attempt, even with a limit of zero. Whatever goes wrong, the result is an
// empty turn without a reason.
CUserTurn CUserTurn::Wait(const std::filesystem::path& folder, const std::string& name,
                          std::chrono::milliseconds limit) {
    CUserTurn turn;
    auto openFolder = OpenLockFolder(folder);
    if (!std::holds_alternative<CUniqueFd>(openFolder)) {
        return turn;
    }
    // Each call opens the file anew, and flock() locks belong to the opening, so two threads of
    // one process exclude each other too.
    auto file = OpenLockFile(std::get<CUniqueFd>(openFolder), folder, name + ".lock");
    if (!std::holds_alternative<CUniqueFd>(file)) {
        return turn;
    }
    CUniqueFd fd = std::move(std::get<CUniqueFd>(file));
    const auto giveUpAt = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Any failure counts as busy and is tried again until the limit.
        if (::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0) {
            turn.m_Lock = std::move(fd);
            return turn;
        }
        // Checked after an attempt, so the wait may overrun a little: with a 12 ms limit, tries
        // come at about 0, 5, 10 and 15 ms. fd closes itself on the way out.
        if (std::chrono::steady_clock::now() >= giveUpAt) {
            return turn;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace ferd
