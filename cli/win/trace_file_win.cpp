// The --trace file's checks and opening on Windows, by path: the same refusals as on Linux, with
// the file created only when no file of that name exists (or emptied only when it is a regular
// file and overwrite is asked for). Windows has no open folder to check relative to, so a
// replacement between check and open is caught by the create-only open, not by comparing files.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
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

TraceFileRefusal Refuse(const TraceFileRequest& request, const std::string& why) {
    return {"--trace " + request.path + ": " + why + "."};
}

// Both paths resolved: whether folder is root or lies below it.
bool IsWithin(const fs::path& folder, const fs::path& root) {
    return std::mismatch(root.begin(), root.end(), folder.begin(), folder.end()).first ==
           root.end();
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
    if (step == Step::Check) {
        return CUniqueFd{};
    }
    const int flags =
        _O_WRONLY | _O_BINARY | _O_NOINHERIT | (exists ? _O_TRUNC : _O_CREAT | _O_EXCL);
    CUniqueFd file(::_wopen(target.c_str(), flags, _S_IREAD | _S_IWRITE));
    if (!file.Valid()) {
        if (errno == EEXIST) {
            return Refuse(request, kExists);
        }
        return Refuse(request, "it can't be " + std::string(exists ? "written" : "created") + " (" +
                                   std::generic_category().message(errno) +
                                   "); choose a file in a folder you can write to");
    }
    return file;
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
