// Device locks on Windows: named mutexes called after the devices' keys. A second holder is
// refused as in use (a second object of this process meets the name just as another copy would),
// the device is free again once let go, a set lets every lock go at its first refusal, and keys
// that differ only by a backslash, which a kernel object's name can't hold, stay apart.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/device_lock.h"

namespace ferd {
namespace {

const DeviceKey kSynth{"winmm", "", "Synth"};

TEST(DeviceLockWin, ASecondHolderIsRefusedUntilTheFirstLetsGo) {
    CDeviceLock first = CDeviceLock::Acquire(DefaultLockFolder(), kSynth);
    ASSERT_TRUE(first.IsHeld());
    const CDeviceLock second = CDeviceLock::Acquire(DefaultLockFolder(), kSynth);
    EXPECT_EQ(second.Status(), DeviceLockStatus::InUse);
    EXPECT_EQ(DeviceLockRefusalText(second), "The MIDI device Synth is in use by another updater.");
    EXPECT_TRUE(DeviceLockRefusalHint(second).empty());
    first.Release();
    EXPECT_FALSE(first.IsHeld());
    const CDeviceLock third = CDeviceLock::Acquire(DefaultLockFolder(), kSynth);
    EXPECT_TRUE(third.IsHeld()) << "let go, the device is free again";
}

TEST(DeviceLockWin, KeysWithBackslashesGetNamesWithoutAndStayApart) {
    const std::vector<DeviceKey> keys = {
        {"winmm", "", "a\\b"}, {"winmm", "", "a/b"}, {"winmm", "", "a%5Cb"}, {"winmm", "\\", "ab"}};
    std::vector<CDeviceLock> held;
    for (const DeviceKey& key : keys) {
        SCOPED_TRACE(key.server + "|" + key.address);
        EXPECT_EQ(DeviceLockKeyName(key).find('\\'), std::string::npos);
        held.push_back(CDeviceLock::Acquire(DefaultLockFolder(), key));
        EXPECT_TRUE(held.back().IsHeld()) << "a distinct key is a distinct lock";
    }
}

TEST(DeviceLockWin, ASetLetsGoOfWhatItTookAtItsFirstRefusal) {
    const DeviceKey out{"winmm", "", "Out 1"};
    const DeviceKey in{"winmm", "", "In 1"};
    const CDeviceLock other = CDeviceLock::Acquire(DefaultLockFolder(), in);
    ASSERT_TRUE(other.IsHeld());
    CDeviceLockSet set = CDeviceLockSet::Acquire(DefaultLockFolder(), {out, in});
    EXPECT_FALSE(set.IsHeld());
    ASSERT_NE(set.Refused(), nullptr);
    EXPECT_EQ(set.Refused()->Address(), "In 1");
    const CDeviceLock outAgain = CDeviceLock::Acquire(DefaultLockFolder(), out);
    EXPECT_TRUE(outAgain.IsHeld()) << "the output's lock was let go with the refusal";
}

}  // namespace
}  // namespace ferd
