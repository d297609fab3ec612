// The --trace file's checks and opening on Windows: the same refusals as on Linux. A new file is
// made only where no file of that name exists; an existing one is opened without following a
// link, and only what was opened is checked (a regular file with no other names) before it is
// emptied, so that nothing swapped in after the check is written to.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <optional>
#include <system_error>

#include "cli/trace_file.h"

namespace ferd::cli {
namespace {

namespace fs = std::filesystem;

enum class Step { Check, Open };

constexpr const char* kIsAFolder = "it is a folder; give the name of a new file in it";
constexpr const char* kIsALink = "it is a link, which is never followed; choose a new name";
constexpr const char* kNotRegular = "it is not a regular file; choose a new name";
constexpr const char* kExists = "the file exists; choose a new name or add --trace-overwrite";
// Emptying it would empty its other names too, a firmware image among them, say.
constexpr const char* kHasOtherNames =
    "the file has other names (hard links) that overwriting would empty as well; choose a new "
    "name";

TraceFileRefusal Refuse(const TraceFileRequest& request, const std::string& why) {
    return {"--trace " + request.path + ": " + why + "."};
}

// Both paths resolved: whether folder is root or lies below it.
bool IsWithin(const fs::path& folder, const fs::path& root) {
    return std::mismatch(root.begin(), root.end(), folder.begin(), folder.end()).first ==
           root.end();
}

TraceFileRefusal CannotOpen(const TraceFileRequest& request, const char* what, DWORD error) {
    return Refuse(request, "it can't be " + std::string(what) + " (" +
                               std::system_category().message(static_cast<int>(error)) +
                               "); choose a file in a folder you can write to");
}

// The opened file as a descriptor of the C library, which the trace writer writes to.
std::variant<CUniqueFd, TraceFileRefusal> AsDescriptor(const TraceFileRequest& request, HANDLE file,
                                                       const char* what) {
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(file);
        return CannotOpen(request, what, ERROR_TOO_MANY_OPEN_FILES);
    }
    return CUniqueFd(fd);
}

// Why an open existing file must not be emptied (the handle is what counts, not the path it was
// reached by); null when it may be.
const char* WhyNotToEmpty(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileInformationByHandle(file, &info) == 0) {
        return kNotRegular;
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return kIsALink;
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return kIsAFolder;
    }
    if (::GetFileType(file) != FILE_TYPE_DISK) {
        return kNotRegular;
    }
    if (info.nNumberOfLinks > 1) {
        return kHasOtherNames;
    }
    return nullptr;
}

// The check's look at an existing file, opened for its attributes only (a folder too).
const char* WhyNotToEmpty(const fs::path& target) {
    const HANDLE file = ::CreateFileW(
        target.c_str(), FILE_READ_ATTRIBUTES,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return nullptr;  // the open that follows tells why it cannot be had
    }
    const char* refusal = WhyNotToEmpty(file);
    ::CloseHandle(file);
    return refusal;
}

// Only where nothing of that name exists, a link (even a dangling one) included.
std::variant<CUniqueFd, TraceFileRefusal> CreateNew(const TraceFileRequest& request,
                                                    const fs::path& target) {
    const HANDLE file =
        ::CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
            return Refuse(request, kExists);
        }
        return CannotOpen(request, "created", error);
    }
    return AsDescriptor(request, file, "created");
}

// The file as it is now, not followed if it is a link, checked on the open handle, then emptied.
std::variant<CUniqueFd, TraceFileRefusal> OpenExisting(const TraceFileRequest& request,
                                                       const fs::path& target) {
    const HANDLE file =
        ::CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) {
            return Refuse(request, "it went away after it was checked; run the update again");
        }
        return CannotOpen(request, "written", error);
    }
    if (const char* refusal = WhyNotToEmpty(file); refusal != nullptr) {
        ::CloseHandle(file);
        return Refuse(request, refusal);
    }
    if (::SetEndOfFile(file) == 0) {
        const DWORD error = ::GetLastError();
        ::CloseHandle(file);
        return CannotOpen(request, "written", error);
    }
    return AsDescriptor(request, file, "written");
}

std::variant<CUniqueFd, TraceFileRefusal> Run(const TraceFileRequest& request, Step step) {
    const fs::path path(request.path);
    const fs::path name = path.filename();
    if (name.empty() || name == "." || name == "..") {
        return Refuse(request, "it names a folder; give the name of a new file");
    }
    const fs::path parent = path.has_parent_path() ? path.parent_path() : fs::path(".");
    std::error_code error;
    const fs::path folder = fs::canonical(parent, error);
    if (error || !fs::is_directory(folder, error)) {
        if (error == std::errc::no_such_file_or_directory || !error) {
            return Refuse(request, "the folder " + parent.string() +
                                       " does not exist; create it or choose another folder");
        }
        return Refuse(request, "the folder " + parent.string() + " can't be used (" +
                                   error.message() +
                                   "); choose a file in a folder you can write to");
    }
    if (!request.firmwareFolder.empty()) {
        std::error_code firmwareError;
        const fs::path firmware = fs::canonical(request.firmwareFolder, firmwareError);
        if (!firmwareError && IsWithin(folder, firmware)) {
            return Refuse(request, "it is inside the firmware folder " +
                                       request.firmwareFolder.string() +
                                       "; choose a file elsewhere");
        }
    }
    const fs::path target = folder / name;
    const fs::file_status existing = fs::symlink_status(target, error);
    const bool exists = fs::exists(existing);
    if (exists) {
        if (fs::is_symlink(existing)) {
            return Refuse(request, kIsALink);
        }
        if (fs::is_directory(existing)) {
            return Refuse(request, kIsAFolder);
        }
        if (!fs::is_regular_file(existing)) {
            return Refuse(request, kNotRegular);
        }
        if (!request.overwrite) {
            return Refuse(request, kExists);
        }
    }
    if (exists) {
        if (const char* refusal = WhyNotToEmpty(target); refusal != nullptr) {
            return Refuse(request, refusal);
        }
    }
    if (step == Step::Check) {
        return CUniqueFd{};
    }
    return exists ? OpenExisting(request, target) : CreateNew(request, target);
}

}  // namespace

std::variant<std::monostate, TraceFileRefusal> CheckTraceFile(const TraceFileRequest& request) {
    auto checked = Run(request, Step::Check);
    if (auto* refusal = std::get_if<TraceFileRefusal>(&checked)) {
        return std::move(*refusal);
    }
    return std::monostate{};
}

std::variant<CUniqueFd, TraceFileRefusal> OpenTraceFile(const TraceFileRequest& request) {
    return Run(request, Step::Open);
}

}  // namespace ferd::cli
