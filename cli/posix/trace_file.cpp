// The --trace file's checks and opening, relative to its open folder.
#include "cli/trace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <system_error>

namespace ferd::cli {
namespace {

namespace fs = std::filesystem;

// Check stops before anything is opened for writing or created; Open goes on from the same checks.
enum class Step { Check, Open };

std::string SystemReason(int error) {
    return std::generic_category().message(error);
}

TraceFileRefusal Refuse(const TraceFileRequest& request, const std::string& why) {
    return {"--trace " + request.path + ": " + why + "."};
}

// The path with every link and "..", resolved by the system; nothing (errno set) when it can't be.
std::optional<fs::path> Resolved(const fs::path& path) {
    // Given no buffer, realpath allocates the result with malloc, so it must be released with
    // free.
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                               &std::free);
    if (!resolved) {
        return std::nullopt;
    }
    return fs::path(resolved.get());
}

// Both paths resolved: whether folder is root or lies below it.
bool IsWithin(const fs::path& folder, const fs::path& root) {
    // Compares whole path components, not characters: /a/fw/x lies within /a/fw, but /a/fw2 does
    // not. Reaching the end of root means that all of it matched.
    return std::mismatch(root.begin(), root.end(), folder.begin(), folder.end()).first ==
           root.end();
}

// Shared by the check of an existing name and by the errors of the open, so a cause reads the same
// wherever it is noticed.
constexpr const char* kIsAFolder = "it is a folder; give the name of a new file in it";
constexpr const char* kIsALink = "it is a link, which is never followed; choose a new name";
constexpr const char* kNotRegular = "it is not a regular file; choose a new name";
constexpr const char* kExists = "the file exists; choose a new name or add --trace-overwrite";

// What stands at the name already, when it may not be written to.
std::optional<TraceFileRefusal> RefuseExisting(const TraceFileRequest& request,
                                               const struct stat& info) {
    // A link is seen here only if info describes the link itself, which is why the caller asks
    // without following it.
    if (S_ISLNK(info.st_mode)) {
        return Refuse(request, kIsALink);
    }
    if (S_ISDIR(info.st_mode)) {
        return Refuse(request, kIsAFolder);
    }
    if (!S_ISREG(info.st_mode)) {
        return Refuse(request, kNotRegular);
    }
    if (!request.overwrite) {
        return Refuse(request, kExists);
    }
    // Emptying it would empty its other names too, a firmware image among them, say.
    if (info.st_nlink > 1) {
        return Refuse(request,
                      "the file has other names (hard links) that overwriting would empty as "
                      "well; choose a new name");
    }
    return std::nullopt;
}

// Checks the name, then the folder, then what stands at the name, and for Step::Open opens the
// file. A refusal returns before an existing file is emptied.
std::variant<CUniqueFd, TraceFileRefusal> Run(const TraceFileRequest& request, Step step) {
    const fs::path path(request.path);
    const fs::path name = path.filename();
    // A path such as "logs/" has an empty filename.
    if (name.empty() || name == "." || name == "..") {
        return Refuse(request, "it names a folder; give the name of a new file");
    }
    // A bare name such as "t.log" has no parent and means the current folder.
    const fs::path parent = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const std::optional<fs::path> folderPath = Resolved(parent);
    if (!folderPath) {
        // Kept at once, since building the message may change errno.
        const int error = errno;
        if (error == ENOENT) {
            return Refuse(request, "the folder " + parent.string() +
                                       " does not exist; create it or choose another folder");
        }
        return Refuse(request, "the folder " + parent.string() + " can't be used (" +
                                   SystemReason(error) +
                                   "); choose a file in a folder you can write to");
    }
    // Both sides are resolved first, so a link that leads into the firmware folder is caught too.
    // A firmware folder that can't be resolved skips this test.
    if (!request.firmwareFolder.empty()) {
        const std::optional<fs::path> firmware = Resolved(request.firmwareFolder);
        if (firmware && IsWithin(*folderPath, *firmware)) {
            return Refuse(request, "it is inside the firmware folder " +
                                       request.firmwareFolder.string() +
                                       "; choose a file elsewhere");
        }
    }
    // The calls below work relative to this descriptor, so renaming or replacing the folder
    // meanwhile can't lead them to another one.
    const CUniqueFd folder(::open(folderPath->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.Valid()) {
        return Refuse(request, "the folder " + parent.string() + " can't be used (" +
                                   SystemReason(errno) +
                                   "); choose a file in a folder you can write to");
    }

    struct stat existing {};
    // Any failure counts as no file; should the name be taken after all, O_EXCL makes the open
    // below fail.
    const bool exists = ::fstatat(folder.Get(), name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists) {
        if (auto refusal = RefuseExisting(request, existing)) {
            return *refusal;
        }
    }
    const auto cantCreate = [&](int error) {
        return Refuse(request, "it can't be " + std::string(exists ? "written" : "created") + " (" +
                                   SystemReason(error) +
                                   "); choose a file in a folder you can write to");
    };
    if (step == Step::Check) {
        // A new file needs write permission on its folder, an existing one on itself. AT_EACCESS
        // tests the effective user, as an open does.
        const char* target = exists ? name.c_str() : ".";
        if (::faccessat(folder.Get(), target, W_OK, AT_EACCESS) != 0) {
            return cantCreate(errno);
        }
        // An empty descriptor stands for success here; CheckTraceFile drops it.
        return CUniqueFd{};
    }

    // O_NONBLOCK: a FIFO put in place meanwhile refuses the open instead of hanging it; regular
    // files ignore the flag.
    const int flags =
        O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (exists ? 0 : O_CREAT | O_EXCL);
    // A new file is readable and writable by its owner only. O_TRUNC is left out on purpose: an
    // existing file must keep its content until the checks below have passed.
    CUniqueFd file(::openat(folder.Get(), name.c_str(), flags, 0600));
    if (!file.Valid()) {
        // The name may have changed since it was checked. EEXIST comes from O_EXCL, ELOOP from
        // O_NOFOLLOW on a link, and ENXIO from a FIFO that nobody reads; each gets the words the
        // earlier check would have used.
        switch (errno) {
            case EEXIST:
                return Refuse(request, kExists);
            case ELOOP:
                return Refuse(request, kIsALink);
            case EISDIR:
                return Refuse(request, kIsAFolder);
            case ENXIO:
                return Refuse(request, kNotRegular);
            default:
                return cantCreate(errno);
        }
    }
    if (exists) {
        // The file opened must be the one checked: only then is it emptied.
        struct stat opened {};
        if (::fstat(file.Get(), &opened) != 0 || opened.st_dev != existing.st_dev ||
            opened.st_ino != existing.st_ino) {
            return Refuse(request, "the file changed while it was opened; try again");
        }
        // The same file may have gained another hard link since the first check, so the rules are
        // applied again to what was opened.
        if (auto refusal = RefuseExisting(request, opened)) {
            return *refusal;
        }
        if (::ftruncate(file.Get(), 0) != 0) {
            return cantCreate(errno);
        }
    }
    return file;
}

}  // namespace

// Creates and changes nothing, so it can run well ahead of the update. Its answer may be out of
// date by the time of OpenTraceFile, which therefore repeats every check.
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
