// Image files and folders through POSIX calls: no link games, no FIFO hang, size checked on the
// open descriptor.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "firmware/image_file.h"

namespace ferd {
namespace {

namespace fs = std::filesystem;

std::string SystemReason(int error) {
    return std::generic_category().message(error);
}

class CFileDescriptor {
public:
    explicit CFileDescriptor(int fd) : m_nFd(fd) {}
    ~CFileDescriptor() {
        if (m_nFd >= 0) {
            ::close(m_nFd);
        }
    }
    CFileDescriptor(const CFileDescriptor&) = delete;
    CFileDescriptor& operator=(const CFileDescriptor&) = delete;
    [[nodiscard]] int Get() const { return m_nFd; }

private:
    int m_nFd;
};

// The whole of file when it has exactly expected bytes (exact), or at most that many.
ImageReadResult ReadWhole(const fs::path& file, std::uint32_t expected, bool exact) {
    using Kind = FirmwareLoadError::Kind;
    // O_NONBLOCK: a FIFO of that name must not hang the open; regular files ignore the flag.
    const CFileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.Get() < 0) {
        const int error = errno;
        struct stat link {};
        // Nothing of that name at all (a dangling link is something): missing.
        if (error == ENOENT && ::lstat(file.c_str(), &link) != 0) {
            return ImageLoadError(Kind::Missing, file, expected);
        }
        return ImageLoadError(Kind::Unreadable, file, expected, 0, SystemReason(error));
    }
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0) {
        return ImageLoadError(Kind::Unreadable, file, expected, 0, SystemReason(errno));
    }
    if (S_ISDIR(info.st_mode)) {
        return ImageLoadError(Kind::Unreadable, file, expected, 0, "it is a folder");
    }
    if (!S_ISREG(info.st_mode)) {
        return ImageLoadError(Kind::Unreadable, file, expected, 0, "it is not a regular file");
    }
    if (exact ? info.st_size != static_cast<off_t>(expected)
              : info.st_size > static_cast<off_t>(expected)) {
        return ImageLoadError(Kind::WrongSize, file, expected,
                              static_cast<std::uint64_t>(info.st_size));
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd.Get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return ImageLoadError(Kind::Unreadable, file, expected, 0, SystemReason(errno));
        }
        if (n == 0) {
            return ImageLoadError(Kind::WrongSize, file, expected, done);  // cut short while read
        }
        done += static_cast<std::size_t>(n);
    }
    std::uint8_t extra = 0;
    ssize_t n = 0;
    do {
        n = ::read(fd.Get(), &extra, 1);
    } while (n < 0 && errno == EINTR);
    if (n != 0) {
        struct stat now {};
        const std::uint64_t found =
            ::fstat(fd.Get(), &now) == 0 ? static_cast<std::uint64_t>(now.st_size) : done + 1;
        return ImageLoadError(Kind::WrongSize, file, expected, found);  // grew while read
    }
    return bytes;
}

}  // namespace

ImageReadResult ReadImageFile(const fs::path& file, std::uint32_t expected) {
    return ReadWhole(file, expected, true);
}

ImageReadResult ReadSmallFile(const fs::path& file, std::uint32_t limit) {
    return ReadWhole(file, limit, false);
}

std::optional<FirmwareLoadError> CheckImageFolder(const fs::path& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        return ImageLoadError(FirmwareLoadError::Kind::NotAFolder, folder, 0, 0,
                              SystemReason(errno));
    }
    if (!S_ISDIR(info.st_mode)) {
        return ImageLoadError(FirmwareLoadError::Kind::NotAFolder, folder, 0, 0,
                              "it is not a folder");
    }
    return std::nullopt;
}

}  // namespace ferd
