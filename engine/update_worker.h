// The update worker: runs one update (the sequence and the flash plan runner) on the calling
// thread, assembling its requests in its own transmit buffer and waiting for each reply through
// the shared state. It tells the user through the host's display operations and returns what
// happened as a value.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "engine/clock.h"
#include "engine/engine_host.h"
#include "engine/engine_state.h"
#include "engine/row_certainty.h"
#include "engine/update_options.h"
#include "engine/update_outcome.h"
#include "engine/verification_units.h"
#include "firmware/firmware_set.h"
#include "firmware/flash_plan.h"

namespace ferd {

inline constexpr std::size_t kTransmitBufferSize = 65536;

// How a wait for the device's reply ended.
struct Reply {
    enum class Kind {
        Ok,            // response 0
        DeviceStatus,  // any other response: the device's error status (1 for a failed read)
        TimedOut,      // no signal within the limit
        Aborted,       // the window is closing or Ctrl-C: end without a word
        Disconnected,  // the device's ports went away
        Stranger,      // another program connected to the device's ports again after being cut
    };
    Kind kind;
    std::int32_t status = 0;
};

class CUpdateWorker {
public:
    CUpdateWorker(CEngineState& state, IEngineHost& host, IClock& clock,
                  std::shared_ptr<const CFirmwareSet> firmware, UpdateOptions options = {});
    CUpdateWorker(const CUpdateWorker&) = delete;
    CUpdateWorker& operator=(const CUpdateWorker&) = delete;

    // Worker thread. One whole update: identify, check, begin, the flash plan, finish. Every
    // failure has been told to the user (error box, then unlock) unless the update was aborted.
    [[nodiscard]] UpdateOutcome Run();

    // ---- Senders: assembled in the transmit buffer; 0 sent, -1 failed --------------------------
    // Every request draws exactly one answer; the send counts it.
    [[nodiscard]] int SendSysEx(std::span<const std::uint8_t> message);
    [[nodiscard]] int SendWriteBlock(std::uint8_t model, const std::uint8_t* data,
                                     std::int32_t address, std::int32_t length);
    [[nodiscard]] int SendEraseRequest(std::uint8_t model, std::int32_t address, std::int32_t size);
    [[nodiscard]] int SendIdentityRequest();
    [[nodiscard]] int SendBeginRequest();
    [[nodiscard]] int SendFinishRequest();
    [[nodiscard]] int SendReadRequest(std::uint32_t address, std::uint32_t count);
    // Whether an erase request went out in this update.
    [[nodiscard]] bool FlashChanged() const { return m_bFlashChanged; }
    // Whether the finish request went out.
    [[nodiscard]] bool FinishSent() const { return m_bFinishSent; }

    // One wait for the device's reply, read as the worker needs it. A reply that had come before
    // the device's ports went away is still taken.
    [[nodiscard]] Reply AwaitReply(std::chrono::milliseconds limit);
    // The wait for the answer to a request that may go out again: send has just sent it, and
    // after each silence that long without an answer it is sent again, told as a retry, until
    // the whole limit has passed. A message lost on the way then costs a silence, not the update;
    // an extra answer that a resend may bring puts the stream out of step, which the row's fence
    // settles.
    [[nodiscard]] Reply AwaitResending(std::chrono::milliseconds limit,
                                       std::chrono::milliseconds silence, Phase phase, int row,
                                       const std::function<int()>& send);
    // Sends the finish request and waits for its answer: a status or ok reply, not a read reply.
    [[nodiscard]] Reply AwaitFinish();
    // Enables the controls through the host, then clears busy.
    void UnlockControls();

private:
    // The flash plan runner: nothing on success, else the failure (already told unless aborted).
    [[nodiscard]] std::optional<UpdateOutcome> RunFlashPlan();
    [[nodiscard]] std::optional<UpdateOutcome> ReadBootStamp(bool& keepBootRegion);
    [[nodiscard]] std::optional<UpdateOutcome> EraseRegion(int row, const FlashPlanRow& plan);
    [[nodiscard]] std::optional<UpdateOutcome> WriteImage(int row, const FlashPlanRow& plan);

    // ---- Fences: engine/fences.cpp ----------------------------------------------------------
    // What a fence found. The device answers in order, so once the fence's read reply is in,
    // every answer before it belongs to an earlier request.
    struct FenceResult {
        enum class Kind {
            InStep,   // one answer for each request since the last fence (or lost where a wait ran
                      // out)
            Shifted,  // more answers, or fewer: some may have been taken for another request's
            NoReply,  // no read reply, twice: nothing is known
            Stopped,  // aborted, the device gone or a stranger back
        } kind;
        bool dataKnown = false;  // the reply carried the bytes asked for, checksum right
        bool dataRight = false;  // and they are those expected
        bool erased = false;     // or they are all FF
        std::optional<UpdateOutcome> stopped = std::nullopt;
    };
    // Reads expected.size() bytes at address as a fence and compares them with expected; a read
    // reply that does not come is asked for once more after a quiet period. Afterwards every
    // answer so far is accounted for.
    [[nodiscard]] FenceResult Fence(Phase phase, int row, std::uint32_t address,
                                    std::span<const std::uint8_t> expected);
    [[nodiscard]] FenceResult FenceOnce(Phase phase, int row, std::uint32_t address,
                                        std::span<const std::uint8_t> expected);
    // The fence at the end of a row: a few bytes of what the row left on the device. A count out
    // of step reads back the blocks whose answers it may have shifted.
    [[nodiscard]] std::optional<UpdateOutcome> EndRow(int row, const FlashPlanRow& plan);
    // After an anomaly at the block at position (silent: its wait ran out): whether the device
    // holds it. The blocks whose answers may have been taken for another's are read back; one
    // that is wrong doubts the row.
    enum class BlockState { Written, NotWritten };
    [[nodiscard]] std::optional<UpdateOutcome> CheckBlock(int row, const FlashPlanRow& plan,
                                                          std::span<const std::uint8_t> image,
                                                          std::int32_t position,
                                                          std::int32_t length, bool silent,
                                                          BlockState& state);
    // Reads back the blocks of a write row from..to; false (and the row doubted) when one is not
    // as written.
    [[nodiscard]] std::optional<UpdateOutcome> ReadBackBlocks(int row, const FlashPlanRow& plan,
                                                              std::span<const std::uint8_t> image,
                                                              std::int32_t from, std::int32_t to);
    // Before the finish: a fence unless the last request was one that found the stream in step.
    [[nodiscard]] std::optional<UpdateOutcome> FenceBeforeFinish();

