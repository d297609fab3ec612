// A MIDI backend inside the process, for tests and for running the engine against an in-process
// device: named fake ports, a "device" function per output port that receives every message sent
// to it, and input ports into which a test pushes bytes from any thread. The product never names
// it: tests put it in a backend list of their own.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "midi/midi_backend.h"
#include "midi/sysex_assembler.h"

namespace ferd {

class CLoopbackBackend : public IMidiBackend {
public:
    // Runs on the sending thread, inside the send, with the bytes of one send (a whole message).
    using DeviceFunction = std::function<void(std::span<const std::uint8_t>)>;

    // The backend must outlive the connections it opens (the ports hold it, so they do). Its
    // name is its ports' backend.
    explicit CLoopbackBackend(std::string name = "loopback") : m_Name(std::move(name)) {}
    CLoopbackBackend(const CLoopbackBackend&) = delete;
    CLoopbackBackend& operator=(const CLoopbackBackend&) = delete;

    // Any thread. Adds a port at the end of its list; the result identifies it.
    int AddInput(std::string name);
    int AddOutput(std::string name, DeviceFunction device = {});
    // Any thread. Replaces the device function of an output port.
    void SetDevice(int outputId, DeviceFunction device);

    // Any thread. Hands bytes to an input port as its device would send them: a whole message or
    // any part of a byte stream (running status, real-time bytes, pieces of System Exclusive).
    // False when the port is not open or its device is gone.
    bool Push(int inputId, std::span<const std::uint8_t> bytes);

    // Any thread. A vanished device leaves the lists; opening it fails and so do sends to it. An
    // open connection to it is cut, and its gone handler runs on this thread, inside this call,
    // with the services' lock held (it must not call the services).
    void SetPresent(int portId, bool present);

    // Any thread. Every send to the output from now on ends with result; only Sent (the first
    // setting) hands the bytes to its device. Another result comes after wait on the clock the
    // connection was given, as a stalled output waits out its limit.
    void SetSendResult(int outputId, MidiSendResult result,
                       std::chrono::milliseconds wait = std::chrono::milliseconds{0});

    // Any thread. Counts bytes as dropped by an input's buffer, as a RawMIDI overrun would tell
    // them (nothing is dropped: a test pushes what arrives).
    void AddOverruns(int inputId, std::uint64_t bytes);

    // Any thread. The port as a listing gives it (the name as added, not numbered).
    [[nodiscard]] MidiPort PortOf(int portId) const;

    // Any thread. What a test checks: whether a port is open, and how often it was opened.
    [[nodiscard]] bool IsOpen(int portId) const;
    [[nodiscard]] int OpenCount(int portId) const;

    // Any thread, before an input opens. Has the inputs opened from now on treated as if their
    // sink ran on a real-time thread, as JACK's does, so that tests reach that path.
    void SetRealTimeInputs(bool realTime);
    bool InputIsRealTime() const override;
    // Any thread. The server name that every port of this backend reports (none at first), as
    // two JACK servers would.
    void SetServerName(std::string name);
    // Any thread. Tells the open connection of an output that its service stopped running, as a
    // JACK server's cycle watch would, on the caller's thread.
    void Stall(int outputId);
    // Any thread. Whether the connections say their service ended (for a device that vanishes
    // with it); false at first.
    void SetServiceEnded(bool ended) { m_bServiceEnded.store(ended); }
    // Any thread. What the listings say they left out from now on, as a JACK server that did
    // not answer would (None at first).
    void SetListingFailure(MidiOpenFailure failure) { m_ListingFailure.store(failure); }
    MidiOpenFailure ListingFailure() const override { return m_ListingFailure.load(); }
    // Any thread. While held, every listing, open and close waits at its start until the hold
    // ends, as a MIDI service that takes its time would; HeldCalls counts the calls waiting now.
    void Hold(bool held);
    [[nodiscard]] int HeldCalls() const;

    std::string_view Name() const override { return m_Name; }
    std::vector<MidiPort> List(PortDirection direction) override;
    // Its name, the server and the port's id.
    DeviceKey KeyOf(const MidiPort& port) const override;
    // Nobody else can join a loopback port: strangers are never told.
    MidiOpenResult<IMidiInputConnection> OpenInput(const MidiPort& port, MidiInputSink sink,
                                                   DeviceGoneHandler gone,
                                                   StrangerWatch strangers) override;
    MidiOpenResult<IMidiOutputConnection> OpenOutput(const MidiPort& port, DeviceGoneHandler gone,
                                                     StrangerWatch strangers) override;

private:
    class CInput;
    class COutput;
    struct Port {
        std::string name;
        bool isInput = false;
        bool present = true;
        int openCount = 0;
        std::uint64_t overruns = 0;
        DeviceFunction device;
        // One open at a time per port; a vanished device cuts its open connection for good.
        bool open = false;
        int generation = 0;
        MidiInputSink sink;
        DeviceGoneHandler gone;
        std::function<void()> stalled;  // the open output's service watch
        MidiSendResult sendResult = MidiSendResult::Sent;
        std::chrono::milliseconds sendWait{0};
        std::unique_ptr<CSysExAssembler> assembler;
    };

    // Holding m_Mutex: marks the port of that id and direction open; null when it is not there
    // or already open, with failure saying which.
    Port* Claim(int id, bool input, DeviceGoneHandler gone, MidiOpenFailure& failure);
    void Close(int id, int generation);
    void Watch(int id, int generation, std::function<void()> stalled);
    MidiSendResult Send(int id, int generation, std::span<const std::uint8_t> bytes,
                        IWaitClock& clock);
    std::uint64_t Overruns(int id) const;
    // Any thread but under no lock of the backend's: returns once no hold is set.
    void WaitWhileHeld();

    // Guards m_Ports, m_bRealTimeInputs and m_ServerName; held while an input's sink or a gone
    // handler runs, so that neither is called for a connection that has closed.
    const std::string m_Name;
    mutable std::mutex m_Mutex;
    std::map<int, Port> m_Ports;
    int m_nNextId = 1;
    bool m_bRealTimeInputs = false;
    std::string m_ServerName;
    std::atomic<MidiOpenFailure> m_ListingFailure{MidiOpenFailure::None};
    std::atomic<bool> m_bServiceEnded{false};
    // The hold: apart from m_Mutex, so that what a held call waits for never waits for it.
    mutable std::mutex m_HoldMutex;
    std::condition_variable m_HoldChanged;
    bool m_bHeld = false;  // guarded by m_HoldMutex
    int m_nHeldCalls = 0;  // guarded by m_HoldMutex
};

}  // namespace ferd
