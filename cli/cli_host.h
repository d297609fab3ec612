// The engine's host for ferdupdate: sends through the MIDI output port, takes messages from the
// input port, and hands display operations to a reporter. Nothing here waits for a user.
#pragma once

#include <atomic>
#include <optional>

#include "cli/progress_reporter.h"
#include "cli/trace_writer.h"
#include "engine/engine_host.h"
#include "midi/midi_in_port.h"
#include "midi/midi_out_port.h"

namespace ferd::cli {

class CCliHost final : public IEngineHost {
public:
    CCliHost(CMidiOutPort& out, CMidiInPort& in, IProgressReporter& reporter, CTraceWriter* trace)
        : m_Out(out), m_In(in), m_Reporter(reporter), m_pTrace(trace) {}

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

    // Main thread, after the worker has ended.
    [[nodiscard]] std::optional<ErrorId> FirstError() const { return m_FirstError; }
    [[nodiscard]] bool Completed() const { return m_bCompleted.load(); }

private:
    CMidiOutPort& m_Out;
    CMidiInPort& m_In;
    IProgressReporter& m_Reporter;
    CTraceWriter* m_pTrace;
    std::optional<ErrorId> m_FirstError;  // worker writes, main reads after joining it
    std::atomic<bool> m_bCompleted{false};
};

}  // namespace ferd::cli
