// The verdict after a whole update driven with the protocol builders: true exactly when the
// flash holds what the flash plan prescribes with the device's firmware set.
#include <gtest/gtest.h>

#include <algorithm>

#include "firmware/flash_plan.h"
#include "sim/device_simulator.h"
#include "tests/sim/sim_test_util.h"
#include "tests/support/firmware_folder.h"

namespace ferd::sim::test {
namespace {

// Runs updates against a simulated device with DrivePlan and then asks the device for its verdict
// through FlashMatchesPlan, FirstDifferenceFromPlan and Summary. The device's initial flash
// decides whether the boot region is expected to be rewritten, and its own firmware set supplies
// the expected images. Some tests leave out a block or the boot region, change a byte or send a
// different set, to show that the verdict then turns false.
CDeviceSimulator Device(InitialFlash initial) {
    SimulatorConfig config;
    config.initialFlash = initial;
    return CDeviceSimulator(config);
}

TEST(PlanVerdict, TrueAfterACompleteUpdate) {
    for (InitialFlash initial :
         {InitialFlash::Erased, InitialFlash::OldFirmware, InitialFlash::StaleBootStamp}) {
        CDeviceSimulator device = Device(initial);
        // Checked before the update, so that the later true verdict must come from the update and
        // not from the starting flash.
        EXPECT_FALSE(device.FlashMatchesPlan());
        ASSERT_TRUE(device.ExpectsBootRegionWritten());
        ASSERT_TRUE(DrivePlan(device));
        EXPECT_EQ(OnlyReply(device, Finish()), StatusReply(0));
        EXPECT_TRUE(device.FlashMatchesPlan());
        EXPECT_EQ(device.Counters().blocksWritten, 1804u);
        EXPECT_EQ(device.Counters().bytesWritten, 7388572u);
        EXPECT_EQ(device.Counters().erases, 6u);
        EXPECT_EQ(device.Counters().errorAnswers, 0u);
    }
}

TEST(PlanVerdict, BootRegionKeptWhenItsStampMatches) {
    CDeviceSimulator device = Device(InitialFlash::CurrentBoot);
    EXPECT_FALSE(device.ExpectsBootRegionWritten());
    ASSERT_TRUE(DrivePlan(device, {.writeBootRegion = false}));
    EXPECT_TRUE(device.FlashMatchesPlan());
    EXPECT_TRUE(device.FlashMatchesPlan(false));
    // Rewriting it anyway leaves the same bytes, but skipping it on a stale stamp does not.
    CDeviceSimulator stale = Device(InitialFlash::StaleBootStamp);
    ASSERT_TRUE(DrivePlan(stale, {.writeBootRegion = false}));
    EXPECT_FALSE(stale.FlashMatchesPlan());
    // Everything before this address already matches, so the stale stamp first differs in its last
    // byte, which skipping the boot region leaves in place.
    EXPECT_EQ(stale.FirstDifferenceFromPlan(true), kBootStampAddress + kBootStampLength - 1);
}

TEST(PlanVerdict, FalseAfterOneMissingBlock) {
    CDeviceSimulator device = Device(InitialFlash::Erased);
    // Block 57 is the first of image 142 at flash address 0 (after image 133's 56 blocks).
    ASSERT_TRUE(DrivePlan(device, {.skipBlock = 57}));
    EXPECT_FALSE(device.FlashMatchesPlan());
    // The skipped cells still read FF, and the difference is at 0 because the image's first byte
    // is something else.
    EXPECT_EQ(device.FirstDifferenceFromPlan(true), 0u);
}

TEST(PlanVerdict, FalseAfterOneFlippedByte) {
    CDeviceSimulator device = Device(InitialFlash::Erased);
    ASSERT_TRUE(DrivePlan(device));
    // Clear one bit in the untouched space, which must still hold what it held before.
    const std::uint32_t address = 0x150000;
    // FE clears only bit 0. The write is accepted because the device started erased and the plan
    // leaves this cell at FF; on filled cells it would be refused as not erased.
    const Bytes flipped{0xFE};
    ASSERT_EQ(OnlyReply(device, WriteBlock(address, flipped)), OkReply());
    EXPECT_FALSE(device.FlashMatchesPlan());
    EXPECT_EQ(device.FirstDifferenceFromPlan(true), address);
    EXPECT_NE(device.Summary().find("does NOT match"), std::string::npos);
}

std::shared_ptr<const CFirmwareSet> Load(const ferd::test::CFirmwareFolder& folder) {
    FirmwareLoadResult loaded = CFirmwareSet::LoadFolder(folder.Path());
    // Gives a null pointer when the variant holds anything but a firmware set, so callers must
    // check the result before use.
    const auto* set = std::get_if<std::shared_ptr<const CFirmwareSet>>(&loaded);
    return set ? *set : nullptr;
}

TEST(PlanVerdict, JudgesAgainstTheDevicesFirmwareSet) {
    const ferd::test::CFirmwareFolder folder(7);
    const std::shared_ptr<const CFirmwareSet> fromFolder = Load(folder);
    ASSERT_NE(fromFolder, nullptr);

    SimulatorConfig config;
    config.firmware = fromFolder;
    CDeviceSimulator device(config);
    // Driver and device need the same set here, since the driver sends from one and the device
    // judges by the other.
    ASSERT_TRUE(DrivePlan(device, {.firmware = fromFolder}));
    EXPECT_TRUE(device.FlashMatchesPlan());
    EXPECT_NE(device.Summary().find("flash matches the flash plan"), std::string::npos);
    EXPECT_NE(device.Summary().find("folder " + folder.Path().string()), std::string::npos);
    const std::vector<std::uint8_t>& last = folder.Image(139);
    EXPECT_TRUE(std::equal(last.begin(), last.end(), device.Flash().begin() + 0x119000));

    // The same update, judged by a device that holds the built-in images.
    CDeviceSimulator builtIn = Device(InitialFlash::Erased);
    // The update itself goes through with the folder's images; only the final comparison with the
    // built-in ones makes the verdict false.
    ASSERT_TRUE(DrivePlan(builtIn, {.firmware = fromFolder}));
    EXPECT_FALSE(builtIn.FlashMatchesPlan());
    EXPECT_NE(builtIn.Summary().find("does NOT match"), std::string::npos);
}

TEST(PlanVerdict, BootStampComparedWithTheDevicesSet) {
    const ferd::test::CFirmwareFolder folder(8);
    SimulatorConfig config;
    config.firmware = Load(folder);
    ASSERT_NE(config.firmware, nullptr);
    config.initialFlash = InitialFlash::CurrentBoot;
    const CDeviceSimulator device(config);
    // No message has been sent: the starting flash already holds the configured set's boot image
    // at address 0, so its stamp matches and the region can stay.
    EXPECT_FALSE(device.ExpectsBootRegionWritten());
    const auto boot = folder.Image(kBootStampImageId);
    EXPECT_TRUE(std::equal(boot.begin(), boot.end(), device.Flash().begin()));
}

TEST(PlanVerdict, SummaryNamesTheCounts) {
    CDeviceSimulator device = Device(InitialFlash::Erased);
    ASSERT_TRUE(DrivePlan(device));
    const std::string summary = device.Summary();
    EXPECT_NE(summary.find("blocks written: 1804"), std::string::npos) << summary;
    EXPECT_NE(summary.find("flash matches the flash plan (boot region rewritten)"),
              std::string::npos)
        << summary;
}

}  // namespace
}  // namespace ferd::sim::test