    // ---- Certainty: engine/flash_verification.cpp -------------------------------------------
    // Answers the device has given in this update.
    [[nodiscard]] std::uint64_t Answered() const;
    // Compares the answers with the requests (and a stranger's connection) and tells the
    // bookkeeping what is out of the ordinary.
    void CheckAnswers();
    // Whether every request so far has had its one answer and nothing is out of step.
    [[nodiscard]] bool StreamInStep() const;
    // Listens until the device has been silent with every answer in (or the limit has passed),
    // so that no late answer is pending when the next request goes out.
    [[nodiscard]] std::optional<UpdateOutcome> Quiet(Phase phase, int row);
    // Before the finish: reads back every doubtful row, rewriting one that reads back wrong.
    [[nodiscard]] std::optional<UpdateOutcome> MakeRowsCertain();
    [[nodiscard]] std::optional<UpdateOutcome> VerifyUnit(const VerificationUnit& unit);
    // What a read-back of a unit found.
    struct ReadBackResult {
        enum class Kind { Right, Differs, Unreadable, Stopped } kind;
        std::uint32_t address = 0;  // the first byte that differs or that could not be read
        std::optional<UpdateOutcome> stopped = std::nullopt;
    };
    [[nodiscard]] ReadBackResult ReadBack(const VerificationUnit& unit);
    [[nodiscard]] ReadBackResult ReadPiece(const VerificationUnit& unit, std::uint32_t address,
                                           std::span<const std::uint8_t> expected);

    // A wait ran out; late: how long after its request the answer (or a fence's) came, once known.
    // Tells the host when the device answers late again and again.
    void NoteSlow(std::chrono::milliseconds late);
    // Pairs the answers that came since the last look with the sends they answer (in order),
    // keeping the slowest; after the requests were counted again, drops the sends left over.
    void ObserveAnswers();
    void RecountSends();
    // A failure: an error box (unless aborted), then UnlockControls; Aborted when closing.
    [[nodiscard]] UpdateOutcome Fail(const UpdateFailure& failure);
    // After a pause: the outcome when the update was aborted, the device has gone or a stranger
    // came back.
    [[nodiscard]] std::optional<UpdateOutcome> Stopped(Phase phase, int row);
    void Report(const UpdateEvent& event) { m_Host.Display().OnUpdateEvent(event); }

    CEngineState& m_State;
    IEngineHost& m_Host;
    IClock& m_Clock;
    std::shared_ptr<const CFirmwareSet> m_Firmware;
    std::vector<std::uint8_t> m_TransmitBuffer;
    const UpdateOptions m_Options;
    std::uint64_t m_OverallBytes = 0;
    std::uint64_t m_OverallTotal = 0;

    CRowCertainty m_Certainty;
    std::uint64_t m_nAnswerBase = 0;                    // the answer count when the update began
    std::uint64_t m_nExpected = 0;                      // answers the requests sent so far call for
    std::uint64_t m_nStrangerEpoch = 0;                 // the stranger count at the last check
    bool m_bFlashChanged = false;                       // an erase request went out
    bool m_bFinishSent = false;                         // the finish request went out
    std::deque<std::chrono::milliseconds> m_SlowTimes;  // of the waits that ran out lately
    std::chrono::milliseconds m_SlowestLate{0};
    std::optional<std::chrono::milliseconds> m_LastSlowWarning;
    std::deque<std::chrono::milliseconds> m_SendTimes;  // of the requests not answered yet
    std::uint64_t m_nAnswersSeen = 0;
    std::uint64_t m_nMayBeLost = 0;    // waits that ran out since the last fence or quiet
    std::uint64_t m_nReadsAtSend = 0;  // read replies counted when the last request went out
    bool m_bReadAsked = false;         // the last request was a read
    bool m_bFenced = false;            // the last request was a read that found the stream in step
    // The last fence got no reply, asked twice: the device is silent or does not answer reads.
    bool m_bFencesUnanswered = false;
    std::int32_t m_nSyncPosition = 0;  // in the write row: the first byte since the last fence
    std::uint32_t m_nFenceAt = 0;      // what the last row wrote last: its fence's place
    std::vector<std::uint8_t> m_FenceExpected;
    bool m_bAwaiting = false;                  // a request went out whose answer no wait has taken
    SendResult m_LastSend = SendResult::Sent;  // how the port took the last request
    // The sends that waited out their limit (an output that stalled, a service that took
    // nothing), and the time they waited.
    std::uint64_t m_nHeldSends = 0;
    std::chrono::milliseconds m_HeldSendTime{0};
    std::vector<bool> m_RowsRun;  // by row, 1-based: the rows this update carried out
    VerificationSummary m_Verification;
};

}  // namespace ferd
