// The flash plan runner: reads the boot stamp, then erases and writes the plan's rows in order,
// each request answered before the next. Runs on the worker thread only.
#include <algorithm>
#include <chrono>

#include "engine/display_text.h"
#include "engine/engine_limits.h"
#include "engine/update_worker.h"
#include "firmware/plan_images.h"

namespace ferd {
namespace {

bool IsBootRow(const FlashPlanRow& row) {
    return row.address == 0;  // the boot region's rows are exactly those at address 0
}

}  // namespace

std::optional<UpdateOutcome> CUpdateWorker::RunFlashPlan() {
    bool keepBootRegion = false;
    if (std::any_of(kFlashPlan.begin(), kFlashPlan.end(), IsBootRow)) {
        if (auto failed = ReadBootStamp(keepBootRegion)) {
            return failed;
        }
    }
    m_OverallBytes = 0;
    m_OverallTotal = 0;
    for (const FlashPlanRow& row : kFlashPlan) {
        const auto bytes = RowImageBytes(row, *m_Firmware);
        if (bytes && !(IsBootRow(row) && keepBootRegion)) {
            m_OverallTotal += bytes->size();
        }
    }

    // Anything out of step before the plan is settled before the first erase.
    if (!m_Certainty.InStep()) {
        if (auto stopped = Quiet(Phase::BootStamp, 0)) {
            return stopped;
        }
    }
    for (std::size_t i = 0; i < kFlashPlan.size(); ++i) {
        const FlashPlanRow& row = kFlashPlan[i];
        const int step = static_cast<int>(i) + 1;
        m_Host.Display().SetStepText(StepText(step, kFlashPlanRows));
        if (IsBootRow(row) && keepBootRegion) {
            continue;
        }
        m_Certainty.EnterRow(step);
        m_RowsRun[static_cast<std::size_t>(step)] = true;
        if (row.kind == RowKind::Erase) {
            if (auto failed = EraseRegion(step, row)) {
                return failed;
            }
        } else if (row.kind == RowKind::Write) {
            if (auto failed = WriteImage(step, row)) {
                return failed;
            }
        }
        // Every row ends with a fence: the next one starts with every answer accounted for.
        if (auto stopped = EndRow(step, row)) {
            return stopped;
        }
    }
    return std::nullopt;
}

std::optional<UpdateOutcome> CUpdateWorker::ReadBootStamp(bool& keepBootRegion) {
    Report(PhaseEvent{Phase::BootStamp, 0, kFlashPlanRows});
    m_State.ResetReadBackCount();
    const auto send = [this] { return SendReadRequest(kBootStampAddress, kBootStampLength); };
    (void)send();
    const Reply reply =
        AwaitResending(limits::kBootStampWait, limits::kReadSilence, Phase::BootStamp, 0, send);
    switch (reply.kind) {
        case Reply::Kind::Aborted:
            return UpdateOutcome::Aborted();
        case Reply::Kind::Disconnected:
            return Fail({.phase = Phase::BootStamp, .cause = Cause::Disconnected});
        case Reply::Kind::Stranger:
            return Fail({.phase = Phase::BootStamp, .cause = Cause::Stranger});
        case Reply::Kind::TimedOut:
            return Fail({.phase = Phase::BootStamp,
                         .cause = Cause::TimedOut,
                         .limit = Limit::BootStampWait});
        case Reply::Kind::DeviceStatus:
            return Fail({.phase = Phase::BootStamp, .cause = Cause::Unreadable});
        case Reply::Kind::Ok:
            break;
    }
    // The stamps match only when this read delivered all 4 bytes, so that bytes left over from
    // an earlier read never decide to skip the boot region.
    std::array<std::uint8_t, 4> deviceStamp{};
    const auto area = m_State.ReadBackArea();
    const bool delivered = m_State.ReadBackCount() >= static_cast<std::int32_t>(kBootStampLength);
    if (delivered) {
        std::copy_n(area.begin(), deviceStamp.size(), deviceStamp.begin());
    }
    const auto image = m_Firmware->Find(kBootStampImageId);
    keepBootRegion =
        delivered && image && image->size() >= kBootStampOffset + kBootStampLength &&
        std::equal(deviceStamp.begin(), deviceStamp.end(), image->begin() + kBootStampOffset);
    Report(BootEvent{!keepBootRegion, deviceStamp});
    return std::nullopt;
}

std::optional<UpdateOutcome> CUpdateWorker::EraseRegion(int row, const FlashPlanRow& plan) {
    Report(PhaseEvent{Phase::Erase, row, kFlashPlanRows});
    m_Host.Display().SetProgressRange(0, limits::kEraseProgressMax);
    const auto send = [&] {
        return SendEraseRequest(m_State.ModelByte(), static_cast<std::int32_t>(plan.address),
                                static_cast<std::int32_t>(plan.size));
    };
    for (int requests = 1;; ++requests) {
        (void)send();
        m_Host.Display().SetProgressPos(1);
        m_Host.Display().SetStatusText(std::string(LoadString(TextId::ErasingFlash)));
        const Reply reply =
            AwaitResending(limits::kEraseWait, limits::kEraseSilence, Phase::Erase, row, send);
        switch (reply.kind) {
            case Reply::Kind::Ok:
                m_Host.Display().SetProgressPos(limits::kEraseProgressMax);
                return std::nullopt;
            case Reply::Kind::Aborted:
                return UpdateOutcome::Aborted();
            case Reply::Kind::Disconnected:
                return Fail({.phase = Phase::Erase, .cause = Cause::Disconnected, .row = row});
            case Reply::Kind::Stranger:
                return Fail({.phase = Phase::Erase, .cause = Cause::Stranger, .row = row});
            case Reply::Kind::TimedOut:  // sent again after each silence, never answered
                return Fail({.phase = Phase::Erase,
                             .cause = Cause::TimedOut,
                             .row = row,
                             .limit = Limit::EraseWait});
            case Reply::Kind::DeviceStatus:
                break;
        }
        if (requests >= limits::kMaxEraseRequests) {
            return Fail({.phase = Phase::Erase,
                         .cause = Cause::DeviceError,
                         .row = row,
                         .limit = Limit::EraseRequests});
        }
        Report(RetryEvent{Phase::Erase, row, requests + 1, limits::kMaxEraseRequests,
                          RetryEvent::Reason::DeviceError, reply.status});
        m_Clock.Pause(limits::kRetryPause);
        if (auto stopped = Stopped(Phase::Erase, row)) {
            return stopped;
        }
    }
}

std::optional<UpdateOutcome> CUpdateWorker::WriteImage(int row, const FlashPlanRow& plan) {
    const auto bytes = RowImageBytes(plan, *m_Firmware);
    // The built-in plan names only images we carry, never more bytes than they hold; anything
    // else would send bytes from outside the image, so it fails before a byte goes out.
    if (!bytes) {
        return Fail({.phase = Phase::Write, .cause = Cause::NoImage, .row = row});
    }
    const auto total = static_cast<std::int32_t>(bytes->size());
    const std::uint8_t* const data = bytes->data();

    Report(PhaseEvent{Phase::Write, row, kFlashPlanRows});
    m_Host.Display().SetProgressRange(0, total);
    const auto progress = [&](std::int32_t position) {
        Report(ProgressEvent{row, static_cast<std::uint32_t>(position),
                             static_cast<std::uint32_t>(total), m_OverallBytes, m_OverallTotal});
    };
    progress(0);
    std::int32_t position = 0;
    m_nSyncPosition = 0;  // the row before ended with a fence
    const auto acknowledged = [&](std::int32_t length) {
        position += length;
        m_OverallBytes += static_cast<std::uint64_t>(length);
        m_Host.Display().SetProgressPos(position);
        progress(position);
    };
    using std::chrono::milliseconds;
    // What the block's attempts have cost so far, against kBlockLimit; when the last attempt
    // began (its pause included), and the MIDI service's stalled time and the held sends then.
    milliseconds spent{0};
    milliseconds attemptFrom{0};
    milliseconds stalledBefore{0};
    std::uint64_t heldBefore = 0;
    for (int sends = 1; position < total; ++sends) {
        const std::int32_t length =
            std::min<std::int32_t>(static_cast<std::int32_t>(limits::kBlockSize), total - position);
        if (sends == 1) {
            spent = milliseconds{0};
            attemptFrom = m_Clock.Now();
            stalledBefore = m_Host.ServiceStalledTime();
            heldBefore = m_nHeldSends;
        }
        const std::uint64_t heldBeforeSend = m_nHeldSends;
        const milliseconds heldTimeBeforeSend = m_HeldSendTime;
        (void)SendWriteBlock(m_State.ModelByte(), data + position,
                             static_cast<std::int32_t>(plan.address) + position, length);
        // The block's send waited out its limit for an output that took nothing, this long.
        const bool sendHeld = m_nHeldSends > heldBeforeSend;
        const milliseconds sendHeldTime = m_HeldSendTime - heldTimeBeforeSend;
        m_Host.Display().SetStatusText(TransmitText(position, total));
        if (sends == 1) {
            Report(WaitEvent{Phase::Write, row, limits::kBlockLimit});  // resends included
        }

        const Reply reply = AwaitReply(limits::kBlockWait);
        switch (reply.kind) {
            case Reply::Kind::Ok:
                if (m_Certainty.InStep()) {
                    sends = 0;  // the next block has a fresh count
                    acknowledged(length);
                    continue;
                }
                break;  // an answer too many: whose was this one?
            case Reply::Kind::Aborted:
                return UpdateOutcome::Aborted();
            case Reply::Kind::Disconnected:
                return Fail({.phase = Phase::Write, .cause = Cause::Disconnected, .row = row});
            case Reply::Kind::Stranger:
                return Fail({.phase = Phase::Write, .cause = Cause::Stranger, .row = row});
            case Reply::Kind::TimedOut:
            case Reply::Kind::DeviceStatus:
                break;
        }
        // Out of the ordinary: a fence on this block says whether the device holds it, and puts
        // the stream in step again.
        BlockState state = BlockState::NotWritten;
        const bool silent = reply.kind == Reply::Kind::TimedOut;
        if (sendHeld) {
            // The output took nothing for its whole limit: a fence would wait on it as long. The
            // block goes out again, and its row is read back whole.
            m_Certainty.Doubt(row);
            m_nSyncPosition = position;
        } else if (auto stopped = CheckBlock(row, plan, *bytes, position, length, silent, state)) {
            return stopped;
        }
        if (state == BlockState::Written) {
            sends = 0;
            acknowledged(length);
            continue;
        }
        // Time-outs and error answers share one count; the kind of the last failure picks the text.
        const bool timedOut = reply.kind != Reply::Kind::DeviceStatus;
        // An attempt costs its wait and pause; when the MIDI service stood still or a send was
        // held meanwhile, all the time it took, its check included: neither can stretch the
        // limit shown.
        const milliseconds now = m_Clock.Now();
        const milliseconds stalled = m_Host.ServiceStalledTime();
        const milliseconds nominal =
            limits::kBlockWait + (sends > 1 ? limits::kRetryPause : milliseconds{0});
        const bool serviceStood = stalled > stalledBefore;
        const bool hindered = serviceStood || m_nHeldSends > heldBefore;
        const milliseconds cost =
            hindered ? std::max({nominal, stalled - stalledBefore, now - attemptFrom}) : nominal;
        spent += cost;
        attemptFrom = now;
        stalledBefore = stalled;
        heldBefore = m_nHeldSends;
        // The next attempt takes its pause and wait, a send held as this one was, and in a stall
        // as long as this one: one that cannot end within the limit is not begun.
        const milliseconds least = limits::kRetryPause + limits::kBlockWait + sendHeldTime;
        const milliseconds next = serviceStood ? std::max(least, cost) : least;
        if (sends >= limits::kMaxBlockSends || spent + next > limits::kBlockLimit) {
            return Fail({.phase = Phase::Write,
                         .cause = timedOut ? Cause::TimedOut : Cause::DeviceError,
                         .row = row,
                         .limit = Limit::BlockSends});
        }
        Report(RetryEvent{Phase::Write, row, sends + 1, limits::kMaxBlockSends,
                          timedOut ? RetryEvent::Reason::TimedOut : RetryEvent::Reason::DeviceError,
                          reply.status});
        m_Clock.Pause(limits::kRetryPause);
        if (auto stopped = Stopped(Phase::Write, row)) {
            return stopped;
        }
    }
    return std::nullopt;
}

}  // namespace ferd
