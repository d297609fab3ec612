// The send slot's states: idle, posted by the sender, taken by a cycle (or an abort), done.
#include "midi/jack/jack_send_slot.h"

namespace ferd {

MidiSendResult CJackSendSlot::Post(std::span<const std::uint8_t> bytes,
                                   std::chrono::milliseconds limit, std::uint64_t notBefore,
                                   IWaitClock& clock) {
    if (m_bEnded.load()) {
        return MidiSendResult::Gone;
    }
    m_pData = bytes.data();
    m_nSize = bytes.size();
    m_nNotBefore.store(notBefore, std::memory_order_relaxed);
    // Stored, then the end looked at, as End stores the end, then looks at the state.
    m_nState.store(kPosted);
    int posted = kPosted;
    if (m_bEnded.load() && m_nState.compare_exchange_strong(posted, kIdle)) {
        return MidiSendResult::Gone;  // ended just now: no cycle will come
    }
    const bool taken =
        clock.Wait(limit, [this](std::chrono::microseconds time) { return m_Done.WaitFor(time); });
    if (!taken) {
        int expected = kPosted;
        if (m_nState.compare_exchange_strong(expected, kIdle)) {
            return MidiSendResult::TimedOut;  // withdrawn before any cycle took it
        }
        m_Done.Wait();  // a cycle has just taken it and finishes it at once
    }
    // The acquire pairs with Finish's release: the semaphore orders them as well, but not for
    // every tool that checks threads.
    const bool done = m_nState.load(std::memory_order_acquire) == kDone;
    const MidiSendResult result = done ? m_Result : MidiSendResult::Refused;
    m_nState.store(kIdle, std::memory_order_release);
    return result;
}

bool CJackSendSlot::Claim() {
    // Sequentially consistent: End's look at the state after its store of the end.
    int expected = kPosted;
    return m_nState.compare_exchange_strong(expected, kTaken);
}

void CJackSendSlot::Finish(MidiSendResult result) {
    m_Result = result;
    m_nState.store(kDone, std::memory_order_release);
    m_Done.Post();
}

void CJackSendSlot::Abort() {
    if (Claim()) {
        Finish(MidiSendResult::Gone);
    }
}

void CJackSendSlot::End() {
    m_bEnded.store(true);
    Abort();
}

}  // namespace ferd
