// The engine of one window: runs an update on the caller's thread and keeps its outcome.
#include "engine/engine.h"

namespace ferd {

// m_State is declared before m_Dispatcher, so it is already constructed when the dispatcher is
// given it; keep that order.
CUpdateEngine::CUpdateEngine(IEngineHost& host, IClock& clock,
                             std::shared_ptr<const CFirmwareSet> firmware)
    : m_Host(host),
      m_Clock(clock),
      m_Firmware(std::move(firmware)),
      m_Dispatcher(m_State, host, clock) {}

UpdateOutcome CUpdateEngine::RunUpdate() {
    m_State.SetBusy(true);
    m_State.PrepareUpdate();
    CUpdateWorker worker(m_State, m_Host, m_Clock, m_Firmware, m_Options);
    UpdateOutcome outcome = worker.Run();
    outcome.flashChanged = worker.FlashChanged();
    outcome.finishSent = worker.FinishSent();
    const std::lock_guard lock(m_OutcomeMutex);
    m_LastOutcome = outcome;
    return outcome;
}

// Holds RunUpdate's outcome too; empty until a first update has ended.
std::optional<UpdateOutcome> CUpdateEngine::LastOutcome() const {
    const std::lock_guard lock(m_OutcomeMutex);
    return m_LastOutcome;
}

}  // namespace ferd
