// Making every row certain before the finish. The replies name no request, so the worker counts
// answers against requests; a row that the fences could not settle is read back and rewritten
// from its erase when it reads back wrong.
#include <algorithm>
#include <cstdio>

#include "engine/display_text.h"
#include "engine/engine_limits.h"
#include "engine/update_worker.h"
#include "firmware/plan_images.h"

namespace ferd {
namespace {

std::string VerifyingText(int row) {
    // The fixed part takes 14 characters, a 32-bit int at most 11 and the terminator one, 26 in
    // all, so 32 bytes never cut the text.
    char text[32];
    std::snprintf(text, sizeof text, "Verifying row %d", row);
    return text;
}

}  // namespace

std::uint64_t CUpdateWorker::Answered() const {
    return m_State.Answers() - m_nAnswerBase;
}

void CUpdateWorker::CheckAnswers() {
    ObserveAnswers();
    const std::uint64_t epoch = m_State.StrangerEpoch() + m_Host.StrangerEpoch();
    if (epoch != m_nStrangerEpoch) {
        m_nStrangerEpoch = epoch;
        m_Certainty.Extra();  // any answer since may have been a stranger's
    }
    // A count off is resolved by the next fence, which needs the counts as they are.
    if (Answered() != m_nExpected) {
        m_Certainty.OutOfStep();
    }
}

bool CUpdateWorker::StreamInStep() const {
    return m_Certainty.InStep() && Answered() == m_nExpected;
}

std::optional<UpdateOutcome> CUpdateWorker::Quiet(Phase phase, int row) {
    const std::chrono::milliseconds start = m_Clock.Now();
    Report(WaitEvent{phase, row, limits::kQuietLimit});
    for (;;) {
        const WaitResult wait = m_Clock.WaitForEvent(m_State.ReplyEvent(), limits::kQuietSilence);
        ObserveAnswers();
        if (auto stopped = Stopped(phase, row)) {
            return stopped;
        }
        const std::chrono::milliseconds spent = m_Clock.Now() - start;
        const std::uint64_t answered = Answered();
        if (wait == WaitResult::Signalled && spent < limits::kQuietLimit) {
            continue;  // still talking: the silence starts again
        }
        if (answered < m_nExpected && spent < limits::kQuietMissingLimit) {
            continue;  // a late answer may still come
        }
        if (answered > m_nExpected) {
            m_Certainty.Extra();
            m_nExpected = answered;
        }
        m_nMayBeLost = 0;
        if (answered < m_nExpected || wait == WaitResult::Signalled) {
            m_nExpected = answered;
            m_Certainty.Forgiven();
        } else {
            m_Certainty.SettledInRow();
        }
        RecountSends();
        return std::nullopt;
    }
}

std::optional<UpdateOutcome> CUpdateWorker::MakeRowsCertain() {
    if (m_Options.verifyAll) {
        m_Certainty.DoubtAll();
    }

    std::array<std::uint32_t, kFlashPlan.size()> writeSizes{};
    for (std::size_t i = 0; i < kFlashPlan.size(); ++i) {
        if (const auto bytes = RowImageBytes(kFlashPlan[i], *m_Firmware)) {
            writeSizes[i] = static_cast<std::uint32_t>(bytes->size());
        }
    }
    for (const VerificationUnit& unit : VerificationUnits(writeSizes)) {
        const bool ran = m_RowsRun[static_cast<std::size_t>(unit.writeRow)];
        const bool doubtful =
            m_Certainty.IsDoubtful(unit.writeRow) || m_Certainty.IsDoubtful(unit.eraseRow);
        if (ran && doubtful) {
            if (auto failed = VerifyUnit(unit)) {
                return failed;
            }
        }
    }
    return std::nullopt;
}

std::optional<UpdateOutcome> CUpdateWorker::VerifyUnit(const VerificationUnit& unit) {
    std::uint32_t failedAt = unit.address;
    for (int rewrites = 0; rewrites <= limits::kMaxRowRewrites; ++rewrites) {
        if (rewrites > 0) {
            // Rewritten from its erase, with no answer pending, then read back again.
            if (!StreamInStep()) {
                if (auto stopped = Quiet(Phase::Verify, unit.writeRow)) {
                    return stopped;
                }
            }
            ++m_Verification.rowsRewritten;
            if (unit.eraseRow > 0) {
                m_Certainty.EnterRow(unit.eraseRow);
                const FlashPlanRow& erase = kFlashPlan[static_cast<std::size_t>(unit.eraseRow - 1)];
                if (auto failed = EraseRegion(unit.eraseRow, erase)) {
                    return failed;
                }
            }
            const FlashPlanRow& write = kFlashPlan[static_cast<std::size_t>(unit.writeRow - 1)];
            m_Certainty.EnterRow(unit.writeRow);
            if (const auto bytes = RowImageBytes(write, *m_Firmware)) {
                m_OverallTotal += bytes->size();
            }
            if (auto failed = WriteImage(unit.writeRow, write)) {
                return failed;
            }
        }
        m_Certainty.EnterRow(unit.writeRow);
        if (!StreamInStep()) {
            if (auto stopped = Quiet(Phase::Verify, unit.writeRow)) {
                return stopped;
            }
        }
        Report(PhaseEvent{Phase::Verify, unit.writeRow, kFlashPlanRows});
        m_Host.Display().SetStatusText(VerifyingText(unit.writeRow));
        const ReadBackResult result = ReadBack(unit);
        switch (result.kind) {
            case ReadBackResult::Kind::Right:
                m_Certainty.SetCertain(unit.writeRow);
                m_Certainty.SetCertain(unit.eraseRow);
                ++m_Verification.rowsVerified;
                return std::nullopt;
            case ReadBackResult::Kind::Stopped:
                return result.stopped;
            case ReadBackResult::Kind::Differs:
            case ReadBackResult::Kind::Unreadable:
                failedAt = result.address;
                break;
        }
    }
    return Fail({.phase = Phase::Verify,
                 .cause = Cause::Unverified,
                 .row = unit.writeRow,
                 .limit = Limit::RowRewrites,
                 .address = failedAt});
}

CUpdateWorker::ReadBackResult CUpdateWorker::ReadBack(const VerificationUnit& unit) {
    const auto image =
        RowImageBytes(kFlashPlan[static_cast<std::size_t>(unit.writeRow - 1)], *m_Firmware);
    const std::span<const std::uint8_t> bytes = image ? *image : std::span<const std::uint8_t>();
    std::vector<std::uint8_t> expected(limits::kReadPieceSize);
    m_Host.Display().SetProgressRange(0, static_cast<std::int32_t>(unit.size));
    for (std::uint32_t done = 0; done < unit.size;) {
        const std::uint32_t length = std::min(limits::kReadPieceSize, unit.size - done);
        const std::uint32_t address = unit.address + done;
        const std::span<std::uint8_t> piece = std::span(expected).first(length);
        ExpectedBytes(unit, bytes, address, piece);
        ReadBackResult result = ReadPiece(unit, address, piece);
        if (result.kind != ReadBackResult::Kind::Right) {
            return result;
        }
        done += length;
        m_Verification.bytesRead += length;
        m_Host.Display().SetProgressPos(static_cast<std::int32_t>(done));
        Report(ProgressEvent{unit.writeRow, done, unit.size, m_OverallBytes, m_OverallTotal});
    }
    return {ReadBackResult::Kind::Right};
}

CUpdateWorker::ReadBackResult CUpdateWorker::ReadPiece(const VerificationUnit& unit,
                                                       std::uint32_t address,
                                                       std::span<const std::uint8_t> expected) {
    const auto length = static_cast<std::int32_t>(expected.size());
    for (int requests = 1; requests <= limits::kMaxReadRequests; ++requests) {
        if (requests > 1) {
            if (auto stopped = Quiet(Phase::Verify, unit.writeRow)) {
                return {ReadBackResult::Kind::Stopped, address, stopped};
            }
        }
        // Only a read that nothing disturbed counts: its one answer, a read reply of exactly the
        // bytes asked for, with every earlier request answered.
        const bool inStepBefore = Answered() == m_nExpected;
        m_State.ResetReadBackCount();
        (void)SendReadRequest(address, static_cast<std::uint32_t>(length));
        Report(WaitEvent{Phase::Verify, unit.writeRow, limits::kReadWait});
        const Reply reply = AwaitReply(limits::kReadWait);
        switch (reply.kind) {
            case Reply::Kind::Aborted:
                return {ReadBackResult::Kind::Stopped, address, UpdateOutcome::Aborted()};
            case Reply::Kind::Disconnected:
                return {ReadBackResult::Kind::Stopped, address,
                        Fail({.phase = Phase::Verify,
                              .cause = Cause::Disconnected,
                              .row = unit.writeRow})};
            case Reply::Kind::Stranger:
                return {
                    ReadBackResult::Kind::Stopped, address,
                    Fail({.phase = Phase::Verify, .cause = Cause::Stranger, .row = unit.writeRow})};
            case Reply::Kind::TimedOut:
            case Reply::Kind::DeviceStatus:
                continue;
            case Reply::Kind::Ok:
                break;
        }
        if (!inStepBefore || Answered() != m_nExpected || m_State.ReadBackCount() != length) {
            continue;
        }
        m_bFenced = true;  // a read reply with every answer in: the stream is in step
        const auto area = m_State.ReadBackArea().first(expected.size());
        const auto [mine, theirs] = std::mismatch(expected.begin(), expected.end(), area.begin());
        if (mine == expected.end()) {
            return {ReadBackResult::Kind::Right};
        }
        return {ReadBackResult::Kind::Differs,
                address + static_cast<std::uint32_t>(mine - expected.begin())};
    }
    return {ReadBackResult::Kind::Unreadable, address};
}

}  // namespace ferd
