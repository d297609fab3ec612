// The private folder of the user where the per-user locks live (instance slots, devices), and
// the safe opening of a lock file in it.
#pragma once

#include <filesystem>

namespace ferd {

// $XDG_RUNTIME_DIR/ferdupdator when XDG_RUNTIME_DIR is set, else a private folder of the user
// under the temporary folder. Created with mode 0700 when missing. Empty when the folder is not a
// real folder of this user that nobody else may enter (another owner, a link, wider rights).
[[nodiscard]] std::filesystem::path DefaultLockFolder();

// Opens (creating it with mode 0600) a lock file for reading and writing: no link is followed,
// and programs this process starts do not inherit it. -1 on failure.
[[nodiscard]] int OpenLockFile(const std::filesystem::path& file);

}  // namespace ferd
