// One JACK client with a MIDI input port, a MIDI output port, or both: the ports of the tool and
// those of the device simulator. System Exclusive messages arriving at the input are assembled
// and handed on; a send places one message into the output's next cycle and waits for it.
#pragma once

#include <semaphore.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "midi/midi_services.h"
#include "midi/stranger_watch.h"
#include "midi/sysex_assembler.h"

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

struct JackPortName {
    std::string client;  // the name of the client that owns the port
    std::string full;    // "client:port"
};

struct JackClientOptions {
    std::string clientName;
    bool exactName = false;  // fail instead of taking a numbered name when the name is in use
    bool withInput = false;
    bool withOutput = false;
    // JACK's process thread: every System Exclusive message (or piece) at the input. It must
    // neither lock nor allocate: copy into room prepared beforehand (CMessageRing).
    MidiInputSink sink{};
    // The longest piece handed to the sink; a device may want whole messages of any length.
    std::size_t pieceSize = kMidiInPieceSize;
};

// What a client guards once its one port is connected with the device's.
struct JackGuard {
    std::string peer;          // the one port ours may be connected with: the device's
    bool peerIsInput = false;  // the peer is the device's input, which no other output may feed
    std::shared_ptr<StrangerTally> tally;  // never null
};

class CJackMidiClient {
public:
    // Null when no JACK server runs (none is started), the name is taken or a port is refused;
    // failure (when given) says which.
    [[nodiscard]] static std::unique_ptr<CJackMidiClient> Open(JackClientOptions options,
                                                               MidiOpenFailure* failure = nullptr);
    // Deactivates and closes the client: the sink is not called afterwards.
    ~CJackMidiClient();
    CJackMidiClient(const CJackMidiClient&) = delete;
    CJackMidiClient& operator=(const CJackMidiClient&) = delete;

    [[nodiscard]] std::string ClientName() const;
    [[nodiscard]] std::string InputPortName() const;
    [[nodiscard]] std::string OutputPortName() const;

    // Window thread. The MIDI ports of the server that take input (ours to send to) or that give
    // output (ours to receive from), in the server's order.
    [[nodiscard]] std::vector<JackPortName> MidiPorts(bool takingInput) const;

    // Window thread. Connects our output to another client's input port, or its output to ours,
    // and returns once the server runs a graph with the connection in it, so that a message sent
    // at once arrives: None, or why not within the limit.
    [[nodiscard]] MidiOpenFailure ConnectOutput(
        const std::string& port, std::chrono::milliseconds limit = kJackConnectLimit);
    [[nodiscard]] MidiOpenFailure ConnectInput(const std::string& port,
                                               std::chrono::milliseconds limit = kJackConnectLimit);
    [[nodiscard]] bool ConnectOutputTo(const std::string& port) {
        return ConnectOutput(port) == MidiOpenFailure::None;
    }
    [[nodiscard]] bool ConnectInputFrom(const std::string& port) {
        return ConnectInput(port) == MidiOpenFailure::None;
    }
    // Any thread. Whether our output still reaches that port, or that port still reaches our
    // input (false once its client is gone or the connection was broken).
    [[nodiscard]] bool OutputConnectedTo(const std::string& port) const;
    [[nodiscard]] bool InputConnectedFrom(const std::string& port) const;
    // Window thread. Breaks every connection of any client's port, as a patchbay does; false when
    // the port is gone or the server refused.
    [[nodiscard]] bool DisconnectAll(const std::string& port);
    // Any thread but JACK's. Joins or breaks any client's output port and input port, as a
    // patchbay does, without waiting for the graph; false when the server refused.
    [[nodiscard]] bool ConnectPorts(const std::string& source, const std::string& destination);
    [[nodiscard]] bool DisconnectPorts(const std::string& source, const std::string& destination);
    // Any thread but JACK's. The ports any client's port is connected to, in the server's order.
    [[nodiscard]] std::vector<std::string> ConnectionsOf(const std::string& port) const;

