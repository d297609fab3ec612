// CMidiOutPort: the output of the device that one MidiPort names; blocking sends of System
// Exclusive messages.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "midi/midi_port.h"
#include "midi/midi_services.h"
#include "midi/stranger_watch.h"
#include "platform/wait_clock.h"

namespace ferd {

class CMidiOutPort {
public:
    // Over the system's MIDI services (RawMIDI and JACK).
    CMidiOutPort();
    // Over injected services (tests, the in-process loopback).
    explicit CMidiOutPort(std::shared_ptr<IMidiServices> services);
    ~CMidiOutPort();
    CMidiOutPort(const CMidiOutPort&) = delete;
    CMidiOutPort& operator=(const CMidiOutPort&) = delete;

    // Window thread. Opens the port's device as it is now (nothing is listed again). Open on the
    // same port: true at once; on another: closes first. On failure LastOpenFailure() says why.
    bool Open(const MidiPort& port);
    // Window thread. True when a port was open. Does not wait for a send in progress: that send
    // ends on its own, and the device closes after it.
    bool Close();
    // Window thread. Why the last Open failed; None after one that succeeded.
    [[nodiscard]] MidiOpenFailure LastOpenFailure() const;

    // Any thread. True once the open device's ports went away; false again after the next Open.
    [[nodiscard]] bool IsDeviceGone() const { return m_bDeviceGone.load(); }
    // Window thread, before Open. Called at most once per Open when the device goes away while
    // open, on a thread that is never real-time (the JACK connection's watcher, the thread of a
    // send that found the device gone, the loopback's SetPresent caller). It must return soon and
    // must not open or close this port: tell another thread (e.g. CUpdateEngine::NotifyDeviceGone).
    void SetDeviceGoneHandler(std::function<void()> handler);

    // While open, our output feeds the device alone and nothing else feeds the device's input:
    // another program's connection of either kind (JACK; a patchbay's, say) is cut at once and
    // told. Window thread, before Open. Called on the backend's watcher thread (never a
    // real-time one) for each stranger found; it must return soon and must not open or close
    // this port.
    void SetStrangerHandler(std::function<void(const StrangerEvent&)> handler);
    // Any thread. Grows with every stranger seen on our output or the device's input (as soon as
    // the service tells of it); never falls, also across opens. The same value before a request
    // and after its answer: nobody else spoke to the device in between.
    [[nodiscard]] std::uint64_t StrangerEpoch() const {
        return m_pStrangers->epoch.load(std::memory_order_acquire);
    }
    // Window thread, before Open. Told on the backend's watcher thread (never a real-time one)
    // each time the device's MIDI service stops running (a JACK server with no cycle for 2 s); it
    // must return soon and must not open or close this port.
    void SetServiceStallHandler(std::function<void()> handler);
    // Window thread, before Open: the clock on which sends wait and measure their limits (the
    // steady clock when none is given). It outlives the port.
    void SetWaitClock(IWaitClock& clock) { m_pWaitClock = &clock; }
    // Any thread. The time the open device's MIDI service has stood still so far; 0 when closed.
    [[nodiscard]] std::chrono::milliseconds ServiceStalledTime() const;
    // Any thread. Whether the open device went with its MIDI service (a JACK server that ended).
    [[nodiscard]] bool IsServiceEnded() const;

    // Any thread. The strangers seen and cut (messages stays 0: an output receives none).
    [[nodiscard]] StrangerCounts Strangers() const { return CountsOf(*m_pStrangers); }

    // Any thread (worker and timer at once): overlapping sends go out whole, one after the other.
    // Blocks until the service is done with the bytes, or says why not: Gone at once when the
    // device is known to be gone, Refused when closed or empty.
    [[nodiscard]] MidiSendResult SendLongMessage(std::span<const std::uint8_t> message);

    // Any thread. Why the open device is reached by another path than the one chosen; empty when
    // it is not, or when nothing is open.
    [[nodiscard]] std::string Route() const;

private:
    // The backend's gone thread (see SetDeviceGoneHandler).
    void OnDeviceGone(int opening);
    // The backend's watcher thread (see SetStrangerHandler).
    void OnStranger(int opening, const StrangerEvent& event);
    // The backend's watcher thread (see SetServiceStallHandler).
    void OnServiceStall(int opening);

    std::shared_ptr<IMidiServices> m_pServices;

    // Guards m_pConnection, m_Port and m_OpenFailure; never held across a send.
    mutable std::mutex m_StateMutex;
    std::shared_ptr<IMidiOutputConnection> m_pConnection;
    MidiPort m_Port;  // the one last opened
    MidiOpenFailure m_OpenFailure = MidiOpenFailure::None;

    std::atomic<bool> m_bDeviceGone{false};
    std::atomic<int> m_nOpening{0};  // counts Opens, so that a late word of an old one is ignored
    std::mutex m_GoneMutex;          // guards m_GoneHandler
    std::function<void()> m_GoneHandler;
    const std::shared_ptr<StrangerTally> m_pStrangers = std::make_shared<StrangerTally>();
    std::mutex m_StrangerMutex;  // guards m_StrangerHandler
    std::function<void(const StrangerEvent&)> m_StrangerHandler;
    std::mutex m_StallMutex;  // guards m_StallHandler
    std::function<void()> m_StallHandler;
    IWaitClock* m_pWaitClock = &SteadyWaitClock();
    // Serialises sends: a service's send is not safe to call from two threads at once.
    std::mutex m_SendMutex;
};

}  // namespace ferd
