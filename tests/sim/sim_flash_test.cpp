// Flash semantics: erase sets FF, programming only clears bits, a refused write changes nothing.
#include <gtest/gtest.h>

#include <algorithm>

#include "firmware/firmware_set.h"
#include "firmware/flash_plan.h"
#include "sim/sim_flash.h"

namespace ferd::sim {
namespace {

const CFirmwareSet& BuiltIn() {
    return *CFirmwareSet::BuiltIn();
}

TEST(SimFlash, ProgrammingOnlyClearsBits) {
    CSimFlash flash(InitialFlash::Erased, BuiltIn());
    const std::uint8_t first[] = {0xF0, 0x0F, 0xAA};
    ASSERT_EQ(flash.Program(0x100, first), FlashResult::Ok);
    // Clearing further bits is allowed; the result is exactly the new value.
    const std::uint8_t cleared[] = {0x30, 0x01, 0x00};
    ASSERT_EQ(flash.Program(0x100, cleared), FlashResult::Ok);
    EXPECT_EQ(flash.Read(0x100, 3)[0], 0x30);
    // The second byte would need a bit set again: the whole write is refused.
    const std::uint8_t raising[] = {0x30, 0x03, 0x00};
    EXPECT_EQ(flash.Program(0x100, raising), FlashResult::NotErased);
    const auto now = flash.Read(0x100, 3);
    EXPECT_EQ(now[0], 0x30);
    EXPECT_EQ(now[1], 0x01);

    ASSERT_EQ(flash.Erase(0x100, 2), FlashResult::Ok);
    EXPECT_EQ(flash.Read(0x100, 3)[1], 0xFF);
    EXPECT_EQ(flash.Read(0x100, 3)[2], 0x00);  // beyond the erased range
}

TEST(SimFlash, RangesEndAtEightMebibytes) {
    CSimFlash flash(InitialFlash::Erased, BuiltIn());
    EXPECT_EQ(flash.Bytes().size(), kFlashSize);
    EXPECT_TRUE(flash.InRange(0, kFlashSize));
    EXPECT_TRUE(flash.InRange(kFlashSize, 0));
    EXPECT_FALSE(flash.InRange(kFlashSize - 1, 2));
    EXPECT_FALSE(flash.InRange(1, 0xFFFFFFFFu));
    EXPECT_EQ(flash.Erase(kFlashSize, 1), FlashResult::OutOfRange);
    const std::uint8_t one[] = {0};
    EXPECT_EQ(flash.Program(kFlashSize, one), FlashResult::OutOfRange);
    EXPECT_TRUE(flash.Read(kFlashSize - 1, 2).empty());
}

TEST(SimFlash, InitialContents) {
    const auto image = BuiltIn().Find(kBootStampImageId);
    ASSERT_TRUE(image.has_value());
    const auto stampMatches = [&](const CSimFlash& flash) {
        return std::equal(image->end() - kBootStampLength, image->end(),
                          flash.Bytes().begin() + kBootStampAddress);
    };

    const CSimFlash erased(InitialFlash::Erased, BuiltIn());
    EXPECT_TRUE(std::all_of(erased.Bytes().begin(), erased.Bytes().end(),
                            [](std::uint8_t b) { return b == 0xFF; }));

    const CSimFlash old(InitialFlash::OldFirmware, BuiltIn());
    EXPECT_TRUE(std::none_of(old.Bytes().begin(), old.Bytes().end(),
                             [](std::uint8_t b) { return b == 0xFF; }));
    EXPECT_FALSE(stampMatches(old));

    const CSimFlash current(InitialFlash::CurrentBoot, BuiltIn());
    EXPECT_TRUE(std::equal(image->begin(), image->end(), current.Bytes().begin()));
    EXPECT_TRUE(stampMatches(current));

    const CSimFlash stale(InitialFlash::StaleBootStamp, BuiltIn());
    EXPECT_FALSE(stampMatches(stale));
    EXPECT_TRUE(std::equal(image->begin(), image->end() - 1, stale.Bytes().begin()));
}

}  // namespace
}  // namespace ferd::sim
