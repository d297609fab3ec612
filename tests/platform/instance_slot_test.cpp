// Instance slots: names, the lowest free slot across real processes, release on a crash, refusal
// of the 21st copy, and a lock folder that others could tamper with.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/instance_slot.h"
#include "tests/platform/holder_process.h"

namespace ferd {
namespace {

namespace fs = std::filesystem;

// A scratch folder of the user's own, as the real lock folder would be.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "ferd-slots-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~ScratchFolder() { fs::remove_all(path); }
    fs::path path;
};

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

TEST(InstanceSlots, NoFolderMeansNoSlot) {
    EXPECT_FALSE(CInstanceSlot::ClaimLowest({}).IsHeld());
    EXPECT_FALSE(CInstanceSlot::ClaimLowest("/nonexistent/ferd").IsHeld());
}

// The folder comes from the environment, so these cases set it and put it back.
class LockFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
            const char* value = std::getenv(name);
            saved.emplace_back(name,
                               value != nullptr ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    void TearDown() override {
        for (const auto& [name, value] : saved) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    ScratchFolder scratch;
};

TEST_F(LockFolderTest, RuntimeFolderGetsAPrivateSubfolder) {
    ::setenv("XDG_RUNTIME_DIR", scratch.path.c_str(), 1);
    const fs::path folder = DefaultInstanceLockFolder();
    ASSERT_EQ(folder, scratch.path / "ferdupdator");
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(LockFolderTest, WithoutRuntimeFolderAPrivateTemporaryFolderIsUsed) {
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("TMPDIR", scratch.path.c_str(), 1);
    const fs::path folder = DefaultInstanceLockFolder();
    EXPECT_EQ(folder, scratch.path / ("ferdupdator-" + std::to_string(::geteuid())));
}

TEST_F(LockFolderTest, AFolderOthersCanEnterOrALinkIsRefused) {
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("TMPDIR", scratch.path.c_str(), 1);
    const fs::path expected = scratch.path / ("ferdupdator-" + std::to_string(::geteuid()));

    fs::create_directory(expected);
    ::chmod(expected.c_str(), 0777);
    EXPECT_TRUE(DefaultInstanceLockFolder().empty());

    fs::remove(expected);
    fs::create_directory(scratch.path / "planted");
    fs::create_directory_symlink(scratch.path / "planted", expected);
    EXPECT_TRUE(DefaultInstanceLockFolder().empty());
}

}  // namespace
}  // namespace ferd
