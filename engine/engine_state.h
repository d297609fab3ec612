// The state shared by the threads of one window's engine: the response code and the reply event
// that hand outcomes from the dispatcher to the worker, the device codes, the read-back store,
// and the flags for an abort, a vanished device and a running update. No logic beyond keeping it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/auto_reset_event.h"
#include "protocol/messages.h"

namespace ferd {

// Response codes that the dispatcher hands to the worker; any other value is a device error.
inline constexpr std::int32_t kResponseOk = 0;
inline constexpr std::int32_t kResponseReadFailed = 1;
inline constexpr std::int32_t kResponseNotUpdateMode = 11;
inline constexpr std::int32_t kResponseAborted = 255;

inline constexpr std::size_t kReadBackSize = 5824512;

class CEngineState {
public:
    CEngineState();
    CEngineState(const CEngineState&) = delete;
    CEngineState& operator=(const CEngineState&) = delete;

    // The response code of the last processed reply; 255 once aborted. Read by the worker after
    // a wait that ended by a signal.
    [[nodiscard]] std::int32_t Response() const;
    // Dispatch thread. Ignored once aborted, so that the abort prevails.
    void SetResponse(std::int32_t response);
    // Signalled by the dispatcher after each outcome it hands over, and by Abort/NotifyDeviceGone.
    CAutoResetEvent& ReplyEvent() { return m_ReplyEvent; }

    // Window thread (closing) or the signal handler's thread: 255 and a signal; nothing
    // overwrites it afterwards.
    void Abort();
    [[nodiscard]] bool IsAborted() const { return m_bAborted.load(); }
    // Any thread: the device's ports went away. A waiting worker wakes and ends.
    void NotifyDeviceGone();
    [[nodiscard]] bool IsDeviceGone() const { return m_bDeviceGone.load(); }
    // Before an update starts: the ports are new, so an earlier disconnect or stranger no longer
    // counts, and signals from between updates do not reach the new worker.
    void PrepareUpdate();

    // Dispatch thread: one more answer of the device (a reply that ends a wait), counted before
    // its signal. The worker compares the count with the requests it sent: the replies name no
    // request, so a count out of step is the only sign that an answer was late, lost or extra.
    void NoteAnswer() { m_nAnswers.fetch_add(1); }
    [[nodiscard]] std::uint64_t Answers() const { return m_nAnswers.load(); }

    // A fence: a read request whose reply, unlike any status reply, says that every answer
    // before it belongs to an earlier request. Worker, before the fence's read goes out: the
    // first read reply of that many bytes from now on is the fence's.
    void ArmFence(std::uint32_t length);
    // Dispatch thread, just before NoteAnswer: a read reply that declares that many bytes, or one
    // that carries none (kReadReplyWithoutData), which answers whatever read was asked.
    static constexpr std::uint32_t kReadReplyWithoutData = 0xFFFFFFFF;
    void NoteReadReply(std::uint32_t length);
    // The answer count at the fence's reply (its own answer included); 0 while none has come.
    [[nodiscard]] std::uint64_t FenceAnswer() const { return m_nFenceAnswer.load(); }
    // Read replies among the answers.
    [[nodiscard]] std::uint64_t ReadReplies() const { return m_nReadReplies.load(); }

    // Dispatch thread: one more request of the device left unanswered because requests came
    // faster than the dispatcher answers them (a flood). Any thread reads the count.
    void NoteUnanswered() { m_nUnanswered.fetch_add(1, std::memory_order_relaxed); }
    [[nodiscard]] std::uint64_t Unanswered() const {
        return m_nUnanswered.load(std::memory_order_relaxed);
    }

    // Any thread: a connection that is not the device's was made to our ports or to the device's
    // input. Every answer from now on may be a stranger's; returned: it came back after being
    // cut, and the update stops before its next request.
    void NotifyStranger(bool returned);
    // Bumped by each stranger's connection; the worker compares it between requests.
    [[nodiscard]] std::uint64_t StrangerEpoch() const { return m_nStrangerEpoch.load(); }
    [[nodiscard]] bool IsStrangerBack() const { return m_bStrangerBack.load(); }

    [[nodiscard]] bool IsBusy() const { return m_bBusy.load(); }
    void SetBusy(bool busy) { m_bBusy.store(busy); }

    // The device code of the last identity reply (written by the dispatcher).
    [[nodiscard]] DeviceCode LastDeviceCode() const;
    void SetLastDeviceCode(const DeviceCode& code);
    // The last code taken from an identity reply; its first byte is the model byte of every
    // maker-specific message. 00 00 00 00 until the first identity reply.
    [[nodiscard]] DeviceCode DeviceCodeSlot() const;
    void SetDeviceCodeSlot(const DeviceCode& code);
    [[nodiscard]] std::uint8_t ModelByte() const { return DeviceCodeSlot()[0]; }
    // The device code that the identity answer carries: the last accepted one.
    [[nodiscard]] DeviceCode IdentityAnswerCode() const;
    void SetIdentityAnswerCode(const DeviceCode& code);

    // Read-back store: the valid bytes are the first ReadBackCount() of ReadBackArea(). The
    // dispatcher writes it before signalling; the worker reads it after its wait.
    [[nodiscard]] std::span<const std::uint8_t> ReadBackArea() const { return m_ReadBack; }
    [[nodiscard]] std::span<std::uint8_t> ReadBackArea() { return m_ReadBack; }
    [[nodiscard]] std::int32_t ReadBackCount() const { return m_nReadBackCount.load(); }
    void SetReadBackCount(std::int32_t count) { m_nReadBackCount.store(count); }
    void ResetReadBackCount() { m_nReadBackCount.store(0); }

private:
    CAutoResetEvent m_ReplyEvent;
    std::atomic<std::int32_t> m_nResponse{0};
    std::atomic<bool> m_bAborted{false};
    std::atomic<bool> m_bDeviceGone{false};
    std::atomic<bool> m_bBusy{false};
    std::atomic<std::uint64_t> m_nAnswers{0};
    std::atomic<std::uint32_t> m_nFenceLength{0};  // 0: no fence armed
    std::atomic<std::uint64_t> m_nFenceAnswer{0};
    std::atomic<std::uint64_t> m_nReadReplies{0};
    std::atomic<std::uint64_t> m_nUnanswered{0};
    std::atomic<std::uint64_t> m_nStrangerEpoch{0};
    std::atomic<bool> m_bStrangerBack{false};
    // Device codes cross threads without a lock (an unsolicited identity reply may arrive at any
    // time), so each is kept as one atomic word.
    std::atomic<std::uint32_t> m_DeviceCode{0};
    std::atomic<std::uint32_t> m_DeviceCodeSlot{0};
    std::atomic<std::uint32_t> m_IdentityAnswerCode{0};
    std::vector<std::uint8_t> m_ReadBack;
    std::atomic<std::int32_t> m_nReadBackCount{0};
};

}  // namespace ferd
