// The engine of one window: starts updates on worker threads or on the caller's, and joins them.
#include "engine/engine.h"

#include <exception>

namespace ferd {

CUpdateEngine::CUpdateEngine(IEngineHost& host, IClock& clock,
                             std::shared_ptr<const CFirmwareSet> firmware)
    : m_Host(host),
      m_Clock(clock),
      m_Firmware(std::move(firmware)),
      m_Dispatcher(m_State, host, clock) {}

CUpdateEngine::~CUpdateEngine() {
    Abort();
    JoinWorkers();
}

bool CUpdateEngine::StartUpdate() {
    JoinFinishedWorkers();
    m_State.SetBusy(true);
    m_State.PrepareUpdate();
    try {
        auto done = std::make_shared<std::atomic<bool>>(false);
        m_Workers.push_back({std::thread([this, done, options = m_Options, firmware = m_Firmware] {
                                 CUpdateWorker worker(m_State, m_Host, m_Clock, firmware, options);
                                 UpdateOutcome outcome = worker.Run();
                                 outcome.flashChanged = worker.FlashChanged();
                                 outcome.finishSent = worker.FinishSent();
                                 {
                                     const std::lock_guard lock(m_OutcomeMutex);
                                     m_LastOutcome = outcome;
                                 }
                                 done->store(true);
                             }),
                             done});
    } catch (const std::exception&) {
        m_State.SetBusy(false);
        return false;
    }
    return true;
}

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

std::optional<UpdateOutcome> CUpdateEngine::LastOutcome() const {
    const std::lock_guard lock(m_OutcomeMutex);
    return m_LastOutcome;
}

void CUpdateEngine::JoinWorkers() {
    for (Worker& worker : m_Workers) {
        if (worker.thread.joinable()) {
            worker.thread.join();
        }
    }
    m_Workers.clear();
}

void CUpdateEngine::JoinFinishedWorkers() {
    std::erase_if(m_Workers, [](Worker& worker) {
        if (!worker.done->load()) {
            return false;
        }
        worker.thread.join();
        return true;
    });
}

}  // namespace ferd
