// Fences: a read request whose reply the device gives after every earlier answer, so that once it
// is in, the answers can be counted against the requests. One ends every row; one follows every
// anomaly of a block, and reads that block, so that a lost or refused answer costs one read.
#include <algorithm>

#include "engine/engine_limits.h"
#include "engine/update_worker.h"
#include "firmware/plan_images.h"

namespace ferd {

CUpdateWorker::FenceResult CUpdateWorker::FenceOnce(Phase phase, int row, std::uint32_t address,
                                                    std::span<const std::uint8_t> expected) {
    using std::chrono::milliseconds;
    const auto length = static_cast<std::uint32_t>(expected.size());
    const std::uint64_t requestsBefore = m_nExpected;
    m_State.ResetReadBackCount();
    m_State.ArmFence(length);
    (void)SendReadRequest(address, length);  // a failed send shows as no reply
    const milliseconds giveUp = m_Clock.Now() + limits::kFenceWait;
    while (m_State.FenceAnswer() == 0) {
        const milliseconds left = giveUp - m_Clock.Now();
        if (left <= milliseconds{0}) {
            break;
        }
        (void)m_Clock.WaitForEvent(m_State.ReplyEvent(), left);
        ObserveAnswers();
        if (auto stopped = Stopped(phase, row)) {
            return {FenceResult::Kind::Stopped, false, false, false, stopped};
        }
    }
    m_bAwaiting = false;
    const std::uint64_t at = m_State.FenceAnswer();
    if (at == 0) {
        ++m_nMayBeLost;
        NoteSlow(limits::kFenceWait);
        return {FenceResult::Kind::NoReply};
    }
    // Answers before the fence's own; each wait that ran out may have lost one.
    const std::uint64_t before = at - 1 - m_nAnswerBase;
    const bool shifted = before > requestsBefore || before + m_nMayBeLost < requestsBefore;
    m_nExpected = before + 1;  // accounted for: anything after the fence's reply is extra
    m_nMayBeLost = 0;
    RecountSends();
    const auto count = static_cast<std::uint32_t>(std::max(m_State.ReadBackCount(), 0));
    const auto area = m_State.ReadBackArea().first(expected.size());
    FenceResult result{shifted ? FenceResult::Kind::Shifted : FenceResult::Kind::InStep};
    result.dataKnown = count == length;
    result.dataRight =
        result.dataKnown && std::equal(expected.begin(), expected.end(), area.begin());
    result.erased = result.dataKnown &&
                    std::all_of(area.begin(), area.end(), [](std::uint8_t b) { return b == 0xFF; });
    m_bFenced = !shifted;
    m_Certainty.SettledInRow();  // what the count shows is the caller's to resolve
    return result;
}

CUpdateWorker::FenceResult CUpdateWorker::Fence(Phase phase, int row, std::uint32_t address,
                                                std::span<const std::uint8_t> expected) {
    FenceResult result = FenceOnce(phase, row, address, expected);
    if (result.kind != FenceResult::Kind::NoReply) {
        return result;
    }
    // Lost on the way, or the device is slow: once it has been quiet, ask again for one byte
    // less, so that a late reply of the first cannot be taken for the second's.
    if (auto stopped = Quiet(phase, row)) {
        return {FenceResult::Kind::Stopped, false, false, false, stopped};
    }
    if (expected.size() >= 2) {
        result = FenceOnce(phase, row, address, expected.first(expected.size() - 1));
    }
    m_bFencesUnanswered = result.kind == FenceResult::Kind::NoReply;
    if (m_bFencesUnanswered) {
        // A device that does not answer reads: what is missing is taken as lost, as a quiet
        // period takes it. A read reply that comes after all can acknowledge nothing.
        m_nExpected = std::min(m_nExpected, Answered());
        m_nMayBeLost = 0;
        RecountSends();
        m_Certainty.Forgiven();
    }
    return result;
}

std::optional<UpdateOutcome> CUpdateWorker::EndRow(int row, const FlashPlanRow& plan) {
    const bool write = plan.kind == RowKind::Write;
    const Phase phase = write ? Phase::Write : Phase::Erase;
    const auto image = write ? RowImageBytes(plan, *m_Firmware) : std::nullopt;
    if (write && !image) {
        return std::nullopt;  // nothing was written: the row has failed already
    }
    // What the row left last: the write's last bytes, or the erased region's first ones.
    const std::uint32_t size = write ? static_cast<std::uint32_t>(image->size()) : plan.size;
    const std::uint32_t length = std::min(limits::kFenceBytes, size);
    if (length == 0) {
        return std::nullopt;
    }
    m_nFenceAt = write ? plan.address + size - length : plan.address;
    m_FenceExpected.assign(length, 0xFF);
    if (write) {
        std::copy_n(image->end() - length, length, m_FenceExpected.begin());
    }
    const FenceResult fence = Fence(phase, row, m_nFenceAt, m_FenceExpected);
    switch (fence.kind) {
        case FenceResult::Kind::Stopped:
            return fence.stopped;
        case FenceResult::Kind::NoReply:
            m_Certainty.Doubt(row);  // nothing could tell which answer was whose
            break;
        case FenceResult::Kind::Shifted:
            if (!write) {
                m_Certainty.Doubt(row);  // the erase's answer may have been another's
                break;
            }
            if (auto stopped = ReadBackBlocks(row, plan, *image, m_nSyncPosition,
                                              static_cast<std::int32_t>(size))) {
                return stopped;
            }
            break;
        case FenceResult::Kind::InStep:
            break;
    }
    if (fence.dataKnown && !fence.dataRight) {
        m_Certainty.Doubt(row);
    }
    m_Certainty.Settled();
    return std::nullopt;
}

std::optional<UpdateOutcome> CUpdateWorker::CheckBlock(int row, const FlashPlanRow& plan,
                                                       std::span<const std::uint8_t> image,
                                                       std::int32_t position, std::int32_t length,
                                                       bool silent, BlockState& state) {
    state = BlockState::NotWritten;
    if (m_bFencesUnanswered && silent) {
        // The last fence went unanswered and the device is still silent: more fences would only
        // stretch each resend. The block goes out again, and its row is read back whole.
        m_Certainty.Doubt(row);
        m_nSyncPosition = position;
        return std::nullopt;
    }
    const auto at = static_cast<std::size_t>(position);
    const std::span<const std::uint8_t> block = image.subspan(at, static_cast<std::size_t>(length));
    const FenceResult fence =
        Fence(Phase::Write, row, plan.address + static_cast<std::uint32_t>(position), block);
    switch (fence.kind) {
        case FenceResult::Kind::Stopped:
            return fence.stopped;
        case FenceResult::Kind::NoReply:
            // Nothing is known of this block or of the answers before it: it goes out again, and
            // the row is read back whole before the finish.
            m_Certainty.Doubt(row);
            m_nSyncPosition = position;
            return std::nullopt;
        case FenceResult::Kind::Shifted:
            if (auto stopped = ReadBackBlocks(row, plan, image, m_nSyncPosition, position)) {
                return stopped;
            }
            break;
        case FenceResult::Kind::InStep:
            break;
    }
    m_nSyncPosition = position;
    // A reply without the bytes says nothing of the block: it goes out again, which is harmless.
    if (fence.dataRight) {
        state = BlockState::Written;
    } else if (fence.dataKnown && !fence.erased) {
        // Written wrong: sending it again cannot clear what the flash holds; the row is
        // rewritten from its erase before the finish.
        m_Certainty.Doubt(row);
        state = BlockState::Written;
    }
    if (state == BlockState::Written) {
        m_nSyncPosition = position + length;
    }
    return std::nullopt;
}

std::optional<UpdateOutcome> CUpdateWorker::ReadBackBlocks(int row, const FlashPlanRow& plan,
                                                           std::span<const std::uint8_t> image,
                                                           std::int32_t from, std::int32_t to) {
    const VerificationUnit unit{.eraseRow = 0,
                                .writeRow = row,
                                .address = plan.address,
                                .size = static_cast<std::uint32_t>(image.size()),
                                .imageAt = plan.address};
    for (std::int32_t position = from; position < to;) {
        const std::int32_t length =
            std::min<std::int32_t>(static_cast<std::int32_t>(limits::kBlockSize), to - position);
        const auto block =
            image.subspan(static_cast<std::size_t>(position), static_cast<std::size_t>(length));
        const ReadBackResult result =
            ReadPiece(unit, plan.address + static_cast<std::uint32_t>(position), block);
        switch (result.kind) {
            case ReadBackResult::Kind::Right:
                position += length;
                continue;
            case ReadBackResult::Kind::Stopped:
                return result.stopped;
            case ReadBackResult::Kind::Differs:
            case ReadBackResult::Kind::Unreadable:
                m_Certainty.Doubt(row);  // read back whole, and rewritten, before the finish
                return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<UpdateOutcome> CUpdateWorker::FenceBeforeFinish() {
    if (m_bFenced || m_FenceExpected.empty()) {
        return std::nullopt;
    }
    const FenceResult fence = Fence(Phase::Finish, 0, m_nFenceAt, m_FenceExpected);
    if (fence.kind == FenceResult::Kind::Stopped) {
        return fence.stopped;
    }
    return std::nullopt;
}

}  // namespace ferd
