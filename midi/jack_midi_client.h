// One JACK client with a MIDI input port, a MIDI output port, or both: the ports of the tool and
// those of the device simulator. System Exclusive messages arriving at the input are assembled
// and handed on; a send places one message into the output's next cycle and waits for it.
#pragma once

#include <semaphore.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "midi/midi_services.h"
#include "midi/sysex_assembler.h"

typedef struct _jack_client jack_client_t;
typedef struct _jack_port jack_port_t;

namespace ferd {

// How long a send waits for the server to take its message; the server runs a cycle every few
// milliseconds, so this is only ever reached when it has stopped.
inline constexpr std::chrono::milliseconds kJackSendLimit{2000};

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
    // JACK's process thread: every System Exclusive message (or piece) at the input.
    MidiInputSink sink;
    // The longest piece handed to the sink; a device may want whole messages of any length.
    std::size_t pieceSize = kMidiInPieceSize;
};

class CJackMidiClient {
public:
    // Null when no JACK server runs (none is started), the name is taken or a port is refused.
    [[nodiscard]] static std::unique_ptr<CJackMidiClient> Open(JackClientOptions options);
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

    // Window thread. Connects our output to another client's input port, or its output to ours.
    [[nodiscard]] bool ConnectOutputTo(const std::string& port);
    [[nodiscard]] bool ConnectInputFrom(const std::string& port);
    // Any thread. Whether our output still reaches that port (false once its client is gone).
    [[nodiscard]] bool OutputConnectedTo(const std::string& port) const;
    // Any thread. How many ports our input or output port is connected to.
    [[nodiscard]] int InputConnections() const;
    [[nodiscard]] int OutputConnections() const;
    // Any thread. False once the server has shut the client down.
    [[nodiscard]] bool Alive() const { return m_bAlive.load(); }

    // One caller at a time. Places the bytes as one event into the output port's buffer of the
    // next cycle and returns when they are there (the caller's bytes are free again). False when
    // the server is gone or took nothing within the limit, or the event does not fit a cycle.
    [[nodiscard]] bool Send(std::span<const std::uint8_t> bytes,
                            std::chrono::milliseconds limit = kJackSendLimit);

private:
    explicit CJackMidiClient(JackClientOptions options);
    // JACK's process thread.
    int Process(std::uint32_t frames);
    // Waits until the server's graph holds the connection of our port with that one.
    [[nodiscard]] bool AwaitConnection(const jack_port_t* ours, const std::string& port) const;
    // A JACK thread, when the server shuts the client down.
    void ShutDown();
    // Process or shutdown: finishes a posted send with its result.
    void FinishSend(void* outputBuffer);

    JackClientOptions m_Options;
    jack_client_t* m_pClient = nullptr;
    jack_port_t* m_pInput = nullptr;
    jack_port_t* m_pOutput = nullptr;
    std::atomic<bool> m_bAlive{true};
    CSysExAssembler m_Assembler;

    // The send hand-over: the sender posts, the process callback takes and finishes it.
    enum SendState : int { kIdle, kPosted, kTaken, kDone };
    std::atomic<int> m_nSendState{kIdle};
    const std::uint8_t* m_pSendData = nullptr;  // written before kPosted, read after kTaken
    std::size_t m_nSendSize = 0;
    bool m_bSendOk = false;  // written before the post of m_SendDone
    sem_t m_SendDone{};
};

}  // namespace ferd
