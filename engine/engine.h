// The update engine: the state shared by the worker, the reply dispatcher and the window, the
// senders of the message set, the reply dispatcher, the flash plan runner and the update sequence.
// It reaches the outside only through IEngineHost and IClock; it includes no Qt and no MIDI header.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <thread>
#include <vector>

#include "engine/clock.h"
#include "engine/engine_host.h"
#include "platform/auto_reset_event.h"
#include "protocol/messages.h"

namespace ferd {

// Response codes that the dispatcher hands to the worker; any other value is a device error.
inline constexpr std::int32_t kResponseOk = 0;
inline constexpr std::int32_t kResponseReadFailed = 1;
inline constexpr std::int32_t kResponseNotUpdateMode = 11;
inline constexpr std::int32_t kResponseAborted = 255;

inline constexpr std::size_t kTransmitBufferSize = 65536;
inline constexpr std::size_t kReadBackSize = 5824512;

class CUpdateEngine {
public:
    CUpdateEngine(IEngineHost& host, IClock& clock);
    // Aborts a running worker and waits for its end; the host's display operations must not
    // block once Abort has run (see IEngineHost users).
    ~CUpdateEngine();
    CUpdateEngine(const CUpdateEngine&) = delete;
    CUpdateEngine& operator=(const CUpdateEngine&) = delete;

    // ---- Engine state ----------------------------------------------------------------------
    // Window thread. True while an update sequence runs.
    [[nodiscard]] bool IsBusy() const { return m_bBusy.load(); }
    // Window thread. Sets busy, resets the reply event and starts the worker that runs the
    // update sequence. False (busy cleared again) when the thread could not be started.
    [[nodiscard]] bool StartUpdate();
    // Window thread, once the window is going away: response 255 and a signal, so that a
    // waiting worker ends without a word. Nothing overwrites the 255 afterwards.
    void Abort();
    [[nodiscard]] bool IsAborted() const { return m_bAborted.load(); }
    // Window thread. Waits until no worker runs. Call Abort first when the window is closing,
    // and make the host's display operations return at once from then on.
    void JoinWorkers();

    // Worker. Enables the controls through the host, then clears busy.
    void UnlockControls();
    // The response code of the last processed reply; 255 once aborted.
    [[nodiscard]] std::int32_t Response() const;
    // Timer thread. Ignored once aborted.
    void SetResponse(std::int32_t response);
    CAutoResetEvent& ReplyEvent() { return m_ReplyEvent; }
    // Worker. A wait on the reply event through the clock.
    [[nodiscard]] WaitResult WaitForReply(std::chrono::milliseconds timeout);

    // The device code of the last identity reply (written by the dispatcher).
    [[nodiscard]] DeviceCode LastDeviceCode() const;
    // Timer thread (the dispatcher), from an identity reply.
    void SetLastDeviceCode(const DeviceCode& code);
    // The device-code slot: the last code taken from an identity reply; its first byte is the
    // model byte of every maker-specific message. 00 00 00 00 until the first identity reply.
    [[nodiscard]] DeviceCode DeviceCodeSlot() const;
    void SetDeviceCodeSlot(const DeviceCode& code);
    [[nodiscard]] std::uint8_t ModelByte() const { return DeviceCodeSlot()[0]; }
    // The device code that the identity answer carries: the last accepted one.
    [[nodiscard]] DeviceCode IdentityAnswerCode() const;
    void SetIdentityAnswerCode(const DeviceCode& code);

    // Read-back store: the valid bytes are the first ReadBackCount() of ReadBackArea().
    [[nodiscard]] std::span<const std::uint8_t> ReadBackArea() const { return m_ReadBack; }
    [[nodiscard]] std::int32_t ReadBackCount() const { return m_nReadBackCount.load(); }
    void ResetReadBackCount() { m_nReadBackCount.store(0); }

    // ---- Message set: worker thread, assembled in the transmit buffer; 0 sent, -1 failed
    // ---------
    [[nodiscard]] int SendSysEx(std::span<const std::uint8_t> message);
    [[nodiscard]] int SendWriteBlock(std::uint8_t model, const std::uint8_t* data,
                                     std::int32_t address, std::int32_t length);
    [[nodiscard]] int SendEraseRequest(std::uint8_t model, std::int32_t address, std::int32_t size);
    [[nodiscard]] int SendIdentityRequest();
    [[nodiscard]] int SendBeginRequest();
    [[nodiscard]] int SendFinishRequest();
    [[nodiscard]] int SendReadRequest(std::uint32_t address, std::uint32_t count);

    // ---- Reply dispatcher: timer thread -------------------------------------------------------
    // Handles every queued message, oldest first, until the queue is empty.
    void ProcessReplies();
    void SendAck();
    void SendStatus(std::uint8_t status);
    void SendIdentityAnswer();

    // ---- Flash plan runner: worker thread; 0 success, -1 failure (already told the user) -------
    [[nodiscard]] int RunFlashPlan();
    [[nodiscard]] int EraseRegion(std::uint32_t address, std::uint32_t size);
    [[nodiscard]] int WriteImage(std::uint32_t address, std::uint32_t size, int imageId);

    // ---- Update sequence: the worker's body -------------------------------------------------
    void RunUpdateSequence();

    IEngineHost& Host() { return m_Host; }

private:
    // Worker: an error box (unless the window is closing), then UnlockControls.
    void FailWith(ErrorId text);
    void HandleMessage(std::span<const std::uint8_t> message);
    void HandleReadReply(std::span<const std::uint8_t> message);

    IEngineHost& m_Host;
    IClock& m_Clock;

    CAutoResetEvent m_ReplyEvent;
    std::atomic<std::int32_t> m_nResponse{0};
    std::atomic<bool> m_bAborted{false};
    std::atomic<bool> m_bBusy{false};
    // Device codes cross threads without a lock (an unsolicited identity reply may arrive at any
    // time), so each is kept as one atomic word.
    std::atomic<std::uint32_t> m_DeviceCode{0};
    std::atomic<std::uint32_t> m_DeviceCodeSlot{0};
    std::atomic<std::uint32_t> m_IdentityAnswerCode{0};

    const std::uint8_t* m_pImage = nullptr;
    std::int32_t m_nImageSize = 0;

    std::vector<std::uint8_t> m_ReadBack;
    std::atomic<std::int32_t> m_nReadBackCount{0};
    std::vector<std::uint8_t> m_TransmitBuffer;
    std::array<std::uint8_t, kStatusMessageSize> m_StatusBuffer{};
    std::array<std::uint8_t, kIdentityAnswerSize> m_IdentityAnswerBuffer{};

    // A worker that has unlocked the controls may still be finishing its last display operation,
    // so a new update never waits for it; finished ones are joined on the next start.
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    void JoinFinishedWorkers();
    std::vector<Worker> m_Workers;
};

}  // namespace ferd
