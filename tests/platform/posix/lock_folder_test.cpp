// The lock folder: its place comes from the user id and the user's own folders, never from
// XDG_RUNTIME_DIR or $HOME; a folder that others could tamper with is refused with its real path
// and what to do; and a folder swapped for a link after it was checked can't redirect a lock.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/device_lock.h"
#include "platform/instance_slot.h"
#include "platform/lock_folder.h"
#include "tests/platform/posix/holder_process.h"
#include "tests/platform/posix/scratch_folder.h"

extern char** environ;

namespace ferd {
namespace {

namespace fs = std::filesystem;
using test::ScratchFolder;

// A user id that is not ours, for folders that root hands to another user.
constexpr uid_t kOtherUid = 65534;

bool IsRoot() {
    return ::geteuid() == 0;
}

mode_t ModeOf(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

void MakeFolder(const fs::path& path, mode_t mode) {
    ASSERT_EQ(::mkdir(path.c_str(), mode), 0) << path;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;  // past the umask
}

// Sets environment variables for one test and puts them back afterwards.
class EnvironmentGuard {
public:
    ~EnvironmentGuard() {
        for (const auto& [name, value] : m_Saved) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }
    void Set(const std::string& name, const std::optional<std::string>& value) {
        const char* old = std::getenv(name.c_str());
        m_Saved.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_Saved;
};

TEST(LockFolderPlace, ComesFromTheUsersOwnFoldersOnly) {
    const std::string uid = std::to_string(::geteuid());
    struct Case {
        const char* name;
        bool needsRoot;
        // Lays out <scratch>/run (the runtime root), <scratch>/home and <scratch>/cache.
        std::function<void(const fs::path& scratch, LockFolderPlaces&)> setUp;
        std::string expected;  // relative to the scratch folder; empty: no folder at all
    };
    const Case cases[] = {
        {"the user's runtime folder", false,
         [&](const fs::path& s, LockFolderPlaces&) { MakeFolder(s / "run" / uid, 0700); },
         "run/" + uid + "/ferdupdator"},
        {"a runtime folder that others may read but not write", false,
         [&](const fs::path& s, LockFolderPlaces&) { MakeFolder(s / "run" / uid, 0755); },
         "run/" + uid + "/ferdupdator"},
        {"no runtime folder: the cache folder", false, [](const fs::path&, LockFolderPlaces&) {},
         "cache/ferdupdator/locks"},
        {"a runtime folder that others may write to", false,
         [&](const fs::path& s, LockFolderPlaces&) { MakeFolder(s / "run" / uid, 0777); },
         "cache/ferdupdator/locks"},
        {"a runtime folder that is a link", false,
         [&](const fs::path& s, LockFolderPlaces&) {
             MakeFolder(s / "real", 0700);
             fs::create_directory_symlink(s / "real", s / "run" / uid);
         },
         "cache/ferdupdator/locks"},
        {"another user's runtime folder", true,
         [&](const fs::path& s, LockFolderPlaces&) {
             MakeFolder(s / "run" / uid, 0700);
             ASSERT_EQ(::chown((s / "run" / uid).c_str(), kOtherUid, kOtherUid), 0);
         },
         "cache/ferdupdator/locks"},
        {"a relative XDG_CACHE_HOME: the home's cache folder", false,
         [](const fs::path&, LockFolderPlaces& places) { places.cacheHome = "cache"; },
         "home/.cache/ferdupdator/locks"},
        {"an XDG_CACHE_HOME that does not exist", false,
         [](const fs::path& s, LockFolderPlaces& places) { places.cacheHome = s / "none"; },
         "home/.cache/ferdupdator/locks"},
        {"another user's XDG_CACHE_HOME", true,
         [](const fs::path& s, LockFolderPlaces&) {
             ASSERT_EQ(::chown((s / "cache").c_str(), kOtherUid, kOtherUid), 0);
         },
         "home/.cache/ferdupdator/locks"},
        {"no cache folder and no home", false,
         [](const fs::path&, LockFolderPlaces& places) {
             places.cacheHome.reset();
             places.home.clear();
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && !IsRoot()) {
            std::cout << "skipped \"" << c.name << "\": only root can make another user's folder\n";
            continue;
        }
        ScratchFolder scratch;
        MakeFolder(scratch.path / "run", 0755);
        MakeFolder(scratch.path / "home", 0700);
        MakeFolder(scratch.path / "cache", 0700);
        LockFolderPlaces places{.uid = ::geteuid(),
                                .runtimeRoot = scratch.path / "run",
                                .cacheHome = (scratch.path / "cache").string(),
                                .home = scratch.path / "home"};
        c.setUp(scratch.path, places);
        const fs::path folder = LockFolderFor(places);
        EXPECT_EQ(folder, c.expected.empty() ? fs::path() : scratch.path / c.expected);
        if (folder.empty()) {
            continue;
        }
        // The folders on the way are made private; the last one is made when it is opened.
        if (folder.filename() == "locks") {
            EXPECT_EQ(ModeOf(folder.parent_path()), 0700u);
            EXPECT_EQ(ModeOf(folder.parent_path().parent_path()), 0700u);
        }
        const auto opened = OpenLockFolder(folder);
        ASSERT_TRUE(std::holds_alternative<CUniqueFd>(opened))
            << std::get<LockFolderProblem>(opened).clause;
        EXPECT_EQ(ModeOf(folder), 0700u);
    }
}

// What stands at the lock folder's place, set up by the case; the folder itself is <scratch>/locks.
struct SpoiltFolderCase {
    const char* name;
    bool needsRoot;
    std::function<void(const fs::path& scratch, const fs::path& folder)> spoil;
    std::vector<std::string> inClause;
    std::string inRemedy;
};

TEST(LockFolder, AFolderOthersCouldTamperWithIsRefusedNamingItAndWhatToDo) {
    const SpoiltFolderCase cases[] = {
        {"another user's folder",
         true,
         [](const fs::path&, const fs::path& folder) {
             MakeFolder(folder, 0700);
             ASSERT_EQ(::chown(folder.c_str(), kOtherUid, kOtherUid), 0);
         },
         {"is not private (owned by uid 65534)"},
         "sudo rm -r"},
        {"a folder that anyone may write to",
         false,
         [](const fs::path&, const fs::path& folder) { MakeFolder(folder, 0777); },
         {"is not private (mode 0777"},
         "rm -r"},
        {"a folder that the group may enter",
         false,
         [](const fs::path&, const fs::path& folder) { MakeFolder(folder, 0750); },
         {"is not private (mode 0750"},
         "rm -r"},
        {"a link to a private folder",
         false,
         [](const fs::path& scratch, const fs::path& folder) {
             MakeFolder(scratch / "planted", 0700);
             fs::create_directory_symlink(scratch / "planted", folder);
         },
         {"is a link, not a folder"},
         "Remove the link"},
        {"a file",
         false,
         [](const fs::path&, const fs::path& folder) { std::ofstream{folder} << "not a folder"; },
         {"is not a folder"},
         "Remove it"},
        {"a folder whose parent is missing",
         false,
         [](const fs::path& scratch, const fs::path&) { fs::remove_all(scratch); },
         {"can't be made (No such file or directory)"},
         "a folder of your own"},
    };
    for (const SpoiltFolderCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && !IsRoot()) {
            std::cout << "skipped \"" << c.name << "\": only root can make another user's folder\n";
            continue;
        }
        ScratchFolder scratch;
        const fs::path folder = scratch.path / "locks";
        c.spoil(scratch.path, folder);

        const auto opened = OpenLockFolder(folder);
        ASSERT_TRUE(std::holds_alternative<LockFolderProblem>(opened));
        const LockFolderProblem& problem = std::get<LockFolderProblem>(opened);
        EXPECT_EQ(problem.path, folder);
        EXPECT_EQ(problem.clause.rfind("the lock folder " + folder.string() + " ", 0), 0u)
            << problem.clause;
        for (const std::string& part : c.inClause) {
            EXPECT_NE(problem.clause.find(part), std::string::npos) << problem.clause;
        }
        EXPECT_NE(problem.remedy.find(c.inRemedy), std::string::npos) << problem.remedy;

        // A device lock and an instance slot are refused alike, and say the same.
        const CDeviceLock lock = CDeviceLock::Acquire(folder, {"alsa", "", "hw:1,0,0"});
        EXPECT_EQ(lock.Status(), DeviceLockStatus::Unavailable);
        EXPECT_EQ(DeviceLockRefusalText(lock),
                  "Can't lock the MIDI device hw:1,0,0 for this update: " + problem.clause + ".");
        EXPECT_EQ(DeviceLockRefusalHint(lock), problem.remedy);
        const CInstanceSlot slot = CInstanceSlot::ClaimLowest(folder);
        EXPECT_FALSE(slot.IsHeld());
        ASSERT_TRUE(slot.FolderProblem().has_value());
        EXPECT_EQ(slot.FolderProblem()->clause, problem.clause);
        // Nothing was put where a link pointed.
        if (fs::exists(scratch.path / "planted")) {
            EXPECT_TRUE(fs::is_empty(scratch.path / "planted"));
        }
    }
}

TEST(LockFolder, AFolderSwappedForALinkAfterItWasCheckedCannotRedirectTheLockFiles) {
    ScratchFolder scratch;
    const fs::path folder = scratch.path / "locks";
    auto opened = OpenLockFolder(folder);
    ASSERT_TRUE(std::holds_alternative<CUniqueFd>(opened));
    EXPECT_EQ(ModeOf(folder), 0700u);

    // Between the check and the lock file's opening, the folder goes and a link takes its place.
    fs::rename(folder, scratch.path / "checked");
    MakeFolder(scratch.path / "elsewhere", 0700);
    fs::create_directory_symlink(scratch.path / "elsewhere", folder);

    const auto file = OpenLockFile(std::get<CUniqueFd>(opened), folder, "device-x.lock");
    ASSERT_TRUE(std::holds_alternative<CUniqueFd>(file));
    EXPECT_TRUE(fs::exists(scratch.path / "checked" / "device-x.lock"));
    EXPECT_FALSE(fs::exists(scratch.path / "elsewhere" / "device-x.lock"));
    EXPECT_EQ(ModeOf(scratch.path / "checked" / "device-x.lock"), 0600u);

    // The next lock opens the folder afresh and finds the link.
    const CDeviceLock lock = CDeviceLock::Acquire(folder, {"alsa", "", "hw:1,0,0"});
    EXPECT_EQ(lock.Status(), DeviceLockStatus::Unavailable);
    EXPECT_TRUE(fs::is_empty(scratch.path / "elsewhere"));
}

// What the user database says of this user's home, and whether logind's runtime folder is usable.
fs::path ExpectedDefaultFolder() {
    const std::string uid = std::to_string(::geteuid());
    const fs::path runtime = fs::path("/run/user") / uid;
    struct stat info {};
    if (::lstat(runtime.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
        info.st_uid == ::geteuid() && (info.st_mode & 022) == 0) {
        return runtime / "ferdupdator";
    }
    const passwd* entry = ::getpwuid(::geteuid());
    return entry != nullptr ? fs::path(entry->pw_dir) / ".cache" / "ferdupdator" / "locks"
                            : fs::path();
}

// The user's own lock folder is used below: a user without a home (nobody) has none.
#define SKIP_WITHOUT_A_HOME()                                                         \
    if (const passwd* entry = ::getpwuid(::geteuid());                                \
        entry == nullptr || !fs::is_directory(entry->pw_dir)) {                       \
        GTEST_SKIP() << "this user has no home folder, so no lock folder of its own"; \
    }

TEST(DefaultLockFolder, IsTheSameWhateverXdgRuntimeDirHomeOrTmpdirSay) {
    SKIP_WITHOUT_A_HOME();
    ScratchFolder scratch;
    EnvironmentGuard environment;
    environment.Set("XDG_CACHE_HOME", std::nullopt);
    const fs::path expected = ExpectedDefaultFolder();
    ASSERT_FALSE(expected.empty()) << "no home folder for this user";
    const std::optional<std::string> values[] = {std::nullopt, "/tmp", scratch.path.string()};
    for (const auto& value : values) {
        SCOPED_TRACE(value.value_or("(unset)"));
        environment.Set("XDG_RUNTIME_DIR", value);
        environment.Set("HOME", value);
        environment.Set("TMPDIR", value);
        EXPECT_EQ(DefaultLockFolder(), expected);
    }
    // Usable, root's included (a CI machine without logind has no /run/user/0).
    const auto opened = OpenLockFolder(DefaultLockFolder());
    EXPECT_TRUE(std::holds_alternative<CUniqueFd>(opened))
        << std::get<LockFolderProblem>(opened).clause;
}

// This process's environment with XDG_RUNTIME_DIR set to value, or without it.
std::vector<std::string> EnvironmentWithRuntimeDir(const std::optional<std::string>& value) {
    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        if (std::string(*variable).rfind("XDG_RUNTIME_DIR=", 0) != 0) {
            variables.emplace_back(*variable);
        }
    }
    if (value) {
        variables.push_back("XDG_RUNTIME_DIR=" + *value);
    }
    return variables;
}

// ssh without logind, cron, su: two updaters of one user that disagree on XDG_RUNTIME_DIR still
// meet in one lock folder, so that they never drive one device together.
TEST(DefaultLockFolder, UpdatersWithDifferentRuntimeFoldersExcludeEachOther) {
    SKIP_WITHOUT_A_HOME();
    ScratchFolder scratch;
    const DeviceKey key{.backend = "jack",
                        .server = "ferd-lock-folder-test-" + std::to_string(::getpid()),
                        .address = "USB Audio Device:in"};
    const std::vector<std::string> arguments{"-", key.backend, key.server, key.address};
    const std::optional<std::string> runtimeDirs[] = {scratch.path.string(), "/tmp", std::nullopt};
    test::HolderProcess first(FERD_DEVICE_LOCK_HOLDER, arguments,
                              EnvironmentWithRuntimeDir(runtimeDirs[0]));
    ASSERT_EQ(first.ReadNumber(), 1);
    const int firstPid = first.ReadNumber();
    for (std::size_t i = 1; i < std::size(runtimeDirs); ++i) {
        SCOPED_TRACE(runtimeDirs[i].value_or("(unset)"));
        test::HolderProcess other(FERD_DEVICE_LOCK_HOLDER, arguments,
                                  EnvironmentWithRuntimeDir(runtimeDirs[i]));
        EXPECT_EQ(other.ReadNumber(), 0) << "refused";
        EXPECT_EQ(other.ReadNumber(), firstPid);
    }
    EXPECT_EQ(first.End(), 0);
    std::error_code ignored;
    fs::remove(DefaultLockFolder() / DeviceLockFileName(key), ignored);
}

}  // namespace
}  // namespace ferd
