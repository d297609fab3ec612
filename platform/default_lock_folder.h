// Where the per-user locks live by default, as every system decides it.
#pragma once

#include <filesystem>

namespace ferd {

// Linux: LockFolderFor this process's effective user (platform/lock_folder.h): its id, /run/user,
// XDG_CACHE_HOME and the home that the user database gives (not $HOME, which sudo may keep from
// another user). Windows: empty, its locks are named mutexes of the logon session.
[[nodiscard]] std::filesystem::path DefaultLockFolder();

}  // namespace ferd
