// The flash plan runner: reads the boot stamp, then erases and writes the plan's rows in order,
// each request answered before the next. Runs on the worker thread only.
#include <algorithm>

#include "engine/display_text.h"
#include "engine/engine.h"
#include "engine/engine_limits.h"
#include "firmware/flash_plan.h"
#include "firmware/image_store.h"

namespace ferd {
namespace {

// The device's copy of the boot stamp matches ours: only when this read delivered all 4 bytes,
// so that bytes left over from an earlier read never decide to skip the boot region.
bool StampMatches(std::span<const std::uint8_t> readBack, std::int32_t count) {
    const auto image = FindImage(kBootStampImageId);
    if (!image || image->size() < kBootStampOffset + kBootStampLength ||
        count < static_cast<std::int32_t>(kBootStampLength)) {
        return false;
    }
    return std::equal(image->begin() + kBootStampOffset,
                      image->begin() + kBootStampOffset + kBootStampLength, readBack.begin());
}

}  // namespace

int CUpdateEngine::RunFlashPlan() {
    bool stampMatches = false;
    const bool hasBootRow = std::any_of(kFlashPlan.begin(), kFlashPlan.end(),
                                        [](const FlashPlanRow& row) { return row.address == 0; });
    if (hasBootRow) {
        ResetReadBackCount();
        (void)SendReadRequest(kBootStampAddress, kBootStampLength);
        if (WaitForReply(limits::kBootStampWait) == WaitResult::TimedOut) {
            FailWith(ErrorId::TimeOutError3);
            return -1;
        }
        const std::int32_t response = Response();
        if (response == kResponseAborted) {
            return -1;
        }
        if (response != kResponseOk) {
            FailWith(ErrorId::BootStampUnreadable);
            return -1;
        }
        stampMatches = StampMatches(m_ReadBack, ReadBackCount());
    }

    for (std::size_t i = 0; i < kFlashPlan.size(); ++i) {
        const FlashPlanRow& row = kFlashPlan[i];
        m_Host.SetStepText(StepText(static_cast<int>(i) + 1, kFlashPlanRows));
        if (row.address == 0 && stampMatches) {
            continue;
        }
        if (row.kind == kErase && EraseRegion(row.address, row.size) != 0) {
            return -1;
        }
        if (row.kind == kWrite &&
            WriteImage(row.address, row.size, static_cast<int>(row.imageId)) != 0) {
            return -1;
        }
    }
    return 0;
}

int CUpdateEngine::EraseRegion(std::uint32_t address, std::uint32_t size) {
    m_Host.SetProgressRange(0, limits::kEraseProgressMax);
    for (int errors = 0;;) {
        (void)SendEraseRequest(ModelByte(), static_cast<std::int32_t>(address),
                               static_cast<std::int32_t>(size));
        m_Host.SetProgressPos(1);
        m_Host.SetStatusText(std::string(LoadString(TextId::ErasingFlash)));
        if (WaitForReply(limits::kEraseWait) == WaitResult::TimedOut) {
            FailWith(ErrorId::TimeOutError3);  // an erase that got no answer is never retried
            return -1;
        }
        const std::int32_t response = Response();
        if (response == kResponseOk) {
            m_Host.SetProgressPos(limits::kEraseProgressMax);
            return 0;
        }
        if (response == kResponseAborted) {
            return -1;
        }
        if (++errors >= limits::kMaxEraseRequests) {
            FailWith(ErrorId::TransferError);
            return -1;
        }
        m_Clock.Pause(limits::kRetryPause);
        if (IsAborted()) {
            return -1;
        }
    }
}

int CUpdateEngine::WriteImage(std::uint32_t address, std::uint32_t size, int imageId) {
    const auto image = FindImage(imageId);
    // The built-in plan names only images we carry, never more bytes than they hold; anything
    // else would send bytes from outside the image, so it fails before a byte goes out.
    if (!image || size > image->size()) {
        FailWith(ErrorId::TransferError);
        return -1;
    }
    m_pImage = image->data();
    m_nImageSize = static_cast<std::int32_t>(size != 0 ? size : image->size());
    const std::int32_t total = m_nImageSize;

    m_Host.SetProgressRange(0, total);
    std::int32_t position = 0;
    int failures = 0;
    while (position < total) {
        const std::int32_t length =
            std::min<std::int32_t>(static_cast<std::int32_t>(limits::kBlockSize), total - position);
        (void)SendWriteBlock(ModelByte(), m_pImage + position,
                             static_cast<std::int32_t>(address) + position, length);
        m_Host.SetStatusText(TransmitText(position, total));

        const bool timedOut = WaitForReply(limits::kBlockWait) == WaitResult::TimedOut;
        const std::int32_t response = timedOut ? kResponseOk : Response();
        if (!timedOut && response == kResponseOk) {
            failures = 0;
            position += length;
            m_Host.SetProgressPos(position);
            continue;
        }
        if (!timedOut && response == kResponseAborted) {
            return -1;
        }
        // Time-outs and error answers share one count; the kind of the last failure picks the text.
        if (++failures >= limits::kMaxBlockSends) {
            FailWith(timedOut ? ErrorId::TimeOutError2 : ErrorId::TransferError);
            return -1;
        }
        m_Clock.Pause(limits::kRetryPause);
        if (IsAborted()) {
            return -1;
        }
    }
    return 0;
}

}  // namespace ferd
