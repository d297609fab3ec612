// The linked images: every id with its exact size, distinct contents, the boot stamp.
#include <gtest/gtest.h>

#include <algorithm>

#include "firmware/flash_plan.h"
#include "firmware/image_store.h"

namespace ferd {
namespace {

TEST(ImageStore, EveryImageHasItsExactSize) {
    for (const ImageInfo& info : kImageInfos) {
        SCOPED_TRACE(info.id);
        const auto image = FindImage(info.id);
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(image->size(), info.size);
    }
}

TEST(ImageStore, UnknownIdsFindNothing) {
    for (int id : {0, -1, 128, 130, 134, 137, 141, 143, 1000}) {
        EXPECT_FALSE(FindImage(id).has_value()) << id;
    }
}

TEST(ImageStore, ImagesDifferFromEachOther) {
    // Same-sized prefixes must differ, or a mix-up of ids in the plan would go unnoticed.
    for (const ImageInfo& a : kImageInfos) {
        for (const ImageInfo& b : kImageInfos) {
            if (a.id >= b.id) {
                continue;
            }
            const auto left = FindImage(a.id)->first(256);
            const auto right = FindImage(b.id)->first(256);
            EXPECT_FALSE(std::equal(left.begin(), left.end(), right.begin()))
                << a.id << " vs " << b.id;
        }
    }
}

TEST(ImageStore, BootStampIsTheLastFourAsciiBytesOfTheBootImage) {
    const auto image = FindImage(kBootStampImageId);
    ASSERT_TRUE(image.has_value());
    ASSERT_EQ(image->size(), kBootStampOffset + kBootStampLength);
    for (std::uint8_t byte : image->subspan(kBootStampOffset)) {
        EXPECT_GE(byte, 0x20);
        EXPECT_LT(byte, 0x7F);
    }
}

}  // namespace
}  // namespace ferd
