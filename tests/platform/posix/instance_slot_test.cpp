// Instance slots: names, the lowest free slot across real processes, release on a crash, refusal
// of the 21st copy, and lock files or folders that can't be used.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/instance_slot.h"
#include "tests/platform/posix/holder_process.h"
#include "tests/platform/posix/scratch_folder.h"

namespace ferd {
namespace {

namespace fs = std::filesystem;

using test::ScratchFolder;

// One running copy of the program as far as slots go: it has claimed once Number() answered.
class HolderProcess : public test::HolderProcess {
public:
    explicit HolderProcess(const fs::path& folder)
        : test::HolderProcess(FERD_SLOT_HOLDER, {folder.string()}) {}
    // The slot the copy claimed; 0 when it was refused, -1 when it printed nothing.
    int Number() { return ReadNumber(); }
};

TEST(InstanceSlotName, FirstHasNoNumberOthersCarryTheirs) {
    EXPECT_EQ(InstanceSlotName(1), "VARO Pell System v3.00 Updater");
    EXPECT_EQ(InstanceSlotName(2), "VARO Pell System v3.00 Updater (2)");
    EXPECT_EQ(InstanceSlotName(20), "VARO Pell System v3.00 Updater (20)");
}

TEST(InstanceSlots, CopiesTakeTheLowestFreeSlot) {
    ScratchFolder folder;
    auto first = std::make_unique<HolderProcess>(folder.path);
    ASSERT_EQ(first->Number(), 1);
    HolderProcess second(folder.path);
    EXPECT_EQ(second.Number(), 2);
    EXPECT_TRUE(fs::exists(folder.path / "VARO Pell System v3.00 Updater (2).lock"));
    HolderProcess third(folder.path);
    EXPECT_EQ(third.Number(), 3);

    // With 1 and 3 held, the next copy gets 2 back.
    EXPECT_EQ(second.End(), 0);
    HolderProcess fourth(folder.path);
    EXPECT_EQ(fourth.Number(), 2);

    // A copy that ends frees its slot; the lowest again wins.
    first.reset();
    HolderProcess fifth(folder.path);
    EXPECT_EQ(fifth.Number(), 1);
}

TEST(InstanceSlots, ACopyKilledBySigkillFreesItsSlot) {
    ScratchFolder folder;
    HolderProcess first(folder.path);
    ASSERT_EQ(first.Number(), 1);
    HolderProcess second(folder.path);
    ASSERT_EQ(second.Number(), 2);
    first.Kill();
    HolderProcess next(folder.path);
    EXPECT_EQ(next.Number(), 1);
}

TEST(InstanceSlots, TheTwentyFirstCopyIsRefusedAndTheOthersStay) {
    ScratchFolder folder;
    std::vector<std::unique_ptr<HolderProcess>> copies;
    for (int expected = 1; expected <= kMaxInstances; ++expected) {
        copies.push_back(std::make_unique<HolderProcess>(folder.path));
        ASSERT_EQ(copies.back()->Number(), expected);
    }
    HolderProcess refused(folder.path);
    EXPECT_EQ(refused.Number(), 0);
    EXPECT_EQ(refused.End(), 1);
    for (auto& copy : copies) {
        EXPECT_EQ(copy->End(), 0);  // undisturbed: each still held its slot to the end
    }
}

TEST(InstanceSlots, SlotIsReleasedWhenTheObjectGoes) {
    ScratchFolder folder;
    {
        CInstanceSlot slot = CInstanceSlot::ClaimLowest(folder.path);
        EXPECT_EQ(slot.Number(), 1);
        CInstanceSlot moved = std::move(slot);
        EXPECT_EQ(slot.Number(), 0);
        EXPECT_EQ(CInstanceSlot::ClaimLowest(folder.path).Number(), 2);
    }
    EXPECT_EQ(CInstanceSlot::ClaimLowest(folder.path).Number(), 1);
}

TEST(InstanceSlots, ALinkInPlaceOfALockFileCountsAsTaken) {
    ScratchFolder folder;
    const fs::path target = folder.path / "elsewhere";
    fs::create_symlink(target, folder.path / "VARO Pell System v3.00 Updater.lock");
    CInstanceSlot slot = CInstanceSlot::ClaimLowest(folder.path);
    EXPECT_EQ(slot.Number(), 2);
    EXPECT_FALSE(fs::exists(target));  // the link was not followed
}

TEST(InstanceSlots, NoFolderMeansNoSlotAndSaysWhy) {
    for (const fs::path& folder : {fs::path(), fs::path("/nonexistent/ferd")}) {
        const CInstanceSlot slot = CInstanceSlot::ClaimLowest(folder);
        EXPECT_FALSE(slot.IsHeld());
        ASSERT_TRUE(slot.FolderProblem().has_value()) << folder;
        EXPECT_FALSE(slot.FolderProblem()->remedy.empty());
    }
    // All slots taken is not a folder problem.
    ScratchFolder folder;
    const CInstanceSlot only = CInstanceSlot::ClaimLowest(folder.path, 1);
    ASSERT_TRUE(only.IsHeld());
    const CInstanceSlot refused = CInstanceSlot::ClaimLowest(folder.path, 1);
    EXPECT_FALSE(refused.IsHeld());
    EXPECT_FALSE(refused.FolderProblem().has_value());
}

}  // namespace
}  // namespace ferd
