// The hand-over between the window thread and JACK's process thread of what our input feeds:
// the sink and the stranger tally, published atomically, and withdrawn only once no cycle uses
// them any more. The process thread assembles System Exclusive messages for the sink. Depends on
// nothing of libjack.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>

#include "midi/jack/rt_semaphore.h"
#include "midi/midi_services.h"
#include "midi/stranger_watch.h"
#include "midi/sysex_assembler.h"

namespace ferd {

class CJackInputHandover {
public:
    // pieceSize: the longest piece handed to a sink.
    explicit CJackInputHandover(std::size_t pieceSize);
    CJackInputHandover(const CJackInputHandover&) = delete;
    CJackInputHandover& operator=(const CJackInputHandover&) = delete;

    // Window thread. The sink from now on (it must outlive its time here); null withdraws it and
    // returns once the process thread has left the old one. A new sink starts at the next
    // message's start.
    void SetSink(const MidiInputSink* sink);
    // Window thread. The tally that counts the messages arriving while a stranger is connected;
    // null withdraws it and returns once the process thread no longer uses the old one.
    void SetTally(StrangerTally* tally);

    // JACK's process thread, around its reading of a cycle's input events. Enter: whether a sink
    // listens (when not, the events are dropped). Guarded: whether a tally counts strangers.
    // Feed: one event; strangers says that a stranger's connection is there this cycle.
    [[nodiscard]] bool Enter();
    [[nodiscard]] bool Guarded() const { return m_pCycleTally != nullptr; }
    void Feed(std::span<const std::uint8_t> event, bool strangers);
    void Leave();

private:
    // Window thread. Returns once the process thread is between cycles or in one that began after
    // the caller's last store of m_pSink or m_pTally.
    void AwaitCycleExit();
    // JACK's process thread: hands a message to the sink and counts it when a stranger is there.
    void Deliver(std::span<const std::uint8_t> message);

    // Published to the process thread; m_bInCycle says that a cycle may be using them (Dekker's
    // order: both sides store, then load, sequentially consistent).
    std::atomic<const MidiInputSink*> m_pSink{nullptr};
    std::atomic<StrangerTally*> m_pTally{nullptr};
    std::atomic<bool> m_bInCycle{false};
    std::atomic<std::uint32_t> m_nSinksSet{0};  // raised before each new sink is published
    // A waiter's wish to hear of the end of the cycle running now, and the process thread's post
    // of it.
    std::atomic<bool> m_bExitWanted{false};
    CRtSemaphore m_CycleExited;

    // Process thread only.
    CSysExAssembler m_Assembler;
    CSysExAssembler::Emit m_Deliver;  // made once: the process thread must not allocate
    const MidiInputSink* m_pCycleSink = nullptr;
    StrangerTally* m_pCycleTally = nullptr;
    std::uint32_t m_nCycleSinks = 0;
    bool m_bCycleStrangers = false;  // a stranger's connection is there this cycle
};

}  // namespace ferd
