// One JACK client with a MIDI input port, a MIDI output port, or both: the ports of the tool (a
// client for each) and those of the device simulator (one client for both). System Exclusive
// messages arriving at the input are assembled and handed on; a send places one message into the
// output's next cycle and waits for it.
#pragma once

#include <semaphore.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "midi/jack/jack_open_call.h"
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
    std::vector<std::string>
        aliases{};  // the port's other names (a bridge's say what it stands for)
};

// One cycle of the server as a client saw it: its number among the client's cycles (from 1) and
// its time, from its process callback's start to one period later (microseconds, jack_get_time).
struct JackCycle {
    std::uint64_t number = 0;
    std::uint64_t startMicros = 0;
    std::uint64_t endMicros = 0;
};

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

// What a client guards once one of its ports is connected with the device's.
struct JackGuard {
    std::string peer;  // the one port ours may be connected with: the device's
    // The peer is the device's input, which no other output may feed: our output is guarded;
    // else our input.
    bool peerIsInput = false;
    std::shared_ptr<StrangerTally> tally;  // never null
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
    void SetSink(const MidiInputSink* sink);

    // Window thread. Takes our output or input for one connection: false when another holds it.
    [[nodiscard]] bool Claim(bool output);
    void Release(bool output);
    // Any thread. Our port's full name ("client:port"), the input's when we have both.
    [[nodiscard]] std::string OwnPortName() const;
    // Any thread. How many ports our input or output port is connected to.
    [[nodiscard]] int InputConnections() const;
    [[nodiscard]] int OutputConnections() const;
    // Any thread. False once the server has shut the client down.
    [[nodiscard]] bool Alive() const { return m_bAlive.load(); }
    // Any thread. True once the server itself ended (it was stopped, killed or crashed), set
    // before Alive() turns false.
    [[nodiscard]] bool ServerEnded() const { return m_bServerEnded.load(); }
    // Any thread. How many process cycles the server has run for this client.
    [[nodiscard]] std::uint64_t Cycles() const { return m_nCycles.load(std::memory_order_acquire); }
    // Any thread. Whether the server has told us that the connection of our output (or input)
    // with the port it was last connected to (ConnectOutput, ConnectInput) is broken: the peer's
    // client went, or someone cut it. Told at once, while the graph that the server runs may
    // hold the connection for seconds more: a server in synchronous mode waits for a killed
    // client until its time-out before it runs a graph without it.
    [[nodiscard]] bool ConnectionBroken(bool output) const {
        return (output ? m_Out : m_In).broken.load();
    }

    // Any thread but JACK's; any number of waiters. How many changes of the server's graph have
    // been told so far (a port registered or gone, a connection made or broken, the client shut
    // down, a WakeGraphWaiters).
    [[nodiscard]] std::uint64_t GraphChanges() const;
    // Waits until GraphChanges() differs from seen; without a limit as long as it takes. False
    // when the limit passed first.
    bool WaitForGraphChange(std::uint64_t seen, std::optional<std::chrono::milliseconds> limit);
    // The same for changes from now on.
    bool WaitForGraphChange(std::optional<std::chrono::milliseconds> limit) {
        return WaitForGraphChange(GraphChanges(), limit);
    }
    // Any thread but JACK's process thread. Wakes every waiter now.
    void WakeGraphWaiters();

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
    // As Send, saying why it failed: the server went (Gone), no cycle came within the limit
    // (TimedOut), or the event did not fit the cycle's buffer (Refused).
    [[nodiscard]] MidiSendResult Post(std::span<const std::uint8_t> bytes,
                                      std::chrono::milliseconds limit = kJackSendLimit,
                                      std::uint64_t notBefore = 0);
    // The sending thread, after a Send that returned true: the cycle that took the message.
    [[nodiscard]] JackCycle LastSendCycle() const { return m_LastSendCycle; }
    // JACK's process thread (a sink may call it): the cycle running now.
    [[nodiscard]] JackCycle CurrentCycle() const { return m_Cycle; }

private:
    explicit CJackMidiClient(JackClientOptions options);
    // JACK's process thread.
    int Process(std::uint32_t frames);
    [[nodiscard]] MidiOpenFailure Connect(jack_port_t* ours, bool oursIsOutput,
                                          const std::string& port, std::chrono::milliseconds limit);
    // Waits until the server runs a graph that holds the connection of our port with that one.
    [[nodiscard]] MidiOpenFailure AwaitConnection(const jack_port_t* ours, const std::string& port,
                                                  std::chrono::steady_clock::time_point giveUp);
    // A JACK thread, when the server shuts the client down; serverEnded when the server itself
    // goes, not only our client.
    void ShutDown(bool serverEnded);
    // JACK's notification thread (or, for a shutdown, the thread that found the server gone, when
    // no cycle runs any more): wakes every waiter.
    void NoteGraphChange();
    // JACK's notification thread: a connection made or broken. A stranger's, once guarded,
    // counts in the epoch; one of ours to the device that broke counts, and for the output a send
    // waiting for a cycle ends at once: nothing it sends would arrive.
    void NoteConnection(std::uint32_t source, std::uint32_t destination, bool connected);
    // What one of our ports is for. The strings and flags are under m_WatchMutex.
    struct PortWatch {
        std::string ours;    // our port's full name
        std::string target;  // the port it was last connected to; empty once forgotten
        bool armed = false;  // the server told of that connection: a break of it counts
        bool guarded = false;
        JackGuard guard;
        std::atomic<bool> broken{false};  // read by any thread
    };
    // JACK's notification thread, under m_WatchMutex: whether the connection of the ports named
    // a and b is a stranger's for that guard.
    [[nodiscard]] static bool IsStrangers(const PortWatch& watch, std::string_view a,
                                          std::string_view b);
    // Window thread, before a connection of ours is asked for: it is the one whose break counts.
    void Expect(PortWatch& watch, const std::string& port, bool connectedAlready);
    // Window thread. Returns once the process thread is between cycles or in one that began after
    // the caller's last store of m_pSink or m_pInputTally.
    void AwaitCycleExit();
    // One thread at a time, not JACK's. Waits until the process thread has run our cycle
    // numbered cycle: false when giveUp passed first or the server shut us down.
    [[nodiscard]] bool AwaitCycle(std::uint64_t cycle,
                                  std::chrono::steady_clock::time_point giveUp);
    // JACK's process thread: hands a message to the sink and counts it when a stranger is there.
    void Deliver(std::span<const std::uint8_t> message);
    // Process or shutdown: finishes a posted send with its result.
    void FinishSend(void* outputBuffer);

