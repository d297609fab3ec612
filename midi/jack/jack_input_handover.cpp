// Publishing the input's sink and tally, and waiting out the cycle that may still hold the old.
#include "midi/jack/jack_input_handover.h"

namespace ferd {

CJackInputHandover::CJackInputHandover(std::size_t pieceSize)
    : m_Assembler(pieceSize),
      m_Deliver([this](std::span<const std::uint8_t> message) { Deliver(message); }) {}

void CJackInputHandover::SetSink(const MidiInputSink* sink) {
    m_nSinksSet.fetch_add(1);
    m_pSink.store(sink);
    if (sink == nullptr) {
        AwaitCycleExit();
    }
}

void CJackInputHandover::SetTally(StrangerTally* tally) {
    m_pTally.store(tally);
    if (tally == nullptr) {
        AwaitCycleExit();
    }
}

void CJackInputHandover::AwaitCycleExit() {
    // A cycle that began before the caller's store may still hold the old pointer; one that
    // begins after it reads the new one. A cycle is short and never waits for us: the process
    // thread posts at its end when a wish is there, and whoever takes the wish decides whether a
    // post comes (both sides store, then load, sequentially consistent).
    m_bExitWanted.store(true);
    if (!m_bInCycle.load() && m_bExitWanted.exchange(false)) {
        return;
    }
    m_CycleExited.Wait();
}

bool CJackInputHandover::Enter() {
    m_bInCycle.store(true);
    m_pCycleSink = m_pSink.load();
    m_pCycleTally = m_pTally.load();
    if (const std::uint32_t sinks = m_nSinksSet.load(); sinks != m_nCycleSinks) {
        m_Assembler.Reset();  // a new listener's first message is a whole one
        m_nCycleSinks = sinks;
    }
    return m_pCycleSink != nullptr;
}

void CJackInputHandover::Feed(std::span<const std::uint8_t> event, bool strangers) {
    m_bCycleStrangers = strangers && m_pCycleTally != nullptr;
    m_Assembler.Feed(event, m_Deliver);
}

void CJackInputHandover::Leave() {
    m_pCycleSink = nullptr;
    m_pCycleTally = nullptr;
    m_bInCycle.store(false);
    if (m_bExitWanted.load() && m_bExitWanted.exchange(false)) {
        m_CycleExited.Post();
    }
}

void CJackInputHandover::Deliver(std::span<const std::uint8_t> message) {
    if (m_bCycleStrangers) {
        m_pCycleTally->messages.fetch_add(1, std::memory_order_relaxed);
        m_pCycleTally->epoch.fetch_add(1, std::memory_order_relaxed);
    }
    (*m_pCycleSink)(message);
}

}  // namespace ferd
