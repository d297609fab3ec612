// Device locks: file names safe for any address, one holder per device across real processes
// with the holder's process id told to the refused one, release on a crash, and lock files that
// others could tamper with.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>

#include "platform/device_lock.h"
#include "tests/platform/holder_process.h"

namespace ferd {
namespace {

namespace fs = std::filesystem;

// The lock tests work on real files in a temporary folder of their own, removed when the
// ScratchFolder goes out of scope. A test declares it before its updaters and locks, so it is
// destroyed after them. Updater plays a rival in another process and answers through Try(), while
// other checks call the lock classes directly in the test process. The file name tests touch no
// files and compare strings alone.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "ferd-devlocks-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~ScratchFolder() { fs::remove_all(path); }
    fs::path path;
};

// A stand-in updater: Try() tells whether it took the device and which process holds it.
class Updater : public test::HolderProcess {
public:
    Updater(const fs::path& folder, const std::string& address)
        : test::HolderProcess(FERD_DEVICE_LOCK_HOLDER, {folder.string(), address}) {}
    std::pair<int, int> Try() {
        // The outcome comes first, then a process id: the updater's own when it holds the device,
        // the holder's when it was refused.
        const int held = ReadNumber();
        const int pid = ReadNumber();
        return {held, pid};
    }
};

TEST(DeviceLockFileName, EveryAddressBecomesOneSafeDistinctName) {
    struct Case {
        std::string address;
        std::string expected;
    };
    // Unsafe bytes become a percent sign and two lowercase hex digits, so a slash (0x2f) turns
    // into %2f. The percent sign is escaped too, as %25; otherwise an address that already
    // contains %2f would get the same name as one with a slash. The prefix and suffix make even ..
    // an ordinary file name. The address with a zero byte needs its explicit length of 3, or the
    // string would end after the a.
    const Case cases[] = {
        {"hw:1,0,0", "device-hw:1,0,0.lock"},
        {"ferd-devsim:in", "device-ferd-devsim:in.lock"},
        {"VARO Lyre:midi/out 1", "device-VARO%20Lyre:midi%2fout%201.lock"},
        {"../../etc/passwd", "device-..%2f..%2fetc%2fpasswd.lock"},
        {"..", "device-...lock"},
        {"", "device-.lock"},
        {"100%", "device-100%25.lock"},
        {std::string("a\0b", 3), "device-a%00b.lock"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DeviceLockFileName(c.address), c.expected) << c.address;
    }
}

TEST(DeviceLockFileName, LongAddressesAreBoundedAndStayDistinct) {
    // The two addresses differ only in their last character, so merely cutting a long name short
    // would give both the same lock file.
    const std::string a = std::string(300, 'x') + ":a";
    const std::string b = std::string(300, 'x') + ":b";
    // Escaping triples a slash, so these 400 characters would grow to 1200, which shows that the
    // bound holds for the escaped name and not just for the address.
    const std::string slashes(400, '/');
    for (const std::string& address : {a, b, slashes}) {
        const std::string name = DeviceLockFileName(address);
        EXPECT_LE(name.size(), 255u);
        EXPECT_EQ(name.find('/'), std::string::npos);
    }
    EXPECT_NE(DeviceLockFileName(a), DeviceLockFileName(b));
    EXPECT_EQ(DeviceLockFileName(a), DeviceLockFileName(a));  // the same name on every run
}

TEST(DeviceLocks, TheSecondUpdaterIsRefusedAndToldTheHoldersPid) {
    ScratchFolder folder;
    Updater first(folder.path, "ferd-devsim:in");
    const auto [held, ownPid] = first.Try();
    ASSERT_EQ(held, 1);
    EXPECT_EQ(ownPid, first.Pid());

    Updater second(folder.path, "ferd-devsim:in");
    EXPECT_EQ(second.Try(), std::make_pair(0, static_cast<int>(first.Pid())));
    EXPECT_EQ(second.End(), 1);

    // Another device is free all the while.
    Updater other(folder.path, "hw:1,0,0");
    EXPECT_EQ(other.Try().first, 1);

    // Refused in this process too, with the same text a user would read.
    const CDeviceLock here = CDeviceLock::Acquire(folder.path, "ferd-devsim:in");
    EXPECT_EQ(here.Status(), DeviceLockStatus::InUse);
    EXPECT_EQ(DeviceLockRefusalText(here),
              "The MIDI device ferd-devsim:in is in use by another updater (process " +
                  std::to_string(first.Pid()) + ").");

    // The holder has to end before the next updater tries, as the device stays taken until then.
    EXPECT_EQ(first.End(), 0);
    Updater next(folder.path, "ferd-devsim:in");
    EXPECT_EQ(next.Try().first, 1);
}

TEST(DeviceLocks, AHolderKilledBySigkillFreesTheDevice) {
    ScratchFolder folder;
    Updater first(folder.path, "hw:2,0,0");
    ASSERT_EQ(first.Try().first, 1);
    // SIGKILL leaves the process no chance to clean up, so the next updater succeeds only if the
    // lock goes away without the holder's help.
    first.Kill();
    Updater next(folder.path, "hw:2,0,0");
    EXPECT_EQ(next.Try().first, 1);
}

TEST(DeviceLocks, OneProcessHoldsADeviceOnceAndReleaseFreesIt) {
    ScratchFolder folder;
    CDeviceLock lock = CDeviceLock::Acquire(folder.path, "hw:1,0,0");
    ASSERT_TRUE(lock.IsHeld());
    // A second try within the same process is refused as well, and the holder it reports is this
    // process itself.
    EXPECT_EQ(CDeviceLock::Acquire(folder.path, "hw:1,0,0").HolderPid(), ::getpid());
    CDeviceLock moved = std::move(lock);
    EXPECT_FALSE(lock.IsHeld());
    EXPECT_TRUE(moved.IsHeld());
    // The device is still taken after the move, so the emptied object has not released what the
    // new one now holds.
    EXPECT_FALSE(CDeviceLock::Acquire(folder.path, "hw:1,0,0").IsHeld());
    moved.Release();
    EXPECT_TRUE(CDeviceLock::Acquire(folder.path, "hw:1,0,0").IsHeld());
}

// An update's output and input: a RawMIDI device's two share one address, a JACK device's two
// have their own; a refusal of either leaves neither held.
TEST(DeviceLockSets, EachAddressOnceAndAllOrNothing) {
    ScratchFolder folder;
    // The repeated address must be locked once: a second lock on it would be refused because of
    // the first, and the set would block itself.
    CDeviceLockSet rawMidi = CDeviceLockSet::Acquire(folder.path, {"hw:1,0,0", "hw:1,0,0"});
    EXPECT_TRUE(rawMidi.IsHeld());
    EXPECT_EQ(rawMidi.Refused(), nullptr);

    CDeviceLockSet jack = CDeviceLockSet::Acquire(folder.path, {"dev:in", "dev:out"});
    ASSERT_TRUE(jack.IsHeld());
    // The order matters here: other:in is free and comes first, so the set already has a lock to
    // give back when dev:out is refused.
    CDeviceLockSet second = CDeviceLockSet::Acquire(folder.path, {"other:in", "dev:out"});
    EXPECT_FALSE(second.IsHeld());
    ASSERT_NE(second.Refused(), nullptr);
    EXPECT_EQ(second.Refused()->Address(), "dev:out");
    EXPECT_EQ(second.Refused()->Status(), DeviceLockStatus::InUse);
    EXPECT_TRUE(CDeviceLock::Acquire(folder.path, "other:in").IsHeld())
        << "taken before the refusal, let go with it";

    jack.Release();
    EXPECT_FALSE(jack.IsHeld());
    EXPECT_TRUE(CDeviceLockSet::Acquire(folder.path, {"other:in", "dev:out"}).IsHeld());
    // An empty list gives a set that is not held, so having nothing to lock does not count as
    // success.
    EXPECT_FALSE(CDeviceLockSet::Acquire(folder.path, {}).IsHeld());
}

TEST(DeviceLocks, ALinkInPlaceOfTheLockFileIsNotFollowed) {
    ScratchFolder folder;
    // The target is never created by the test, so if it exists afterwards, the lock file was
    // opened through the link.
    const fs::path target = folder.path / "elsewhere";
    fs::create_symlink(target, folder.path / DeviceLockFileName("hw:1,0,0"));
    const CDeviceLock lock = CDeviceLock::Acquire(folder.path, "hw:1,0,0");
    EXPECT_EQ(lock.Status(), DeviceLockStatus::Unavailable);
    EXPECT_FALSE(fs::exists(target));
    EXPECT_NE(DeviceLockRefusalText(lock).find("hw:1,0,0"), std::string::npos);
}

TEST(DeviceLocks, NoFolderMeansNoLock) {
    // An empty path and a missing folder both give Unavailable rather than InUse, as there is no
    // other updater to name.
    EXPECT_EQ(CDeviceLock::Acquire({}, "hw:1,0,0").Status(), DeviceLockStatus::Unavailable);
    EXPECT_EQ(CDeviceLock::Acquire("/nonexistent/ferd", "hw:1,0,0").Status(),
              DeviceLockStatus::Unavailable);
}

}  // namespace
}  // namespace ferd