    JackClientOptions m_Options;
    jack_client_t* m_pClient = nullptr;
    jack_port_t* m_pInput = nullptr;
    jack_port_t* m_pOutput = nullptr;
    std::atomic<bool> m_bAlive{true};
    std::atomic<bool> m_bServerEnded{false};
    std::atomic<std::uint64_t> m_nCycles{0};  // process cycles run, counted on the process thread

    mutable std::mutex m_GraphMutex;  // JACK's notification thread may take it, the process not
    std::condition_variable m_GraphChanged;
    std::uint64_t m_nGraphChanges = 0;

    std::mutex m_WatchMutex;  // taken by JACK's notification thread, never by the process thread
    PortWatch m_In;
    PortWatch m_Out;
    std::atomic<bool> m_bInputClaimed{false};
    std::atomic<bool> m_bOutputClaimed{false};

    // The input's hand-over to the process thread: the sink and the guard's tally, published
    // atomically; m_bInCycle says that a cycle may be using them (Dekker's order: both sides
    // store, then load, sequentially consistent).
    std::atomic<const MidiInputSink*> m_pSink{nullptr};
    std::atomic<StrangerTally*> m_pInputTally{nullptr};
    std::atomic<bool> m_bInCycle{false};
    // A waiter's wish to hear of the end of the cycle running now (AwaitCycleExit), and the
    // process thread's post of it: a semaphore, since the process thread must not lock.
    std::atomic<bool> m_bExitWanted{false};
    sem_t m_CycleExited{};
    // The cycle a waiter waits for (0: none), and the process thread's post once it ran it.
    std::atomic<std::uint64_t> m_nCycleWanted{0};
    sem_t m_CycleReached{};
    std::atomic<std::uint32_t> m_nSinksSet{0};  // raised before each new sink is published
    // Process thread only.
    CSysExAssembler m_Assembler;
    CSysExAssembler::Emit m_Deliver;  // made once: the process thread must not allocate
    const MidiInputSink* m_pCycleSink = nullptr;
    std::uint32_t m_nCycleSinks = 0;
    StrangerTally* m_pCycleStrangers = nullptr;  // set while our input has a stranger this cycle

    // The send hand-over: the sender posts, the process callback takes and finishes it.
    enum SendState : int { kIdle, kPosted, kTaken, kDone };
    std::atomic<int> m_nSendState{kIdle};
    const std::uint8_t* m_pSendData = nullptr;  // written before kPosted, read after kTaken
    std::size_t m_nSendSize = 0;
    std::atomic<std::uint64_t> m_nSendNotBefore{0};  // the first cycle that may take it
    bool m_bSendOk = false;                          // written before the post of m_SendDone
    JackCycle m_LastSendCycle;                       // the same
    // The process thread's: the cycle it runs, and the period's length.
    JackCycle m_Cycle;
    std::uint32_t m_nPeriodFrames = 0;
    std::uint64_t m_nPeriodMicros = 0;
    sem_t m_SendDone{};
};

}  // namespace ferd
