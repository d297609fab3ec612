// The hand-over of one message from a sending thread to JACK's process thread, which writes it
// into a cycle's output buffer; the sender waits until it is written. Depends on nothing of
// libjack: the process thread passes its own write.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <span>

#include "midi/jack/jack_cycle_count.h"
#include "midi/jack/rt_semaphore.h"
#include "midi/midi_services.h"
#include "platform/wait_clock.h"

namespace ferd {

class CJackSendSlot {
public:
    // One caller at a time, not JACK's process thread. Hands the bytes to the next cycle numbered
    // notBefore or later and returns once one has written them (the caller's bytes are free
    // again): Sent; Refused when the write failed (the event does not fit the cycle's buffer);
    // TimedOut when no cycle took them within the limit, measured on clock; Gone when ended or
    // aborted meanwhile.
    [[nodiscard]] MidiSendResult Post(std::span<const std::uint8_t> bytes,
                                      std::chrono::milliseconds limit, std::uint64_t notBefore,
                                      IWaitClock& clock = SteadyWaitClock());
    // JACK's process thread, once a cycle: a waiting message that this cycle may take is passed
    // to write (bool(std::span<const std::uint8_t>), which must neither lock nor allocate) and
    // finished with its result.
    template <class Write>
    void Take(const JackCycle& cycle, Write&& write) {
        if (cycle.number < m_nNotBefore.load(std::memory_order_relaxed) || !Claim()) {
            return;
        }
        const bool written = write(std::span<const std::uint8_t>(m_pData, m_nSize));
        m_LastCycle = cycle;
        Finish(written ? MidiSendResult::Sent : MidiSendResult::Refused);
    }
    // JACK's notification thread or any other (the device's connection broke): a waiting message
    // is finished as Gone, since nothing it carries would arrive.
    void Abort();
    // Any thread (the server shut the client down): as Abort, and every later Post is Gone.
    void End();

    // The sending thread, after a Post that returned Sent: the cycle that took the message.
    [[nodiscard]] JackCycle LastCycle() const { return m_LastCycle; }

private:
    // The process thread or an aborting one: takes the waiting message for itself.
    [[nodiscard]] bool Claim();
    void Finish(MidiSendResult result);

    enum State : int { kIdle, kPosted, kTaken, kDone };
    std::atomic<int> m_nState{kIdle};
    std::atomic<bool> m_bEnded{false};
    const std::uint8_t* m_pData = nullptr;  // written before kPosted, read after kTaken
    std::size_t m_nSize = 0;
    std::atomic<std::uint64_t> m_nNotBefore{0};      // the first cycle that may take it
    MidiSendResult m_Result = MidiSendResult::Sent;  // written before kDone and the post
    JackCycle m_LastCycle;                           // the same
    CRtSemaphore m_Done;
};

}  // namespace ferd
