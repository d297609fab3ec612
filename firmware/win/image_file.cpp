// Image files and folders through Win32 calls: the size is checked on the open handle, and the
// file is shared for reading only, so that nobody rewrites it while it is read.
#include <windows.h>

#include <system_error>

#include "firmware/image_file.h"

namespace ferd {
namespace {

namespace fs = std::filesystem;

// Reads a whole file into memory or says why it cannot, and tells whether a path is a folder. Both
// public readers go through ReadWhole, which checks the path's attributes, opens the file, checks
// type and size on the handle, reads that many bytes and then tries for one more. A failed step
// returns at once as an ImageLoadError, and the handle's wrapper closes the file on each way out.
std::string SystemReason(DWORD error) {
    return std::system_category().message(static_cast<int>(error));
}

class CFileHandle {
public:
    explicit CFileHandle(HANDLE handle) : m_hFile(handle) {}
    ~CFileHandle() {
        // CreateFileW reports failure with INVALID_HANDLE_VALUE, not null, so that is the value
        // with nothing to close.
        if (m_hFile != INVALID_HANDLE_VALUE) {
            ::CloseHandle(m_hFile);
        }
    }
    // Two copies would close the same handle twice.
    CFileHandle(const CFileHandle&) = delete;
    CFileHandle& operator=(const CFileHandle&) = delete;
    [[nodiscard]] HANDLE Get() const { return m_hFile; }

private:
    HANDLE m_hFile;
};

// The whole of file when it has exactly expected bytes (exact), or at most that many.
ImageReadResult ReadWhole(const fs::path& file, std::uint32_t expected, bool exact) {
    using Kind = FirmwareLoadError::Kind;
    const DWORD attributes = ::GetFileAttributesW(file.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            return ImageLoadError(Kind::Missing, file, expected);
        }
        return ImageLoadError(Kind::Unreadable, file, expected, 0, SystemReason(error));
    }
    // CreateFileW refuses a folder opened without backup semantics with a plain access error;
    // checking first gives the real reason.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return ImageLoadError(Kind::Unreadable, file, expected, 0, "it is a folder");
    }
    // The open also fails while another program has the file open for writing, and that ends as
    // Unreadable.
    const CFileHandle handle(::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (handle.Get() == INVALID_HANDLE_VALUE) {
        return ImageLoadError(Kind::Unreadable, file, expected, 0, SystemReason(::GetLastError()));
    }
    if (::GetFileType(handle.Get()) != FILE_TYPE_DISK) {
        return ImageLoadError(Kind::Unreadable, file, expected, 0, "it is not a regular file");
    }
    LARGE_INTEGER size{};
    if (::GetFileSizeEx(handle.Get(), &size) == 0) {
        return ImageLoadError(Kind::Unreadable, file, expected, 0, SystemReason(::GetLastError()));
    }
    // With expected at 4096, exact takes only 4096 bytes, otherwise 0 to 4096 pass. The comparison
    // is in 64 bits, so a file over 4 GB is not cut to a small number. Passing it also bounds the
    // allocation below and keeps the DWORD cast in the loop lossless.
    if (exact ? size.QuadPart != static_cast<LONGLONG>(expected)
              : size.QuadPart > static_cast<LONGLONG>(expected)) {
        return ImageLoadError(Kind::WrongSize, file, expected,
                              static_cast<std::uint64_t>(size.QuadPart));
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size.QuadPart));
    std::size_t done = 0;
    // ReadFile may deliver less than asked, so done moves on until the buffer is full; an empty
    // file skips the loop.
    while (done < bytes.size()) {
        DWORD n = 0;
        if (::ReadFile(handle.Get(), bytes.data() + done, static_cast<DWORD>(bytes.size() - done),
                       &n, nullptr) == 0) {
            return ImageLoadError(Kind::Unreadable, file, expected, 0,
                                  SystemReason(::GetLastError()));
        }
        if (n == 0) {
            return ImageLoadError(Kind::WrongSize, file, expected, done);  // cut short while read
        }
        done += n;
    }
    std::uint8_t extra = 0;
    DWORD n = 0;
    // At the end of a file ReadFile succeeds with n at 0, the one outcome that lets the bytes
    // through.
    if (::ReadFile(handle.Get(), &extra, 1, &n, nullptr) == 0 || n != 0) {
        LARGE_INTEGER now{};
        const std::uint64_t found = ::GetFileSizeEx(handle.Get(), &now) != 0
                                        ? static_cast<std::uint64_t>(now.QuadPart)
                                        : done + 1;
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
    const DWORD attributes = ::GetFileAttributesW(folder.c_str());
    // A path that does not exist ends here too, as NotAFolder with the system's message.
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return ImageLoadError(FirmwareLoadError::Kind::NotAFolder, folder, 0, 0,
                              SystemReason(::GetLastError()));
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return ImageLoadError(FirmwareLoadError::Kind::NotAFolder, folder, 0, 0,
                              "it is not a folder");
    }
    return std::nullopt;
}

}  // namespace ferd
