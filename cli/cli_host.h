// The engine's host for ferdupdate: sends through the MIDI output port, takes messages from the
// input port, and hands the engine's phase, progress and retry values to a reporter. The window's
// display operations have no use here. Nothing here waits for a user.
#pragma once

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
    void SetStatusText(const std::string&) override {}
    void SetStepText(const std::string&) override {}
    void SetProgressRange(std::int32_t, std::int32_t) override {}
    void SetProgressPos(std::int32_t) override {}
    void ShowErrorBox(ErrorId) override {}  // the outcome carries the error
    void UnlockControls() override {}
    void EnableExecute(bool) override {}
    // Worker thread.
    void OnUpdateEvent(const UpdateEvent& event) override { m_Reporter.Event(event); }

private:
    CMidiOutPort& m_Out;
    CMidiInPort& m_In;
    IProgressReporter& m_Reporter;
    CTraceWriter* m_pTrace;
};

}  // namespace ferd::cli
