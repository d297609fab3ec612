// An engine host over real MIDI ports, for the end-to-end tests and the JACK benchmark: sends go
// to the output port, received messages come from the input port, display operations are recorded.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/clock.h"
#include "engine/engine_host.h"
#include "midi/midi_in_port.h"
#include "midi/midi_out_port.h"

namespace ferd::test {

class CPortEngineHost : public IEngineHost {
public:
    CPortEngineHost(CMidiOutPort& out, CMidiInPort& in) : m_Out(out), m_In(in) {}

    int SendSysEx(std::span<const std::uint8_t> message) override;
    std::optional<std::span<const std::uint8_t>> GetFrontMessage() override;
    void PopFrontMessage() override;
    void SetStatusText(const std::string& text) override;
    void SetStepText(const std::string& text) override;
    void SetProgressRange(std::int32_t lower, std::int32_t upper) override;
    void SetProgressPos(std::int32_t position) override;
    void ShowErrorBox(ErrorId text) override;
    void UnlockControls() override;
    void EnableExecute(bool enable) override;

    // Test thread. Waits until an update has unlocked the controls; false when the time ran out.
    [[nodiscard]] bool WaitUntilUnlocked(std::chrono::milliseconds timeout);
    [[nodiscard]] std::vector<ErrorId> ErrorBoxes() const;
    [[nodiscard]] std::string StatusText() const;

    // Called on the sending thread with every message, before it goes out.
    std::function<void(std::span<const std::uint8_t>)> onSend;

private:
    CMidiOutPort& m_Out;
    CMidiInPort& m_In;
    mutable std::mutex m_Mutex;
    std::condition_variable m_Unlocked;
    bool m_bUnlocked = false;
    std::vector<ErrorId> m_ErrorBoxes;
    std::string m_Status;
};

// Waits and pauses that last a fraction of their nominal time: an update whose device has gone
// runs into its time-outs in seconds instead of minutes.
class CScaledClock : public IClock {
public:
    explicit CScaledClock(int divisor) : m_nDivisor(divisor) {}
    WaitResult WaitForEvent(CAutoResetEvent& event, std::chrono::milliseconds timeout) override;
    void Pause(std::chrono::milliseconds duration) override;

private:
    int m_nDivisor;
};

}  // namespace ferd::test
