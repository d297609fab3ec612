// CMidiInPort: the input of the device that one MidiPort names. Every System Exclusive message it
// receives (or each piece of at most 8192 bytes of a longer one) is queued, up to the queue's
// bounds; short messages never are. A real-time input thread hands its messages over through a ring
// allocated once, which the consumer moves into the queue.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "midi/message_ring.h"
#include "midi/midi_port.h"
#include "midi/midi_services.h"
#include "midi/received_queue.h"
#include "midi/stranger_watch.h"
#include "platform/wake_fd.h"

namespace ferd {

class CMidiInPort {
public:
    // Over the system's MIDI services (RawMIDI and JACK).
    CMidiInPort();
    // Over injected services (tests, the in-process loopback).
    explicit CMidiInPort(std::shared_ptr<IMidiServices> services);
    // Closes the device and frees what is still queued.
    ~CMidiInPort();
    CMidiInPort(const CMidiInPort&) = delete;
    CMidiInPort& operator=(const CMidiInPort&) = delete;

    // Window thread. Opens the port's device as it is now (nothing is listed again). While open:
    // true at once, whatever the port. On failure LastOpenFailure() says why.
    bool Open(const MidiPort& port);
    // Window thread. True when a device was open. Queued messages stay.
    bool Close();
    // Window thread. Why the last Open failed; None after one that succeeded.
    [[nodiscard]] MidiOpenFailure LastOpenFailure() const;

    // Any thread. True once the open device's ports went away; false again after the next Open.
    [[nodiscard]] bool IsDeviceGone() const { return m_bDeviceGone.load(); }
    // Window thread, before Open. Called at most once per Open when the device goes away while
    // open, on a thread of the backend that is never real-time (the RawMIDI reader, the JACK
    // connection's watcher, the loopback's SetPresent caller). It must return soon and must not
    // open or close this port: tell another thread (e.g. CUpdateEngine::NotifyDeviceGone).
    void SetDeviceGoneHandler(std::function<void()> handler);

    // While open, only the device may feed our input: another program's connection to it (JACK;
    // a patchbay's, say) is cut at once and told. Window thread, before Open. Called on the
    // backend's watcher thread (never a real-time one) for each stranger found; it must return
    // soon and must not open or close this port.
    void SetStrangerHandler(std::function<void(const StrangerEvent&)> handler);
    // Any thread. Grows with every stranger seen on our input (as soon as the service tells of
    // it) and every message received while one was connected; never falls, also across opens.
    // The same value before a request and after its answer: no stranger was there in between.
    [[nodiscard]] std::uint64_t StrangerEpoch() const {
        return m_pStrangers->epoch.load(std::memory_order_acquire);
    }
    // Any thread. The strangers seen and cut, and the messages (or pieces) received while one
    // was connected: those are queued like the others, and may be the stranger's.
    [[nodiscard]] StrangerCounts Strangers() const { return CountsOf(*m_pStrangers); }

    // Dispatch thread (the one consumer). The oldest message; its bytes stay valid until it is
    // popped, while the input thread goes on appending. Takes over what a real-time input
    // thread has handed over since the last call.
    [[nodiscard]] std::optional<std::span<const std::uint8_t>> GetFrontMessage();
    // Dispatch thread. Removes the oldest message; nothing when none is queued.
    void PopFrontMessage();
    // Raised by the input thread after each message it queues, so that the consumer can sleep
    // until something arrives. The consumer clears it before it drains the queue.
    [[nodiscard]] CWakeFd& Arrivals() { return m_Arrivals; }

    // Any thread. How many messages could not be queued because the consumer had not yet taken
    // the earlier ones: the queue held kMidiInQueueMessages or kMidiInQueueBytes, or a real-time
    // input thread found the ring in front of it full. Such a message is lost, as one lost on the
    // wire would be, and so is the rest of it when it came in pieces. Never falls.
    [[nodiscard]] std::uint64_t LostMessages() const {
        return m_nLost.load(std::memory_order_relaxed);
    }
    // Any thread. Bytes the open device's input buffer dropped so far because they were read too
    // late (RawMIDI's overruns); 0 when no device is open. Anything but 0 means lost messages.
    [[nodiscard]] std::uint64_t OverrunBytes() const;

    // Any thread. Why the open device is reached by another path than the one chosen; empty when
    // it is not, or when nothing is open.
    [[nodiscard]] std::string Route() const;
    // Any thread. Whether the open device went with its MIDI service (a JACK server that ended).
    [[nodiscard]] bool IsServiceEnded() const;

private:
    // Input thread that is not real-time. Copies the bytes and appends them to the queue; counts
    // the message as lost when the queue is full.
    void Append(std::span<const std::uint8_t> message);
    // Real-time input thread (JACK's process thread). Copies the bytes into the ring: no lock,
    // no allocation; counts the message as lost when the ring is full.
    void AppendRealTime(std::span<const std::uint8_t> message);
    // Input thread: whether a piece continues a message that was lost (and is dropped too).
    [[nodiscard]] bool ContinuesALoss(std::span<const std::uint8_t> message);
    // Input thread: one message lost; the pieces that continue it are dropped as well.
    void CountLoss();
    // Any thread holding m_QueueLock: moves what the ring holds to the queue's end, as far as the
    // queue has room. True when the ring is empty afterwards.
    bool TakeRealTimeMessages();
    // The backend's gone thread (see SetDeviceGoneHandler).
    void OnDeviceGone(int opening);
    // The backend's watcher thread (see SetStrangerHandler).
    void OnStranger(int opening, const StrangerEvent& event);

    std::shared_ptr<IMidiServices> m_pServices;

    // The queue's lock: guards m_Queue and the ring's consumer side. The front entry's bytes are
    // read without it, since only the consumer removes entries and appends leave the others in
    // place. Everything in the queue arrived before everything in the ring.
    std::mutex m_QueueLock;
    CReceivedQueue m_Queue;
    CMessageRing m_Ring;
    // Input thread: after a loss, the pieces that continue the lost message.
    bool m_bSkipToStart = false;
    std::atomic<std::uint64_t> m_nLost{0};
    CWakeFd m_Arrivals;

    mutable std::mutex m_StateMutex;  // guards m_pConnection and m_OpenFailure
    std::unique_ptr<IMidiInputConnection> m_pConnection;
    MidiOpenFailure m_OpenFailure = MidiOpenFailure::None;

    std::atomic<bool> m_bDeviceGone{false};
    std::atomic<int> m_nOpening{0};  // counts Opens, so that a late word of an old one is ignored
    std::mutex m_GoneMutex;          // guards m_GoneHandler
    std::function<void()> m_GoneHandler;
    const std::shared_ptr<StrangerTally> m_pStrangers = std::make_shared<StrangerTally>();
    std::mutex m_StrangerMutex;  // guards m_StrangerHandler
    std::function<void(const StrangerEvent&)> m_StrangerHandler;
};

}  // namespace ferd
