// One JACK client with a MIDI input port, a MIDI output port, or both: the ports of the tool (a
// client for each) and those of the device simulator (one client for both). It opens, registers
// its callbacks and hands each cycle to its parts: the input's hand-over, the send slot, the
// count of cycles; the server's word of changes goes to the graph's changes and the port guards.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "midi/jack/jack_cycle_count.h"
#include "midi/jack/jack_graph_changes.h"
#include "midi/jack/jack_input_handover.h"
#include "midi/jack/jack_open_call.h"
#include "midi/jack/jack_patchbay.h"
#include "midi/jack/jack_port_guard.h"
#include "midi/jack/jack_send_slot.h"
#include "midi/midi_services.h"

typedef struct _jack_client jack_client_t;
typedef struct _jack_port jack_port_t;

namespace ferd {

// How long a send waits for the server to take its message; the server runs a cycle every few
// milliseconds, so this is only ever reached when it has stopped.
inline constexpr std::chrono::milliseconds kJackSendLimit{2000};
// How long a new connection may take to become part of the graph that the server runs. A server
// in synchronous mode stalls for everyone for seconds while another client misbehaves.
inline constexpr std::chrono::milliseconds kJackConnectLimit{15000};

// Every client of this tool is named with this prefix, so that its lists leave them out.
inline constexpr const char* kOwnJackClientPrefix = "FerdUpdator";

struct JackClientOptions {
    std::string clientName;
    bool exactName = false;  // fail instead of taking a numbered name when the name is in use
    bool withInput = false;
    bool withOutput = false;
    // JACK's process thread: every System Exclusive message (or piece) at the input. It must
    // neither lock nor allocate: copy into room prepared beforehand (CMessageRing). May be empty
    // and given later (SetSink): the input then drops what arrives.
    MidiInputSink sink{};
    // The longest piece handed to the sink; a device may want whole messages of any length.
    std::size_t pieceSize = kMidiInPieceSize;
    // The open's calls: libjack's when not given (tests give stand-ins that never return).
    std::optional<JackOpenCalls> openCalls = std::nullopt;
    std::chrono::milliseconds openLimit = kJackOpenLimit;
    // Shared by the opens of one services object: raised while one of them hangs (see
    // JackOpenRequest::stuck). May be null.
    std::shared_ptr<std::atomic<bool>> openStuck = nullptr;
};

class CJackMidiClient {
public:
    // Null when no JACK server runs (none is started), the name is taken, a port is refused or
    // the open did not return within kJackOpenLimit; failure (when given) says which.
    [[nodiscard]] static std::unique_ptr<CJackMidiClient> Open(JackClientOptions options,
                                                               MidiOpenFailure* failure = nullptr);
    // Deactivates and closes the client: the sink is not called afterwards.
    ~CJackMidiClient();
    CJackMidiClient(const CJackMidiClient&) = delete;
    CJackMidiClient& operator=(const CJackMidiClient&) = delete;

    // Any thread. Our ports' full names ("client:port"); empty for a port we do not have.
    [[nodiscard]] const std::string& InputPortName() const { return m_InputName; }
    [[nodiscard]] const std::string& OutputPortName() const { return m_OutputName; }
    // Any thread but JACK's. Every client's ports, through this client.
    [[nodiscard]] const CJackPatchbay& Patchbay() const { return m_Patchbay; }
    // Any thread but JACK's process thread. The server's graph changes as this client is told.
    [[nodiscard]] CJackGraphChanges& Graph() { return m_Graph; }

    // Window thread. Connects our output to another client's input port, or its output to ours,
    // and returns once the server runs a graph with the connection in it, so that a message sent
    // at once arrives: None, or why not within the limit.
    [[nodiscard]] MidiOpenFailure ConnectOutput(
        const std::string& port, std::chrono::milliseconds limit = kJackConnectLimit);
    [[nodiscard]] MidiOpenFailure ConnectInput(const std::string& port,
                                               std::chrono::milliseconds limit = kJackConnectLimit);
    // Any thread. Whether our output still reaches that port, or that port still reaches our
    // input (false once its client is gone or the connection was broken).
    [[nodiscard]] bool OutputConnectedTo(const std::string& port) const;
    [[nodiscard]] bool InputConnectedFrom(const std::string& port) const;
    // Any thread. How many ports our output port is connected to.
    [[nodiscard]] int OutputConnections() const;
    // Any thread. Whether the server has told us that the connection of our output (or input)
    // with the port it was last connected to (ConnectOutput, ConnectInput) is broken: the peer's
    // client went, or someone cut it. Told at once, while the graph that the server runs may
    // hold the connection for seconds more: a server in synchronous mode waits for a killed
    // client until its time-out before it runs a graph without it.
    [[nodiscard]] bool ConnectionBroken(bool output) const {
        return (output ? m_OutputGuard : m_InputGuard).Broken();
    }

