// A host for engine tests: records every send and display operation in order and serves a queue
// of received messages. Thread-safe, since the worker and the dispatcher may use it at once.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/engine_host.h"

namespace ferd::test {

using Bytes = std::vector<std::uint8_t>;

class CFakeHost : public IEngineHost, public IEngineDisplay {
public:
    SendResult SendSysEx(std::span<const std::uint8_t> message) override;
    std::optional<std::span<const std::uint8_t>> GetFrontMessage() override;
    void PopFrontMessage() override;
    IEngineDisplay& Display() override { return *this; }
    void SetStatusText(const std::string& text) override;
    void SetStepText(const std::string& text) override;
    void SetProgressRange(std::int32_t lower, std::int32_t upper) override;
    void SetProgressPos(std::int32_t position) override;
    void ShowErrorBox(ErrorId text) override;
    void UnlockControls() override;
    void EnableExecute(bool enable) override;
    void OnUpdateEvent(const UpdateEvent& event) override;
    void OnSlowAnswers(const SlowAnswers& slow) override {
        if (onSlowAnswers) {
            onSlowAnswers(slow);
        }
    }
    bool ServiceGone() override { return serviceGone.load(); }
    std::chrono::milliseconds ServiceStalledTime() override {
        return stalledTime ? stalledTime() : std::chrono::milliseconds{0};
    }

    // Queues a message as if the device had sent it.
    void Receive(Bytes message);
    [[nodiscard]] std::vector<Bytes> Sent() const;
    [[nodiscard]] std::vector<std::string> DisplayLog() const;
    [[nodiscard]] std::vector<ErrorId> ErrorBoxes() const;
    [[nodiscard]] std::size_t Queued() const;
    [[nodiscard]] std::vector<UpdateEvent> Events() const;
    void ClearSent();

    // Whether the device's ports went with their MIDI service.
    std::atomic<bool> serviceGone{false};
    // Worker thread: the time the MIDI service has stood still so far; none when empty.
    std::function<std::chrono::milliseconds()> stalledTime;
    // Called (outside the lock) with every message sent; lets a test play the device.
    std::function<void(const Bytes&)> onSend;
    // Called on the worker thread when the engine tells of a device that answers late.
    std::function<void(const SlowAnswers&)> onSlowAnswers;
    // What SendSysEx answers.
    SendResult sendResult = SendResult::Sent;
    // Called (outside the lock) before onSend: the output the message goes through; one that it
    // does not send never reaches onSend.
    std::function<SendResult(const Bytes&)> output;

private:
    void Record(std::string entry);

    mutable std::mutex m_Mutex;
    std::deque<Bytes> m_Queue;
    std::vector<Bytes> m_Sent;
    std::vector<std::string> m_Display;
    std::vector<ErrorId> m_ErrorBoxes;
    std::vector<UpdateEvent> m_Events;
};

// "F0 7E 00" style hex for readable expectations.
Bytes Hex(const std::string& text);
std::string ToHex(const Bytes& bytes);

}  // namespace ferd::test
