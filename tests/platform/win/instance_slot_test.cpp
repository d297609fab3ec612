// Instance slots on Windows: named mutexes called after the slots, the lowest free one claimed,
// a slot freed when its holder goes, refusal when all are taken. A second claim from this process
// meets the name already there just as another copy's would.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <utility>
#include <vector>

#include "platform/instance_slot.h"

namespace ferd {
namespace {

// Slot n held by someone who is not a CInstanceSlot: what another copy looks like.
class CForeignHolder {
public:
    explicit CForeignHolder(int number)
        : m_hMutex(::CreateMutexA(nullptr, TRUE, InstanceSlotName(number).c_str())) {}
    ~CForeignHolder() {
        if (m_hMutex != nullptr) {
            ::CloseHandle(m_hMutex);
        }
    }
    CForeignHolder(const CForeignHolder&) = delete;
    CForeignHolder& operator=(const CForeignHolder&) = delete;

private:
    HANDLE m_hMutex;
};

TEST(InstanceSlotsWin, CopiesTakeTheLowestFreeSlot) {
    std::optional<CInstanceSlot> first = CInstanceSlot::ClaimLowest({});
    ASSERT_EQ(first->Number(), 1);
    CInstanceSlot second = CInstanceSlot::ClaimLowest({});
    ASSERT_EQ(second.Number(), 2);
    const CInstanceSlot third = CInstanceSlot::ClaimLowest({});
    ASSERT_EQ(third.Number(), 3);

    // With 1 and 3 held, the next claim gets 2 back.
    second = CInstanceSlot();
    const CInstanceSlot fourth = CInstanceSlot::ClaimLowest({});
    EXPECT_EQ(fourth.Number(), 2);

    first.reset();
    const CInstanceSlot fifth = CInstanceSlot::ClaimLowest({});
    EXPECT_EQ(fifth.Number(), 1);
}

TEST(InstanceSlotsWin, TheMutexNameIsTheSlot) {
    // A mutex of slot 1's name held elsewhere makes slot 1 taken.
    const CForeignHolder other(1);
    const CInstanceSlot slot = CInstanceSlot::ClaimLowest({});
    EXPECT_EQ(slot.Number(), 2);
}

TEST(InstanceSlotsWin, AllTakenIsARefusalWithoutAProblem) {
    std::vector<CInstanceSlot> running;
    for (int i = 1; i <= kMaxInstances; ++i) {
        running.push_back(CInstanceSlot::ClaimLowest({}));
        ASSERT_EQ(running.back().Number(), i);
    }
    const CInstanceSlot refused = CInstanceSlot::ClaimLowest({});
    EXPECT_FALSE(refused.IsHeld());
    EXPECT_EQ(refused.Number(), 0);
    EXPECT_FALSE(refused.FolderProblem().has_value());
}

TEST(InstanceSlotsWin, AMovedSlotKeepsItsMutex) {
    CInstanceSlot original = CInstanceSlot::ClaimLowest({});
    ASSERT_EQ(original.Number(), 1);
    const CInstanceSlot moved(std::move(original));
    EXPECT_EQ(moved.Number(), 1);
    EXPECT_FALSE(original.IsHeld());  // NOLINT(bugprone-use-after-move): moved-from is empty
    // The move did not let slot 1 go.
    const CInstanceSlot next = CInstanceSlot::ClaimLowest({});
    EXPECT_EQ(next.Number(), 2);
}

}  // namespace
}  // namespace ferd
