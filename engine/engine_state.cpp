// Engine state: response code, reply event, device codes, busy flag and the worker's lifetime.
#include <exception>

#include "engine/engine.h"

namespace ferd {
namespace {

std::uint32_t PackCode(const DeviceCode& code) {
    return std::uint32_t{code[0]} | (std::uint32_t{code[1]} << 8) | (std::uint32_t{code[2]} << 16) |
           (std::uint32_t{code[3]} << 24);
}

DeviceCode UnpackCode(std::uint32_t word) {
    return {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
            static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 24)};
}

}  // namespace

CUpdateEngine::CUpdateEngine(IEngineHost& host, IClock& clock)
    : m_Host(host),
      m_Clock(clock),
      m_ReadBack(kReadBackSize, 0),
      m_TransmitBuffer(kTransmitBufferSize, 0) {}

CUpdateEngine::~CUpdateEngine() {
    Abort();
    JoinWorkers();
}

bool CUpdateEngine::StartUpdate() {
    JoinFinishedWorkers();
    m_bBusy.store(true);
    m_ReplyEvent.Reset();
    try {
        auto done = std::make_shared<std::atomic<bool>>(false);
        m_Workers.push_back({std::thread([this, done] {
                                 RunUpdateSequence();
                                 done->store(true);
                             }),
                             done});
    } catch (const std::exception&) {
        m_bBusy.store(false);
        return false;
    }
    return true;
}

void CUpdateEngine::Abort() {
    m_bAborted.store(true);
    m_nResponse.store(kResponseAborted);
    m_ReplyEvent.Set();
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

void CUpdateEngine::UnlockControls() {
    m_Host.UnlockControls();
    m_bBusy.store(false);
}

std::int32_t CUpdateEngine::Response() const {
    return m_bAborted.load() ? kResponseAborted : m_nResponse.load();
}

void CUpdateEngine::SetResponse(std::int32_t response) {
    if (!m_bAborted.load()) {
        m_nResponse.store(response);
    }
}

WaitResult CUpdateEngine::WaitForReply(std::chrono::milliseconds timeout) {
    return m_Clock.WaitForEvent(m_ReplyEvent, timeout);
}

DeviceCode CUpdateEngine::LastDeviceCode() const {
    return UnpackCode(m_DeviceCode.load());
}

void CUpdateEngine::SetLastDeviceCode(const DeviceCode& code) {
    m_DeviceCode.store(PackCode(code));
}

void CUpdateEngine::FailWith(ErrorId text) {
    if (IsAborted()) {
        return;  // the window is going away: nothing more is shown
    }
    m_Host.ShowErrorBox(text);
    UnlockControls();
}

DeviceCode CUpdateEngine::DeviceCodeSlot() const {
    return UnpackCode(m_DeviceCodeSlot.load());
}

void CUpdateEngine::SetDeviceCodeSlot(const DeviceCode& code) {
    m_DeviceCodeSlot.store(PackCode(code));
}

DeviceCode CUpdateEngine::IdentityAnswerCode() const {
    return UnpackCode(m_IdentityAnswerCode.load());
}

void CUpdateEngine::SetIdentityAnswerCode(const DeviceCode& code) {
    m_IdentityAnswerCode.store(PackCode(code));
}

}  // namespace ferd
