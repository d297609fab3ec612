// Properties of the flash plan table that the runner relies on or that the device depends on.
#include <gtest/gtest.h>

#include <cstdint>

#include "firmware/flash_plan.h"
#include "firmware/plan_images.h"

namespace ferd {
namespace {

// Checks the rows of kFlashPlan against the built-in images and against each other. RowImageBytes
// resolves a row to the bytes it sends, and WriteSize reduces that to a length, so the order and
// total checks see a write's real size even where the row says 0. Erase rows carry their size
// themselves. This constant is the block length by which writes are counted.
constexpr std::uint32_t kBlock = 4096;

const CFirmwareSet& BuiltIn() {
    return *CFirmwareSet::BuiltIn();
}

// Gives 0 for a row that sends nothing. A write of length 0 would be covered too easily below, so
// the next test first makes sure that every write resolves to bytes.
std::uint32_t WriteSize(const FlashPlanRow& row) {
    const auto bytes = RowImageBytes(row, BuiltIn());
    return bytes ? static_cast<std::uint32_t>(bytes->size()) : 0;
}

TEST(FlashPlan, EveryWriteNamesAnImageAndExplicitSizesMatchIt) {
    for (const FlashPlanRow& row : kFlashPlan) {
        if (row.kind != kWrite) {
            continue;
        }
        SCOPED_TRACE(row.imageId);
        const auto image = BuiltIn().Find(static_cast<int>(row.imageId));
        ASSERT_TRUE(image.has_value());
        // A size of 0 stands for the whole image, so only an explicit size has something to match.
        if (row.size != 0) {
            EXPECT_EQ(row.size, image->size());
        }
        // Whether the size is given or 0, the row sends the whole image.
        const auto bytes = RowImageBytes(row, BuiltIn());
        ASSERT_TRUE(bytes.has_value());
        EXPECT_EQ(bytes->data(), image->data());
        EXPECT_EQ(bytes->size(), image->size());
    }
}

// Image 135 has 36864 bytes, which is 0x9000: sizes 0 and 0x9000 both send all of it, 0x100 sends
// its first 256 bytes, and 0x9001 is refused instead of being cut short.
TEST(FlashPlan, RowImageBytesResolvesTheSize) {
    const auto image = *BuiltIn().Find(135);
    struct Case {
        FlashPlanRow row;
        std::optional<std::size_t> size;  // nothing: the row sends nothing
    };
    for (const Case& c : {
             Case{{kWrite, 0x1D4000, 0, 135}, image.size()},
             Case{{kWrite, 0x1D4000, 0x9000, 135}, image.size()},
             Case{{kWrite, 0x1D4000, 0x100, 135}, 0x100},
             Case{{kWrite, 0x1D4000, 0x9001, 135}, std::nullopt},  // beyond the image
             Case{{kWrite, 0x1D4000, 0, 130}, std::nullopt},       // no such image
             Case{{kErase, 0x1D4000, 0x9000, 135}, std::nullopt},
         }) {
        SCOPED_TRACE(c.row.size);
        const auto bytes = RowImageBytes(c.row, BuiltIn());
        ASSERT_EQ(bytes.has_value(), c.size.has_value());
        if (bytes) {
            EXPECT_EQ(bytes->data(), image.data());
            EXPECT_EQ(bytes->size(), *c.size);
        }
    }
}

// The boot image has 143360 bytes, or 0x23000, and 0x23000 - 4 is 0x22FFC. Offset and address
// agree because the image is written at address 0.
TEST(FlashPlan, BootStampIsTheBootImagesLastBytesWhereThePlanWritesIt) {
    EXPECT_EQ(kBootStampOffset, 0x22FFCu);
    EXPECT_EQ(kBootStampAddress, 0x22FFCu);
    EXPECT_EQ(kBootStampLength, 4u);
}

TEST(FlashPlan, EveryWriteComesAfterAnEraseCoveringIt) {
    for (std::size_t i = 0; i < kFlashPlan.size(); ++i) {
        const FlashPlanRow& write = kFlashPlan[i];
        if (write.kind != kWrite) {
            continue;
        }
        bool covered = false;
        // Only earlier rows count, since flash has to be erased before it is written.
        for (std::size_t j = 0; j < i; ++j) {
            const FlashPlanRow& erase = kFlashPlan[j];
            // One erase must span the whole write; two adjoining erases that cover it together
            // would not pass. Ending at the same address is enough.
            covered = covered || (erase.kind == kErase && erase.address <= write.address &&
                                  write.address + WriteSize(write) <= erase.address + erase.size);
        }
        EXPECT_TRUE(covered) << "row " << i + 1;
    }
}

TEST(FlashPlan, OnlyTheBootRowsStartAtAddressZero) {
    for (std::size_t i = 0; i < kFlashPlan.size(); ++i) {
        // Rows are counted from 1 here, so these are indexes 3 and 4.
        const bool bootRow = i + 1 == 4 || i + 1 == 5;
        EXPECT_EQ(kFlashPlan[i].address == 0, bootRow) << "row " << i + 1;
    }
    EXPECT_EQ(kFlashPlan[4].imageId, static_cast<std::uint32_t>(kBootStampImageId));
}

TEST(FlashPlan, TotalsAndBlocks) {
    std::uint64_t erased = 0;
    std::uint64_t written = 0;
    std::uint64_t blocks = 0;
    for (const FlashPlanRow& row : kFlashPlan) {
        const std::uint32_t size = row.kind == kWrite ? WriteSize(row) : row.size;
        // Widened to 64 bits so that the sum cannot wrap round and slip under the limit.
        EXPECT_LE(static_cast<std::uint64_t>(row.address) + size, kFlashSize);
        if (row.kind == kErase) {
            erased += size;
        } else if (row.kind == kWrite) {
            written += size;
            // Rounds up: 540060 bytes fill 131 blocks and leave 3484 bytes, which makes 132.
            blocks += (size + kBlock - 1) / kBlock;
        }
    }
    EXPECT_EQ(erased, 7626752u);
    // Equals the sizes of the six images added up.
    EXPECT_EQ(written, 7388572u);
    // By image, in id order: 132 + 56 + 9 + 1571 + 1 + 35.
    EXPECT_EQ(blocks, 1804u);
}

TEST(FlashPlan, OnlyImage129EndsInAPartialBlock) {
    for (const ImageInfo& info : kImageInfos) {
        const std::uint32_t last = info.size % kBlock;
        EXPECT_EQ(last, info.id == 129 ? 3484u : 0u) << info.id;
    }
    EXPECT_EQ(BuiltIn().Find(139)->size(), kBlock);
}

}  // namespace
}  // namespace ferd
