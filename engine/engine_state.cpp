// The engine's shared state: response code, reply event, flags and device codes.
#include "engine/engine_state.h"

namespace ferd {
namespace {

// Carries outcomes between threads in atomics and one auto-reset event. Whoever wakes the worker
// stores the value first and sets the event last, so the woken worker finds the reason. A device
// code travels as one word, first byte lowest, so a reader never sees a mix of two codes.
std::uint32_t PackCode(const DeviceCode& code) {
    return std::uint32_t{code[0]} | (std::uint32_t{code[1]} << 8) | (std::uint32_t{code[2]} << 16) |
           (std::uint32_t{code[3]} << 24);
}

DeviceCode UnpackCode(std::uint32_t word) {
    return {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
            static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 24)};
}

}  // namespace

CEngineState::CEngineState() : m_ReadBack(kReadBackSize, 0) {}

// Asks the flag as well as the value: a SetResponse that passed its check just before Abort may
// store after it, and the worker must still get 255.
std::int32_t CEngineState::Response() const {
    return m_bAborted.load() ? kResponseAborted : m_nResponse.load();
}

void CEngineState::SetResponse(std::int32_t response) {
    if (!m_bAborted.load()) {
        m_nResponse.store(response);
    }
}

void CEngineState::Abort() {
    m_bAborted.store(true);
    m_nResponse.store(kResponseAborted);
    m_ReplyEvent.Set();
}

void CEngineState::NotifyDeviceGone() {
    m_bDeviceGone.store(true);
    m_ReplyEvent.Set();
}

void CEngineState::NotifyStranger(bool returned) {
    // The epoch grows for every stranger, but only one that came back wakes the worker.
    m_nStrangerEpoch.fetch_add(1);
    if (returned) {
        m_bStrangerBack.store(true);
        m_ReplyEvent.Set();
    }
}

void CEngineState::PrepareUpdate() {
    // An abort is not cleared, and the epoch and answer counts keep growing.
    m_bDeviceGone.store(false);
    m_bStrangerBack.store(false);
    m_ReplyEvent.Reset();
}

void CEngineState::ArmFence(std::uint32_t length) {
    m_nFenceAnswer.store(0);
    m_nFenceLength.store(length);
}

void CEngineState::NoteReadReply(std::uint32_t length) {
    m_nReadReplies.fetch_add(1);
    std::uint32_t armed = length == kReadReplyWithoutData ? m_nFenceLength.load() : length;
    if (armed != 0 && m_nFenceLength.compare_exchange_strong(armed, 0)) {
        m_nFenceAnswer.store(m_nAnswers.load() + 1);  // counted just after this
    }
}

DeviceCode CEngineState::LastDeviceCode() const {
    return UnpackCode(m_DeviceCode.load());
}

void CEngineState::SetLastDeviceCode(const DeviceCode& code) {
    m_DeviceCode.store(PackCode(code));
}

DeviceCode CEngineState::DeviceCodeSlot() const {
    return UnpackCode(m_DeviceCodeSlot.load());
}

void CEngineState::SetDeviceCodeSlot(const DeviceCode& code) {
    m_DeviceCodeSlot.store(PackCode(code));
}

DeviceCode CEngineState::IdentityAnswerCode() const {
    return UnpackCode(m_IdentityAnswerCode.load());
}

void CEngineState::SetIdentityAnswerCode(const DeviceCode& code) {
    m_IdentityAnswerCode.store(PackCode(code));
}

}  // namespace ferd
