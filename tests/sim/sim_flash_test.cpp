// Flash semantics: erase sets FF, programming only clears bits, a refused write changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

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
    // Each byte may only lose bits: 0x30 lies within 0xF0, 0x01 within 0x0F, and 0x00 within
    // anything, so no erase is needed between the two writes.
    ASSERT_EQ(flash.Program(0x100, cleared), FlashResult::Ok);
    EXPECT_EQ(flash.Read(0x100, 3)[0], 0x30);
    // The second byte would need a bit set again: the whole write is refused.
    const std::uint8_t raising[] = {0x30, 0x03, 0x00};
    // The outer bytes equal what is stored, so the refusal rests on the middle one alone: 0x03
    // over 0x01 would have to raise bit 1.
    EXPECT_EQ(flash.Program(0x100, raising), FlashResult::NotErased);
    const auto now = flash.Read(0x100, 3);
    EXPECT_EQ(now[0], 0x30);
    EXPECT_EQ(now[1], 0x01);

    // Two bytes from 0x100 cover 0x100 and 0x101, so the 0x00 at 0x102 must survive. The erase
    // keeps to the byte range given and is not widened to a larger unit.
    ASSERT_EQ(flash.Erase(0x100, 2), FlashResult::Ok);
    EXPECT_EQ(flash.Read(0x100, 3)[1], 0xFF);
    EXPECT_EQ(flash.Read(0x100, 3)[2], 0x00);  // beyond the erased range
}

TEST(SimFlash, RangesEndAtEightMebibytes) {
    CSimFlash flash(InitialFlash::Erased, BuiltIn());
    EXPECT_EQ(flash.Bytes().size(), kFlashSize);
    EXPECT_TRUE(flash.InRange(0, kFlashSize));
    // An empty range may start right at the end, one past the last valid address.
    EXPECT_TRUE(flash.InRange(kFlashSize, 0));
    EXPECT_FALSE(flash.InRange(kFlashSize - 1, 2));
    // In 32 bits 1 + 0xFFFFFFFF wraps to 0, so a check on the plain sum would accept this range.
    EXPECT_FALSE(flash.InRange(1, 0xFFFFFFFFu));
    EXPECT_EQ(flash.Erase(kFlashSize, 1), FlashResult::OutOfRange);
    const std::uint8_t one[] = {0};
    EXPECT_EQ(flash.Program(kFlashSize, one), FlashResult::OutOfRange);
    // A range that only partly fits yields nothing at all, not the one byte that exists.
    EXPECT_TRUE(flash.Read(kFlashSize - 1, 2).empty());
}

// A flaky cell changes exactly one bit of one byte in the range, and never a byte outside it.
TEST(SimFlash, LosesOneBitInsideTheRange) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> programmed;  // at 0x2000
        std::uint32_t address;
        std::uint32_t size;
        std::optional<std::uint32_t> changed;
        std::uint8_t becomes;
    };
    // The expected addresses follow a search that starts at size / 2 and goes round the range.
    // With four bytes it starts at 0x2002, where 0x4C loses 0x04 and becomes 0x48. If that byte is
    // 00 the search moves to 0x2003, then back to 0x2000. With three bytes of 00 there is no bit
    // to clear, so the middle one, 0x2001, gains bit 0 instead.
    const Case cases[] = {
        {"the middle byte's lowest set bit", {0x11, 0x22, 0x4C, 0x88}, 0x2000, 4, 0x2002, 0x48},
        {"the next byte with a set bit", {0x00, 0x00, 0x00, 0x06}, 0x2000, 4, 0x2003, 0x04},
        {"wrapping round to the range's start", {0x80, 0x00, 0x00, 0x00}, 0x2000, 4, 0x2000, 0x00},
        {"a range of 00 keeps a bit set", {0x00, 0x00, 0x00}, 0x2000, 3, 0x2001, 0x01},
        {"a single byte", {0xFF}, 0x2000, 1, 0x2000, 0xFE},
        {"an empty range", {0x12}, 0x2000, 0, std::nullopt, 0},
        {"a range past the end", {0x12}, kFlashSize - 1, 2, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSimFlash flash(InitialFlash::Erased, BuiltIn());
        // The bytes go to 0x2000 even when the case's range lies elsewhere, so the out-of-range
        // case also has data that must stay untouched.
        ASSERT_EQ(flash.Program(0x2000, c.programmed), FlashResult::Ok);
        // This has to be an independent copy taken before the loss, or the comparison below would
        // have nothing to differ from.
        const std::vector<std::uint8_t> before(flash.Bytes().begin(), flash.Bytes().end());
        EXPECT_EQ(flash.LoseOneBit(c.address, c.size), c.changed);
        std::vector<std::uint32_t> differing;
        // The whole flash is compared, not just the range, which is what would expose a change to
        // a neighbouring byte.
        for (std::uint32_t at = 0; at < kFlashSize; ++at) {
            if (flash.Bytes()[at] != before[at]) {
                differing.push_back(at);
            }
        }
        // Cases that change nothing must leave here, because the checks below dereference
        // c.changed.
        if (!c.changed) {
            EXPECT_TRUE(differing.empty());
            continue;
        }
        ASSERT_EQ(differing, std::vector<std::uint32_t>{*c.changed});
        EXPECT_EQ(flash.Bytes()[*c.changed], c.becomes);
    }
}

TEST(SimFlash, InitialContents) {
    const auto image = BuiltIn().Find(kBootStampImageId);
    ASSERT_TRUE(image.has_value());
    // Compares the image's last kBootStampLength bytes with the flash at kBootStampAddress. The
    // image must be at least that long.
    const auto stampMatches = [&](const CSimFlash& flash) {
        return std::equal(image->end() - kBootStampLength, image->end(),
                          flash.Bytes().begin() + kBootStampAddress);
    };

    const CSimFlash erased(InitialFlash::Erased, BuiltIn());
    EXPECT_TRUE(std::all_of(erased.Bytes().begin(), erased.Bytes().end(),
                            [](std::uint8_t b) { return b == 0xFF; }));

    const CSimFlash old(InitialFlash::OldFirmware, BuiltIn());
    // Old contents hold no FF anywhere, so none of their bytes can be mistaken for an erased one.
    EXPECT_TRUE(std::none_of(old.Bytes().begin(), old.Bytes().end(),
                             [](std::uint8_t b) { return b == 0xFF; }));
    EXPECT_FALSE(stampMatches(old));

    const CSimFlash current(InitialFlash::CurrentBoot, BuiltIn());
    EXPECT_TRUE(std::equal(image->begin(), image->end(), current.Bytes().begin()));
    EXPECT_TRUE(stampMatches(current));

    const CSimFlash stale(InitialFlash::StaleBootStamp, BuiltIn());
    EXPECT_FALSE(stampMatches(stale));
    // All image bytes but the last are still in place from address 0, so the stale contents are
    // close to the current ones and yet must fail the stamp comparison.
    EXPECT_TRUE(std::equal(image->begin(), image->end() - 1, stale.Bytes().begin()));
}

}  // namespace
}  // namespace ferd::sim