    // Window thread, once our port is connected with guard.peer and before anything reads the
    // tally. From then on JACK's notification thread raises the tally's epoch as soon as the
    // server tells of a connection of our port with any other port (or, with peerIsInput, of any
    // other port with the peer), and the process thread counts the messages that arrive while
    // our input has a connection besides the peer's. Cutting them is the caller's (a thread of
    // its own: libjack must not be asked to connect or disconnect from its own callbacks).
    void Guard(JackGuard guard);
    // Any thread. Our port's full name ("client:port"), the input's when we have both.
    [[nodiscard]] std::string OwnPortName() const;
    // Any thread. How many ports our input or output port is connected to.
    [[nodiscard]] int InputConnections() const;
    [[nodiscard]] int OutputConnections() const;
    // Any thread. False once the server has shut the client down.
    [[nodiscard]] bool Alive() const { return m_bAlive.load(); }
    // Any thread. How many connections of our ports the server has told us are broken (their
    // peer's client went, or someone cut them). Told at once, while the graph that the server
    // runs may hold the connection for seconds more: a server in synchronous mode waits for a
    // killed client until its time-out before it runs a graph without it.
    [[nodiscard]] std::uint32_t BrokenConnections() const { return m_nBroken.load(); }

    // One waiting thread at a time. Waits until the server tells of a change of its graph (a port
    // registered or gone, a connection made or broken, the client shut down) or WakeGraphWaiter
    // is called; without a limit it waits as long as it takes. False when the limit passed first.
    bool WaitForGraphChange(std::optional<std::chrono::milliseconds> limit);
    // Any thread. Ends a WaitForGraphChange now (or the next one, when none waits).
    void WakeGraphWaiter();

    // One caller at a time. Places the bytes as one event into the output port's buffer of the
    // next cycle and returns when they are there (the caller's bytes are free again). False when
    // the server is gone or took nothing within the limit, or the event does not fit a cycle.
    [[nodiscard]] bool Send(std::span<const std::uint8_t> bytes,
                            std::chrono::milliseconds limit = kJackSendLimit);

private:
    explicit CJackMidiClient(JackClientOptions options);
    // JACK's process thread.
    int Process(std::uint32_t frames);
    [[nodiscard]] MidiOpenFailure Connect(jack_port_t* ours, bool oursIsOutput,
                                          const std::string& port, std::chrono::milliseconds limit);
    // Waits until the server runs a graph that holds the connection of our port with that one.
    [[nodiscard]] MidiOpenFailure AwaitConnection(const jack_port_t* ours, const std::string& port,
                                                  std::chrono::steady_clock::time_point giveUp);
    // A JACK thread, when the server shuts the client down.
    void ShutDown();
    // JACK's notification thread (or, for a shutdown, any of its threads): only a post.
    void NoteGraphChange();
    // JACK's notification thread: a connection made or broken. A stranger's, once guarded,
    // counts in the epoch; one of ours to the device that broke counts, and a send waiting for a
    // cycle ends at once: nothing it sends would arrive.
    void NoteConnection(std::uint32_t source, std::uint32_t destination, bool connected);
    // JACK's notification thread, once guarded: whether the connection of a and b is a stranger's.
    [[nodiscard]] bool IsStrangers(std::uint32_t a, std::uint32_t b) const;
    // JACK's process thread: hands a message to the sink and counts it when a stranger is there.
    void Deliver(std::span<const std::uint8_t> message);
    // Process or shutdown: finishes a posted send with its result.
    void FinishSend(void* outputBuffer);

    JackClientOptions m_Options;
    jack_client_t* m_pClient = nullptr;
    jack_port_t* m_pInput = nullptr;
    jack_port_t* m_pOutput = nullptr;
    std::atomic<bool> m_bAlive{true};
    std::atomic<std::uint32_t> m_nBroken{0};
    std::atomic<std::uint64_t> m_nCycles{0};  // process cycles run, counted on the process thread
    sem_t m_GraphChanged{};                   // posted by JACK's threads, waited on by one of ours
    CSysExAssembler m_Assembler;
    CSysExAssembler::Emit m_Deliver;  // made once: the process thread must not allocate

    // Written by Guard before m_bGuarded is set, never after; read by JACK's threads after it.
    std::atomic<bool> m_bGuarded{false};
    JackGuard m_Guard;
    std::string m_GuardOurs;
    bool m_bStrangerCycle = false;  // process thread only: our input has a stranger this cycle

    // The send hand-over: the sender posts, the process callback takes and finishes it.
    enum SendState : int { kIdle, kPosted, kTaken, kDone };
    std::atomic<int> m_nSendState{kIdle};
    const std::uint8_t* m_pSendData = nullptr;  // written before kPosted, read after kTaken
    std::size_t m_nSendSize = 0;
    bool m_bSendOk = false;  // written before the post of m_SendDone
    sem_t m_SendDone{};
};

}  // namespace ferd
