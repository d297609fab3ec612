// libFuzzer target: feeds sequences of arbitrary device messages to the reply dispatcher and
// checks that it stays inside every buffer and keeps its count and response in range.
#include <cstdint>
#include <deque>
#include <vector>

#include "engine/engine.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

using ferd::CUpdateEngine;

// Serves the queued messages and swallows every send; the dispatcher uses nothing else.
class CFuzzHost final : public ferd::IEngineHost {
public:
    ferd::SendResult SendSysEx(std::span<const std::uint8_t> message) override {
        // Touch every byte so that ASan checks what the dispatcher hands over.
        for (std::uint8_t byte : message) {
            m_nChecksum += byte;
        }
        return ferd::SendResult::Sent;
    }
    std::optional<std::span<const std::uint8_t>> GetFrontMessage() override {
        if (m_Queue.empty()) {
            return std::nullopt;
        }
        return std::span<const std::uint8_t>(m_Queue.front());
    }
    void PopFrontMessage() override {
        if (!m_Queue.empty()) {
            m_Queue.pop_front();
        }
    }
    // Shows nothing.
    ferd::IEngineDisplay& Display() override { return m_Display; }

    // Each message in a buffer of exactly its size, so that a read past it is caught.
    void Queue(std::span<const std::uint8_t> message) {
        m_Queue.emplace_back(message.begin(), message.end());
    }

private:
    std::deque<std::vector<std::uint8_t>> m_Queue;
    std::uint32_t m_nChecksum = 0;
    ferd::IEngineDisplay m_Display;
};

void CheckInvariants(const CUpdateEngine& engine) {
    const std::int32_t count = engine.State().ReadBackCount();
    const std::int32_t response = engine.State().Response();
    if (count < 0 || static_cast<std::size_t>(count) > ferd::kReadBackSize || response < 0 ||
        response > 255) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // One engine for the whole run: building its 5.7 MB read-back store per input would cost most
    // of the time. Everything the dispatcher reads is set again below, so inputs stay independent.
    static CFuzzHost host;
    static ferd::CSteadyClock clock;  // the dispatcher never waits
    static CUpdateEngine engine(host, clock);
    const std::uint8_t setup = data[0];
    const std::uint8_t model = (setup & ferd::fuzz::kSetupModel6E) ? 0x6E : 0x00;
    const std::uint8_t answer = (setup & ferd::fuzz::kSetupAnswerCode) ? 0x6E : 0x00;
    engine.State().SetDeviceCodeSlot({model, 0, 0, 0});
    engine.State().SetIdentityAnswerCode({answer, 0, 0, 0});
    engine.State().ResetReadBackCount();
    engine.State().SetResponse(0);
    engine.State().ReplyEvent().Reset();

    ferd::fuzz::CRecordReader reader({data + 1, size - 1});
    while (const auto record = reader.Next()) {
        if (record->control & ferd::fuzz::kControlResetCount) {
            engine.State().ResetReadBackCount();
        }
        host.Queue(record->message);
        if (record->control & ferd::fuzz::kControlDispatch) {
            engine.ProcessReplies();
            CheckInvariants(engine);
        }
    }
    engine.ProcessReplies();
    CheckInvariants(engine);
    return 0;
}
