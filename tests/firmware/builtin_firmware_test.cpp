// The built-in firmware set: every id with its exact size, distinct contents, the boot stamp,
// digests of the linked bytes, and where it says it came from.
#include <gtest/gtest.h>

#include <algorithm>

#include "firmware/firmware_set.h"
#include "firmware/flash_plan.h"
#include "firmware/image_table.h"
#include "firmware/version_text.h"
#include "project_version.h"

namespace ferd {
namespace {

// Holds the linked-in firmware set against kImageInfos, the boot stamp constants and the text
// VersionText builds. The tests share one set, reached through this helper, and only read it, so
// they can run in any order. The helper drops the pointer it gets and keeps a bare reference,
// which relies on the set living as long as the process.
const CFirmwareSet& BuiltIn() {
    return *CFirmwareSet::BuiltIn();
}

TEST(BuiltInFirmware, EveryImageHasItsExactSizeAndItsDigest) {
    for (const ImageInfo& info : kImageInfos) {
        SCOPED_TRACE(info.id);
        const auto image = BuiltIn().Find(info.id);
        // ASSERT leaves the test on failure, so the empty optional is not dereferenced below.
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(image->size(), info.size);
        EXPECT_EQ(BuiltIn().ImageDigest(info.id), Sha256(*image));
    }
}

TEST(BuiltInFirmware, UnknownIdsFindNothing) {
    // 128 and 143 lie just outside the range of real ids, 129 to 142; 130 and others fall in its
    // gaps.
    for (int id : {0, -1, 128, 130, 131, 132, 134, 137, 140, 141, 143, 1000}) {
        EXPECT_FALSE(BuiltIn().Find(id).has_value()) << id;
        EXPECT_FALSE(BuiltIn().ImageDigest(id).has_value()) << id;
    }
}

TEST(BuiltInFirmware, ImagesDifferFromEachOther) {
    // Same-sized prefixes must differ, or a mix-up of ids in the plan would go unnoticed.
    for (const ImageInfo& a : kImageInfos) {
        for (const ImageInfo& b : kImageInfos) {
            // Takes each pair once and skips an image against itself: six images give 15 pairs.
            if (a.id >= b.id) {
                continue;
            }
            // The smallest image has 4096 bytes, so 256 are there to take. The span views the
            // set's own bytes and outlives the temporary optional.
            const auto left = BuiltIn().Find(a.id)->first(256);
            const auto right = BuiltIn().Find(b.id)->first(256);
            EXPECT_FALSE(std::equal(left.begin(), left.end(), right.begin()))
                << a.id << " vs " << b.id;
        }
    }
}

TEST(BuiltInFirmware, BootStampIsTheLastFourAsciiBytesOfTheBootImage) {
    const auto image = BuiltIn().Find(kBootStampImageId);
    ASSERT_TRUE(image.has_value());
    ASSERT_EQ(image->size(), kBootStampOffset + kBootStampLength);
    const auto stamp = BuiltIn().BootStamp();
    ASSERT_EQ(stamp.size(), kBootStampLength);
    // Equal pointers show that the stamp is a view into the image, not a copy.
    EXPECT_EQ(stamp.data(), image->data() + kBootStampOffset);
    for (std::uint8_t byte : stamp) {
        EXPECT_GE(byte, 0x20);
        EXPECT_LT(byte, 0x7F);
    }
    EXPECT_EQ(BuiltIn().VersionStamp(), std::string(stamp.begin(), stamp.end()));
}

TEST(BuiltInFirmware, SaysWhetherItHoldsPlaceholders) {
    EXPECT_EQ(BuiltIn().IsPlaceholder(), BuiltIn().Source() == FirmwareSource::BuiltInPlaceholder);
    EXPECT_NE(BuiltIn().Source(), FirmwareSource::Folder);
    EXPECT_TRUE(BuiltIn().FolderPath().empty());
    if (BuiltIn().IsPlaceholder()) {
        EXPECT_EQ(BuiltIn().VersionStamp(), "V300");
        EXPECT_EQ(BuiltIn().SourceText(), "built-in placeholder (for testing only)");
    } else {
        EXPECT_EQ(BuiltIn().SourceText(), "built-in");
    }
    // One set for the whole process.
    EXPECT_EQ(CFirmwareSet::BuiltIn().get(), &BuiltIn());
}

TEST(BuiltInFirmware, VersionTextNamesProgramVersionAndFirmware) {
    const std::string text = VersionText("ferd-devsim", BuiltIn());
    // Searching backwards from position 0 can match only at the start, so this is a prefix check.
    EXPECT_EQ(text.rfind("ferd-devsim " + std::string(kProjectVersion) + "\n", 0), 0u) << text;
    EXPECT_NE(text.find(BuiltIn().SourceText()), std::string::npos) << text;
    EXPECT_NE(text.find("\"" + BuiltIn().VersionStamp() + "\""), std::string::npos) << text;
    EXPECT_NE(text.find(BuiltIn().ShortDigest()), std::string::npos) << text;
}

}  // namespace
}  // namespace ferd
