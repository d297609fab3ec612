// The private folder of the user where the per-user locks live (instance slots, devices): where it
// is, decided from the user id alone, and its opening and the lock files' opening, checked on the
// open descriptors so that nothing swapped in between can redirect a lock.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "platform/default_lock_folder.h"
#include "platform/lock_folder_problem.h"
#include "platform/unique_fd.h"

namespace ferd {

// What decides the folder: the user id, and where that user's folders are.
struct LockFolderPlaces {
    uid_t uid = 0;
    std::filesystem::path runtimeRoot = "/run/user";  // holds <uid>/, made by logind at login
    std::optional<std::string> cacheHome;             // XDG_CACHE_HOME, when set
    std::filesystem::path home;                       // the user's home from the user database
};

// <runtimeRoot>/<uid>/ferdupdator when <runtimeRoot>/<uid> is a real folder of the user that
// nobody else may write to; else <cache>/ferdupdator/locks, where <cache> is cacheHome when it is
// absolute and a folder of the user, else <home>/.cache. Missing folders on the way are made with
// mode 0700 (the last one by OpenLockFolder). Empty when there is no cache folder either (no
// home). Two processes of one user get the same folder whatever their XDG_RUNTIME_DIR says.
[[nodiscard]] std::filesystem::path LockFolderFor(const LockFolderPlaces& places);

// Makes folder (mode 0700) when missing and opens it without following a link, then accepts it
// only when the open folder is owned by this process's effective user and nobody else may enter
// it. The descriptor is what was checked: a folder swapped for a link afterwards changes nothing.
[[nodiscard]] std::variant<CUniqueFd, LockFolderProblem> OpenLockFolder(
    const std::filesystem::path& folder);

// Opens (creating it with mode 0600) the lock file name in the open folder for reading and
// writing: no link is followed, and programs this process starts do not inherit it. folder is the
// open folder's path, for the problem's text.
[[nodiscard]] std::variant<CUniqueFd, LockFolderProblem> OpenLockFile(
    const CUniqueFd& openFolder, const std::filesystem::path& folder, const std::string& name);

}  // namespace ferd
