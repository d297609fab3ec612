// Why a per-user lock could not be used, in words for the user: shared by the lock folder, the
// instance slots and the device locks on every system.
#pragma once

#include <filesystem>
#include <string>

namespace ferd {

// Why the lock folder, or a lock file in it, can't be used: for the user, never for deciding.
struct LockFolderProblem {
    std::filesystem::path path;  // the folder or file at fault; empty when none could be found
    // "the lock folder /run/user/1000/ferdupdator is not private (owned by uid 0)"
    std::string clause;
    // What to do, as a sentence: "Remove it (rm -r '...'), then try again." Never empty.
    std::string remedy;
};

}  // namespace ferd
