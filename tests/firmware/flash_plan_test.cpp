// Properties of the flash plan table that the runner relies on or that the device depends on.
#include <gtest/gtest.h>

#include <cstdint>

#include "firmware/flash_plan.h"
#include "firmware/image_store.h"

namespace ferd {
namespace {

constexpr std::uint32_t kBlock = 4096;

std::uint32_t WriteSize(const FlashPlanRow& row) {
    if (row.size != 0) {
        return row.size;
    }
    const auto image = FindImage(static_cast<int>(row.imageId));
    return image ? static_cast<std::uint32_t>(image->size()) : 0;
}

TEST(FlashPlan, EveryWriteNamesAnImageAndExplicitSizesMatchIt) {
    for (const FlashPlanRow& row : kFlashPlan) {
        if (row.kind != kWrite) {
            continue;
        }
        SCOPED_TRACE(row.imageId);
        const auto image = FindImage(static_cast<int>(row.imageId));
        ASSERT_TRUE(image.has_value());
        if (row.size != 0) {
            EXPECT_EQ(row.size, image->size());
        }
    }
}

TEST(FlashPlan, EveryWriteComesAfterAnEraseCoveringIt) {
    for (std::size_t i = 0; i < kFlashPlan.size(); ++i) {
        const FlashPlanRow& write = kFlashPlan[i];
        if (write.kind != kWrite) {
            continue;
        }
        bool covered = false;
        for (std::size_t j = 0; j < i; ++j) {
            const FlashPlanRow& erase = kFlashPlan[j];
            covered = covered || (erase.kind == kErase && erase.address <= write.address &&
                                  write.address + WriteSize(write) <= erase.address + erase.size);
        }
        EXPECT_TRUE(covered) << "row " << i + 1;
    }
}

TEST(FlashPlan, OnlyTheBootRowsStartAtAddressZero) {
    for (std::size_t i = 0; i < kFlashPlan.size(); ++i) {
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
        EXPECT_LE(static_cast<std::uint64_t>(row.address) + size, kFlashSize);
        if (row.kind == kErase) {
            erased += size;
        } else if (row.kind == kWrite) {
            written += size;
            blocks += (size + kBlock - 1) / kBlock;
        }
    }
    EXPECT_EQ(erased, 7626752u);
    EXPECT_EQ(written, 7388572u);
    EXPECT_EQ(blocks, 1804u);
}

TEST(FlashPlan, OnlyImage129EndsInAPartialBlock) {
    for (const ImageInfo& info : kImageInfos) {
        const std::uint32_t last = info.size % kBlock;
        EXPECT_EQ(last, info.id == 129 ? 3484u : 0u) << info.id;
    }
    EXPECT_EQ(FindImage(139)->size(), kBlock);
}

}  // namespace
}  // namespace ferd
