// The lock folder's place, checks and opening, and the lock files' opening, shared by every
// per-user lock.
#include "platform/lock_folder.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

namespace ferd {
namespace {

namespace fs = std::filesystem;

// Turns an errno value into the system's text for it, so ENOENT gives words such as "No such file
// or directory".
std::string SystemReason(int error) {
    return std::generic_category().message(error);
}

// A path as the shell takes it back, for the commands that the remedies suggest.
std::string ShellQuoted(const fs::path& path) {
    // Inside single quotes the shell takes every character literally except the single quote
    // itself. Each one therefore closes the quoting, adds an escaped quote and opens it again:
    // it's becomes 'it'\''s'.
    std::string quoted = "'";
    for (const char c : path.string()) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// Four octal digits, highest first: the shifts 9, 6, 3 and 0 each pick three bits. Mode 0755 gives
// "0755" and 01777 gives "1777", so the sticky and set-id bits show too.
std::string Octal(mode_t mode) {
    std::string digits;
    for (int shift = 9; shift >= 0; shift -= 3) {
        digits += static_cast<char>('0' + ((mode >> shift) & 7));
    }
    return digits;
}

// True only for an existing folder that uid owns; a failed stat counts as no. With followLink a
// link to such a folder passes, without it the link itself is looked at and fails the folder test.
bool IsFolderOf(const fs::path& folder, uid_t uid, bool followLink) {
    struct stat info {};
    const int got = followLink ? ::stat(folder.c_str(), &info) : ::lstat(folder.c_str(), &info);
    return got == 0 && S_ISDIR(info.st_mode) && info.st_uid == uid;
}

// The home folder that the user database gives for uid; empty when it names none.
fs::path UserHome(uid_t uid) {
    // sysconf gives only a first guess and may return -1 for no fixed size; 4096 bytes stand in
    // then.
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 4096);
    struct passwd entry {};
    struct passwd* found = nullptr;
    // ERANGE means that the entry did not fit, so the buffer doubles and the lookup runs again.
    // Growth stops once the buffer has reached 1 MiB, which keeps a broken user database from
    // taking ever more memory.
    while (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < (1u << 20)) {
        buffer.resize(buffer.size() * 2);
    }
    // found stays null both when uid has no entry and when the lookup failed. A relative home is
    // refused as well, since it would depend on the current directory.
    if (found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/') {
        return {};
    }
    // pw_dir points into buffer, so the path has to be built from it here, before buffer goes.
    return found->pw_dir;
}

// Puts what after the folder's path to form the clause, so what has to begin with a verb, as in
// "is not a folder".
LockFolderProblem FolderProblem(const fs::path& folder, const std::string& what,
                                std::string remedy) {
    return {.path = folder,
            .clause = "the lock folder " + folder.string() + " " + what,
            .remedy = std::move(remedy)};
}

// Another user's folder, or one that others may enter, may hold their files (links, locks
// they hold forever): it is removed rather than taken over.
std::string RemoveRemedy(const fs::path& folder, uid_t owner) {
    // Removing another user's folder takes more rights, so sudo is added unless the owner is the
    // effective user, the same id that the checks compare with.
    return "Remove it (" + std::string(owner == ::geteuid() ? "" : "sudo ") + "rm -r " +
           ShellQuoted(folder) + "), then try again: it is made afresh, private to you.";
}

// Why folder could not be opened, from what stands at its place.
LockFolderProblem UnopenedFolder(const fs::path& folder, int error) {
    // Only picks the words: the folder is already refused, and nothing found here lets it through.
    // lstat is needed to see a link as a link. When the place is empty, or holds a folder of our
    // own, error gives the reason instead.
    struct stat info {};
    if (::lstat(folder.c_str(), &info) == 0) {
        if (S_ISLNK(info.st_mode)) {
            return FolderProblem(
                folder, "is a link, not a folder",
                "Remove the link (rm " + ShellQuoted(folder) + "), then try again.");
        }
        if (!S_ISDIR(info.st_mode)) {
            return FolderProblem(folder, "is not a folder",
                                 "Remove it (rm " + ShellQuoted(folder) + "), then try again.");
        }
        if (info.st_uid != ::geteuid()) {
            return FolderProblem(
                folder, "is not private (owned by uid " + std::to_string(info.st_uid) + ")",
                RemoveRemedy(folder, info.st_uid));
        }
    }
    return FolderProblem(folder, "can't be opened (" + SystemReason(error) + ")",
                         "Make it a folder of your own that you may enter, then try again.");
}

}  // namespace

// Prefers the runtime folder and falls back on the cache: uid 1000 gets
// /run/user/1000/ferdupdator, or else ~/.cache/ferdupdator/locks. Parents in the cache are made
// here because mkdir makes one level at a time; the last folder is left to OpenLockFolder, which
// also checks it. The result is empty when no place is known. Processes that choose different
// places do not see each other's locks.
fs::path LockFolderFor(const LockFolderPlaces& places) {
    const fs::path runtime = places.runtimeRoot / std::to_string(places.uid);
    struct stat info {};
    // Made by logind for this user alone; anything else there is not to be trusted.
    if (::lstat(runtime.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
        info.st_uid == places.uid && (info.st_mode & 022) == 0) {
        return runtime / "ferdupdator";
    }
    // A cacheHome that is relative, missing or owned by somebody else is passed over, not
    // reported. That matters when the environment was kept across a change of user: the locks then
    // go to the home folder of places.uid.
    fs::path cache;
    if (places.cacheHome && places.cacheHome->starts_with('/') &&
        IsFolderOf(*places.cacheHome, places.uid, true)) {
        cache = *places.cacheHome;
    } else if (places.home.is_absolute()) {
        cache = places.home / ".cache";
        ::mkdir(cache.c_str(), 0700);  // a failure shows when the lock folder is opened
    } else {
        return {};
    }
    ::mkdir((cache / "ferdupdator").c_str(), 0700);
    return cache / "ferdupdator" / "locks";
}

// Uses the effective user id throughout, as OpenLockFolder compares owners with geteuid() too. The
// home folder comes from the user database, not from $HOME.
fs::path DefaultLockFolder() {
    const uid_t uid = ::geteuid();
    const char* cacheHome = std::getenv("XDG_CACHE_HOME");
    return LockFolderFor(
        {.uid = uid,
         .runtimeRoot = "/run/user",
         .cacheHome = cacheHome != nullptr ? std::optional<std::string>(cacheHome) : std::nullopt,
         .home = UserHome(uid)});
}

// Makes the folder if needed, opens it, then checks the opened descriptor. Success means a real
// folder, owned by the effective user, with no rights for group or others. Callers pass the
// descriptor on to OpenLockFile.
std::variant<CUniqueFd, LockFolderProblem> OpenLockFolder(const fs::path& folder) {
    if (folder.empty()) {
        return LockFolderProblem{
            .path = {},
            .clause = "no lock folder can be found: this user (uid " + std::to_string(::geteuid()) +
                      ") has no home folder",
            .remedy =
                "Set XDG_CACHE_HOME to the absolute path of a folder of your own, then try "
                "again."};
    }
    // EEXIST is the usual case after the first run, and says nothing about what stands there; the
    // steps below find that out. The umask can only take rights away from 0700, so a new folder
    // passes the mode check.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return FolderProblem(
            folder, "can't be made (" + SystemReason(errno) + ")",
            "Make " + folder.parent_path().string() + " a folder of your own, then try again.");
    }
    // O_NOFOLLOW refuses a link as the last part of the path only; links further up are still
    // followed.
    CUniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.Valid()) {
        return UnopenedFolder(folder, errno);
    }
    // fstat looks at the folder that was opened, not at the path again, so the checks hold for
    // that folder even if the path is replaced meanwhile.
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0) {
        return UnopenedFolder(folder, errno);
    }
    if (info.st_uid != ::geteuid()) {
        return FolderProblem(folder,
                             "is not private (owned by uid " + std::to_string(info.st_uid) + ")",
                             RemoveRemedy(folder, info.st_uid));
    }
    // Any right for group or others refuses the folder: 0700 passes, 0750 leaves 050 and fails.
    // The mode is not simply corrected, because files of others may already be inside.
    if ((info.st_mode & 077) != 0) {
        return FolderProblem(
            folder,
            "is not private (mode " + Octal(info.st_mode & 07777) + ": others may enter it)",
            RemoveRemedy(folder, info.st_uid));
    }
    return fd;
}

// Opens or creates name inside the folder that OpenLockFolder checked; the path in folder serves
// only the messages. The file is not locked yet: the caller does that with flock().
std::variant<CUniqueFd, LockFolderProblem> OpenLockFile(const CUniqueFd& openFolder,
                                                        const fs::path& folder,
                                                        const std::string& name) {
    // openat starts from the checked descriptor, so a folder put at the same path later is not
    // used. O_CLOEXEC keeps a started program from inheriting the descriptor, which would keep the
    // flock() lock alive after its owner closed it.
    CUniqueFd fd(
        ::openat(openFolder.Get(), name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.Valid()) {
        return fd;
    }
    // Saved at once, since building the strings below may change errno.
    const int error = errno;
    const fs::path file = folder / name;
    return LockFolderProblem{
        .path = file,
        .clause = "the lock file " + file.string() +
                  (error == ELOOP ? std::string(" is a link")
                                  : " can't be opened (" + SystemReason(error) + ")"),
        .remedy = "Remove it (rm " + ShellQuoted(file) + "), then try again."};
}

}  // namespace ferd
