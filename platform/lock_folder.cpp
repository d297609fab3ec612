// The lock folder's checks and the lock files' opening, shared by every per-user lock.
#include "platform/lock_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace ferd {
namespace {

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

std::filesystem::path DefaultLockFolder() {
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

int OpenLockFile(const std::filesystem::path& file) {
    return ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
}

}  // namespace ferd