    // Window thread, once our port is connected with guard.peer and before anything reads the
    // tally. From then on JACK's notification thread raises the tally's epoch as soon as the
    // server tells of a connection of our port with any other port (or, with peerIsInput, of any
    // other port with the peer), and the process thread counts the messages that arrive while
    // our input has a connection besides the peer's. Cutting them is the caller's (a thread of
    // its own: libjack must not be asked to connect or disconnect from its own callbacks). Each
    // of our two ports has a guard of its own.
    void Guard(JackGuard guard);
    // Window thread. Ends the guard of our output or input and forgets the connection that port
    // was made for: its breaks count no more. Returns once the process thread no longer uses
    // the guard's tally.
    void Unguard(bool output);

    // Window thread. The input's sink from now on (it must outlive its time here); null
    // withdraws it and returns once the process thread has left the old one. A new sink starts
    // at the next message's start.
    void SetSink(const MidiInputSink* sink) { m_Input.SetSink(sink); }

    // Window thread. Takes our output or input for one connection: false when another holds it.
    [[nodiscard]] bool Claim(bool output);
    void Release(bool output);
    // Any thread. False once the server has shut the client down.
    [[nodiscard]] bool Alive() const { return m_bAlive.load(); }
    // Any thread. True once the server itself ended (it was stopped, killed or crashed), set
    // before Alive() turns false.
    [[nodiscard]] bool ServerEnded() const { return m_bServerEnded.load(); }
    // Any thread. How many process cycles the server has run for this client.
    [[nodiscard]] std::uint64_t Cycles() const { return m_Cycles.Count(); }

    // One caller at a time. Places the bytes as one event into the output port's buffer of the
    // next cycle and returns when they are there (the caller's bytes are free again). False when
    // the server is gone or took nothing within the limit, or the event does not fit a cycle.
    // With notBefore, no cycle of ours numbered lower takes them (a device's answer leaves in a
    // cycle after its request's, however fast its thread is).
    [[nodiscard]] bool Send(std::span<const std::uint8_t> bytes,
                            std::chrono::milliseconds limit = kJackSendLimit,
                            std::uint64_t notBefore = 0) {
        return Post(bytes, limit, notBefore) == MidiSendResult::Sent;
    }
    // As Send, saying why it failed: the server or the device's connection went (Gone), no cycle
    // came within the limit (TimedOut), or the event did not fit the cycle's buffer (Refused).
    [[nodiscard]] MidiSendResult Post(std::span<const std::uint8_t> bytes,
                                      std::chrono::milliseconds limit = kJackSendLimit,
                                      std::uint64_t notBefore = 0,
                                      IWaitClock& clock = SteadyWaitClock());
    // The sending thread, after a Send that returned true: the cycle that took the message.
    [[nodiscard]] JackCycle LastSendCycle() const { return m_Sends.LastCycle(); }
    // JACK's process thread (a sink may call it): the cycle running now.
    [[nodiscard]] JackCycle CurrentCycle() const { return m_Cycle; }

private:
    explicit CJackMidiClient(JackClientOptions options);
    // Window thread, in Open: the callbacks, before the client is activated.
    void SetCallbacks();
    // JACK's process thread.
    int Process(std::uint32_t frames);
    // JACK's process thread: the cycle's input events to the hand-over.
    void ReadInput(std::uint32_t frames);
    [[nodiscard]] MidiOpenFailure Connect(jack_port_t* ours, bool oursIsOutput,
                                          const std::string& port, std::chrono::milliseconds limit);
    // Waits until the server runs a graph that holds the connection of our port with that one.
    [[nodiscard]] MidiOpenFailure AwaitConnection(const jack_port_t* ours, const std::string& port,
                                                  std::chrono::steady_clock::time_point giveUp);
    // A JACK thread, when the server shuts the client down; serverEnded when the server itself
    // goes, not only our client.
    void ShutDown(bool serverEnded);
    // JACK's notification thread: a connection made or broken. A stranger's, once guarded,
    // counts in the epoch; one of ours to the device that broke counts, and for the output a send
    // waiting for a cycle ends at once: nothing it sends would arrive.
    void NoteConnection(std::uint32_t source, std::uint32_t destination, bool connected);

    JackClientOptions m_Options;
    jack_client_t* m_pClient = nullptr;
    jack_port_t* m_pInput = nullptr;
    jack_port_t* m_pOutput = nullptr;
    std::string m_InputName;   // set before the client is activated
    std::string m_OutputName;  // the same
    CJackPatchbay m_Patchbay{nullptr};
    std::atomic<bool> m_bAlive{true};
    std::atomic<bool> m_bServerEnded{false};
    std::atomic<bool> m_bInputClaimed{false};
    std::atomic<bool> m_bOutputClaimed{false};

    CJackGraphChanges m_Graph;
    CJackPortGuard m_InputGuard;
    CJackPortGuard m_OutputGuard;
    CJackInputHandover m_Input;
    CJackSendSlot m_Sends;
    CJackCycleCount m_Cycles;
    // The process thread's: the cycle it runs, and the period's length.
    JackCycle m_Cycle;
    std::uint32_t m_nPeriodFrames = 0;
    std::uint64_t m_nPeriodMicros = 0;
};

}  // namespace ferd
