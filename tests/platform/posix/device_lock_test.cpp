// Device locks: file names safe for any key, one holder per device across real processes with the
// holder's process id told to the refused one, devices of different servers apart, release on a
// crash, and lock files that others could tamper with.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>

#include "platform/device_lock.h"
#include "tests/platform/posix/holder_process.h"
#include "tests/platform/posix/scratch_folder.h"

namespace ferd {
namespace {

namespace fs = std::filesystem;

using test::ScratchFolder;

// A JACK port on the server of the tests, and an ALSA device.
DeviceKey Jack(std::string address, std::string server = "default") {
    return {.backend = "jack", .server = std::move(server), .address = std::move(address)};
}
DeviceKey Alsa(std::string address) {
    return {.backend = "alsa", .server = "", .address = std::move(address)};
}

// A stand-in updater: Try() tells whether it took the device and which process holds it.
class Updater : public test::HolderProcess {
public:
    Updater(const fs::path& folder, const DeviceKey& key)
        : test::HolderProcess(FERD_DEVICE_LOCK_HOLDER,
                              {folder.string(), key.backend, key.server, key.address}) {}
    std::pair<int, int> Try() {
        const int held = ReadNumber();
        const int pid = ReadNumber();
        return {held, pid};
    }
};

TEST(DeviceLockFileName, EveryKeyBecomesOneSafeDistinctName) {
    struct Case {
        DeviceKey key;
        std::string expected;
    };
    const Case cases[] = {
        {Alsa("hw:1,0,0"), "device-alsa@@hw:1,0,0.lock"},
        {Jack("ferd-devsim:in"), "device-jack@default@ferd-devsim:in.lock"},
        {Jack("ferd-devsim:in", "studio"), "device-jack@studio@ferd-devsim:in.lock"},
        {Jack("VARO Lyre:midi/out 1"), "device-jack@default@VARO%20Lyre:midi%2fout%201.lock"},
        {Jack("../../etc/passwd"), "device-jack@default@..%2f..%2fetc%2fpasswd.lock"},
        {Jack("x", "../.."), "device-jack@..%2f..@x.lock"},
        {{"../", "", ""}, "device-..%2f@@.lock"},
        {Jack(".."), "device-jack@default@...lock"},
        {{}, "device-@@.lock"},
        {Jack("100%"), "device-jack@default@100%25.lock"},
        {Jack(std::string("a\0b", 3)), "device-jack@default@a%00b.lock"},
        // A separator inside a part is escaped, so parts never run into each other.
        {Jack("b@c", "a"), "device-jack@a@b%40c.lock"},
        {Jack("c", "a@b"), "device-jack@a%40b@c.lock"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DeviceLockFileName(c.key), c.expected) << c.key.server << " " << c.key.address;
    }
}

TEST(DeviceLockFileName, LongKeysAreBoundedAndStayDistinct) {
    const DeviceKey a = Jack(std::string(300, 'x') + ":a");
    const DeviceKey b = Jack(std::string(300, 'x') + ":a", "other");
    const DeviceKey c = Jack(std::string(300, 'x') + ":b");
    const DeviceKey slashes = Jack(std::string(400, '/'), std::string(400, '/'));
    for (const DeviceKey& key : {a, b, c, slashes}) {
        const std::string name = DeviceLockFileName(key);
        EXPECT_LE(name.size(), 255u);
        EXPECT_EQ(name.find('/'), std::string::npos);
    }
    EXPECT_NE(DeviceLockFileName(a), DeviceLockFileName(b));
    EXPECT_NE(DeviceLockFileName(a), DeviceLockFileName(c));
    EXPECT_EQ(DeviceLockFileName(a), DeviceLockFileName(a));  // the same name on every run
}

TEST(DeviceLocks, TheSecondUpdaterIsRefusedAndToldTheHoldersPid) {
    ScratchFolder folder;
    Updater first(folder.path, Jack("ferd-devsim:in"));
    const auto [held, ownPid] = first.Try();
    ASSERT_EQ(held, 1);
    EXPECT_EQ(ownPid, first.Pid());

    Updater second(folder.path, Jack("ferd-devsim:in"));
    EXPECT_EQ(second.Try(), std::make_pair(0, static_cast<int>(first.Pid())));
    EXPECT_EQ(second.End(), 1);

    // Another device is free all the while.
    Updater other(folder.path, Alsa("hw:1,0,0"));
    EXPECT_EQ(other.Try().first, 1);

    // Refused in this process too, with the same text a user would read.
    const CDeviceLock here = CDeviceLock::Acquire(folder.path, Jack("ferd-devsim:in"));
    EXPECT_EQ(here.Status(), DeviceLockStatus::InUse);
    EXPECT_EQ(DeviceLockRefusalText(here),
              "The MIDI device ferd-devsim:in is in use by another updater (process " +
                  std::to_string(first.Pid()) + ").");

    EXPECT_EQ(first.End(), 0);
    Updater next(folder.path, Jack("ferd-devsim:in"));
    EXPECT_EQ(next.Try().first, 1);
}

// Two JACK servers, each with a client of the same name: two devices, which two updaters may
// update side by side; on one server the name is one device.
TEST(DeviceLocks, SameNamedClientsOfTwoServersAreTwoDevices) {
    ScratchFolder folder;
    Updater first(folder.path, Jack("VARO Lyre Series:in", "default"));
    ASSERT_EQ(first.Try().first, 1);
    Updater otherServer(folder.path, Jack("VARO Lyre Series:in", "ferd-test"));
    EXPECT_EQ(otherServer.Try().first, 1);
    Updater sameServer(folder.path, Jack("VARO Lyre Series:in", "ferd-test"));
    EXPECT_EQ(sameServer.Try(), std::make_pair(0, static_cast<int>(otherServer.Pid())));
    // Nor does an ALSA device of that address meet either of them.
    Updater alsa(folder.path, {"alsa", "", "VARO Lyre Series:in"});
    EXPECT_EQ(alsa.Try().first, 1);
}

TEST(DeviceLocks, AHolderKilledBySigkillFreesTheDevice) {
    ScratchFolder folder;
    Updater first(folder.path, Alsa("hw:2,0,0"));
    ASSERT_EQ(first.Try().first, 1);
    first.Kill();
    Updater next(folder.path, Alsa("hw:2,0,0"));
    EXPECT_EQ(next.Try().first, 1);
}

TEST(DeviceLocks, OneProcessHoldsADeviceOnceAndReleaseFreesIt) {
    ScratchFolder folder;
    CDeviceLock lock = CDeviceLock::Acquire(folder.path, Alsa("hw:1,0,0"));
    ASSERT_TRUE(lock.IsHeld());
    EXPECT_EQ(CDeviceLock::Acquire(folder.path, Alsa("hw:1,0,0")).HolderPid(), ::getpid());
    CDeviceLock moved = std::move(lock);
    EXPECT_FALSE(lock.IsHeld());
    EXPECT_TRUE(moved.IsHeld());
    EXPECT_FALSE(CDeviceLock::Acquire(folder.path, Alsa("hw:1,0,0")).IsHeld());
    moved.Release();
    EXPECT_TRUE(CDeviceLock::Acquire(folder.path, Alsa("hw:1,0,0")).IsHeld());
}

// An update's output and input: an ALSA device's two share one key, a JACK device's two have
// their own; a refusal of either leaves neither held.
TEST(DeviceLockSets, EachKeyOnceAndAllOrNothing) {
    ScratchFolder folder;
    CDeviceLockSet alsa =
        CDeviceLockSet::Acquire(folder.path, {Alsa("hw:1,0,0"), Alsa("hw:1,0,0")});
    EXPECT_TRUE(alsa.IsHeld());
    EXPECT_EQ(alsa.Refused(), nullptr);

    CDeviceLockSet jack = CDeviceLockSet::Acquire(folder.path, {Jack("dev:in"), Jack("dev:out")});
    ASSERT_TRUE(jack.IsHeld());
    CDeviceLockSet second =
        CDeviceLockSet::Acquire(folder.path, {Jack("other:in"), Jack("dev:out")});
    EXPECT_FALSE(second.IsHeld());
    ASSERT_NE(second.Refused(), nullptr);
    EXPECT_EQ(second.Refused()->Address(), "dev:out");
    EXPECT_EQ(second.Refused()->Status(), DeviceLockStatus::InUse);
    EXPECT_TRUE(CDeviceLock::Acquire(folder.path, Jack("other:in")).IsHeld())
        << "taken before the refusal, let go with it";
    EXPECT_TRUE(
        CDeviceLockSet::Acquire(folder.path, {Jack("dev:in", "other"), Jack("dev:out", "other")})
            .IsHeld())
        << "the same addresses on another server";

    jack.Release();
    EXPECT_FALSE(jack.IsHeld());
    EXPECT_TRUE(CDeviceLockSet::Acquire(folder.path, {Jack("other:in"), Jack("dev:out")}).IsHeld());
    EXPECT_FALSE(CDeviceLockSet::Acquire(folder.path, {}).IsHeld());
}

TEST(DeviceLocks, ALinkInPlaceOfTheLockFileIsNotFollowed) {
    ScratchFolder folder;
    const fs::path target = folder.path / "elsewhere";
    fs::create_symlink(target, folder.path / DeviceLockFileName(Alsa("hw:1,0,0")));
    const CDeviceLock lock = CDeviceLock::Acquire(folder.path, Alsa("hw:1,0,0"));
    EXPECT_EQ(lock.Status(), DeviceLockStatus::Unavailable);
    EXPECT_FALSE(fs::exists(target));
    EXPECT_NE(DeviceLockRefusalText(lock).find("hw:1,0,0"), std::string::npos);
}

TEST(DeviceLocks, NoFolderMeansNoLock) {
    EXPECT_EQ(CDeviceLock::Acquire({}, Alsa("hw:1,0,0")).Status(), DeviceLockStatus::Unavailable);
    EXPECT_EQ(CDeviceLock::Acquire("/nonexistent/ferd", Alsa("hw:1,0,0")).Status(),
              DeviceLockStatus::Unavailable);
}

}  // namespace
}  // namespace ferd
