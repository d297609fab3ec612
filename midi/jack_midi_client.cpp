// The JACK client: registration, the process callback and the hand-over of sends to it.
#include "midi/jack_midi_client.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <time.h>

#include <cerrno>
#include <mutex>
#include <thread>

namespace ferd {

namespace {

void Quiet(const char*) {}

// libjack prints every failed connection attempt; a tool that merely looks for a server must not
// litter the terminal. Failures are reported through results instead.
void SilenceJackOnce() {
    // libjack's handlers hold for the whole process, so setting them once is enough, but it must
    // happen before the first jack_client_open.
    static std::once_flag once;
    std::call_once(once, [] {
        jack_set_error_function(Quiet);
        jack_set_info_function(Quiet);
    });
}

// An absolute time for sem_clockwait, which must name the same clock. Adding in nanoseconds before
// splitting keeps tv_nsec below one second: 10.7 s plus 500 ms gives {11, 200000000}.
timespec MonotonicDeadline(std::chrono::milliseconds limit) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const auto total = std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec) +
                       std::chrono::duration_cast<std::chrono::nanoseconds>(limit);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(total);
    return {static_cast<time_t>(seconds.count()), static_cast<long>((total - seconds).count())};
}

}  // namespace

// Each early return destroys the half-built client, and its destructor closes what was opened.
// Ports and callbacks are set before jack_activate, so Process finds the port pointers final. The
// callbacks keep the object's address, which stays the same when the unique_ptr is moved.
std::unique_ptr<CJackMidiClient> CJackMidiClient::Open(JackClientOptions options) {
    SilenceJackOnce();
    std::unique_ptr<CJackMidiClient> client(new CJackMidiClient(std::move(options)));
    const JackClientOptions& o = client->m_Options;
    const int flags = JackNoStartServer | (o.exactName ? JackUseExactName : 0);
    jack_status_t status{};
    client->m_pClient =
        jack_client_open(o.clientName.c_str(), static_cast<jack_options_t>(flags), &status);
    if (client->m_pClient == nullptr) {
        return nullptr;
    }
    if (o.withInput) {
        client->m_pInput =
            jack_port_register(client->m_pClient, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    }
    if (o.withOutput) {
        client->m_pOutput = jack_port_register(client->m_pClient, "out", JACK_DEFAULT_MIDI_TYPE,
                                               JackPortIsOutput, 0);
    }
    // An input without a sink is refused as well, because Process passes the sink on without
    // checking it.
    if ((o.withInput && client->m_pInput == nullptr) ||
        (o.withOutput && client->m_pOutput == nullptr) || (o.withInput && !o.sink)) {
        return nullptr;
    }
    jack_set_process_callback(
        client->m_pClient,
        [](jack_nframes_t frames, void* self) {
            return static_cast<CJackMidiClient*>(self)->Process(frames);
        },
        client.get());
    jack_on_shutdown(
        client->m_pClient, [](void* self) { static_cast<CJackMidiClient*>(self)->ShutDown(); },
        client.get());
    if (jack_activate(client->m_pClient) != 0) {
        return nullptr;
    }
    return client;
}

CJackMidiClient::CJackMidiClient(JackClientOptions options)
    : m_Options(std::move(options)), m_Assembler(m_Options.pieceSize) {
    // Starts at zero: a send blocks until FinishSend posts. Between sends the count must be zero
    // again.
    sem_init(&m_SendDone, 0, 0);
}

CJackMidiClient::~CJackMidiClient() {
    if (m_pClient != nullptr) {
        // Deactivation waits for a cycle in progress; no callback runs after it.
        jack_deactivate(m_pClient);
        jack_client_close(m_pClient);
    }
    // Only after the client is closed, as its callbacks may post to the semaphore.
    sem_destroy(&m_SendDone);
}

std::string CJackMidiClient::ClientName() const {
    return jack_get_client_name(m_pClient);
}

std::string CJackMidiClient::InputPortName() const {
    return m_pInput ? jack_port_name(m_pInput) : "";
}

std::string CJackMidiClient::OutputPortName() const {
    return m_pOutput ? jack_port_name(m_pOutput) : "";
}

std::vector<JackPortName> CJackMidiClient::MidiPorts(bool takingInput) const {
    std::vector<JackPortName> ports;
    const char** names = jack_get_ports(m_pClient, nullptr, JACK_DEFAULT_MIDI_TYPE,
                                        takingInput ? JackPortIsInput : JackPortIsOutput);
    if (names == nullptr) {
        return ports;
    }
    for (const char** name = names; *name != nullptr; ++name) {
        const jack_port_t* port = jack_port_by_name(m_pClient, *name);
        if (port == nullptr) {
            continue;  // gone since the list was made
        }
        const std::string full = *name;
        const std::string shortName = jack_port_short_name(port);
        // Keeps the subtraction below from wrapping around. For "Midi-Bridge:out 1" it is 17 - 5 -
        // 1 = 11 characters, "Midi-Bridge".
        if (shortName.size() + 1 > full.size()) {
            continue;
        }
        ports.push_back({full.substr(0, full.size() - shortName.size() - 1), full});
    }
    // The list belongs to libjack and is released with its own function; the names were copied
    // into strings before.
    jack_free(static_cast<void*>(names));
    return ports;
}

// jack_connect takes the source first, then the destination, hence the swapped arguments in
// ConnectInputFrom. It returns EEXIST for a connection that already exists, so connecting twice
// gives false.
bool CJackMidiClient::ConnectOutputTo(const std::string& port) {
    return m_pOutput && Alive() &&
           jack_connect(m_pClient, jack_port_name(m_pOutput), port.c_str()) == 0 &&
           AwaitConnection(m_pOutput, port);
}

bool CJackMidiClient::ConnectInputFrom(const std::string& port) {
    return m_pInput && Alive() &&
           jack_connect(m_pClient, port.c_str(), jack_port_name(m_pInput)) == 0 &&
           AwaitConnection(m_pInput, port);
}

bool CJackMidiClient::AwaitConnection(const jack_port_t* ours, const std::string& port) const {
    // The server makes a new connection part of its graph at the start of a cycle; until then
    // the connection is not seen, and a message sent at once would go nowhere.
    const auto giveUp = std::chrono::steady_clock::now() + kJackSendLimit;
    while (jack_port_connected_to(ours, port.c_str()) == 0) {
        if (!Alive() || std::chrono::steady_clock::now() > giveUp) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool CJackMidiClient::OutputConnectedTo(const std::string& port) const {
    return m_pOutput && Alive() && jack_port_connected_to(m_pOutput, port.c_str()) != 0;
}

int CJackMidiClient::InputConnections() const {
    return m_pInput && Alive() ? jack_port_connected(m_pInput) : 0;
}

int CJackMidiClient::OutputConnections() const {
    return m_pOutput && Alive() ? jack_port_connected(m_pOutput) : 0;
}

bool CJackMidiClient::Send(std::span<const std::uint8_t> bytes, std::chrono::milliseconds limit) {
    if (m_pOutput == nullptr || bytes.empty() || !Alive()) {
        return false;
    }
    m_pSendData = bytes.data();
    m_nSendSize = bytes.size();
    // The release publishes the pointer and size written above to the exchange in FinishSend. From
    // here the bytes must stay valid until the send is withdrawn or finished.
    m_nSendState.store(kPosted, std::memory_order_release);
    int posted = kPosted;
    // ShutDown clears m_bAlive before its FinishSend, so a post too late for that call is taken
    // back here. If the exchange fails, FinishSend has the send already, and its semaphore post
    // must still be consumed below.
    if (!Alive() && m_nSendState.compare_exchange_strong(posted, kIdle)) {
        return false;  // shut down just now: no cycle will come
    }
    const timespec deadline = MonotonicDeadline(limit);
    int waited = 0;
    // The deadline is absolute, so a retry after a signal does not lengthen the wait.
    while ((waited = sem_clockwait(&m_SendDone, CLOCK_MONOTONIC, &deadline)) != 0 &&
           errno == EINTR) {
    }
    if (waited != 0) {
        int expected = kPosted;
        // Sender and callback both exchange from kPosted, so just one of them wins. If the
        // withdrawal wins, no post follows; if it loses, returning now would leave a count that
        // ends the next send's wait too early.
        if (m_nSendState.compare_exchange_strong(expected, kIdle)) {
            return false;  // withdrawn before any cycle took it
        }
        // A cycle has just taken it and finishes it at once.
        while (sem_wait(&m_SendDone) != 0 && errno == EINTR) {
        }
    }
    // The acquire pairs with FinishSend's release: the semaphore orders them as well, but not for
    // every tool that checks threads.
    const bool ok = m_nSendState.load(std::memory_order_acquire) == kDone && m_bSendOk;
    m_nSendState.store(kIdle, std::memory_order_release);
    return ok;
}

void CJackMidiClient::FinishSend(void* outputBuffer) {
    int expected = kPosted;
    // In most cycles nothing is posted and this returns at once. The exchange also keeps Process
    // and ShutDown from both finishing one send.
    if (!m_nSendState.compare_exchange_strong(expected, kTaken, std::memory_order_acq_rel)) {
        return;
    }
    // Time 0 is the cycle's first frame. A null buffer, from ShutDown, or an event too large for
    // the buffer makes the send fail. The result is stored before kDone and the post, since the
    // sender reads it after them.
    m_bSendOk = outputBuffer != nullptr &&
                jack_midi_event_write(outputBuffer, 0, m_pSendData, m_nSendSize) == 0;
    m_nSendState.store(kDone, std::memory_order_release);
    sem_post(&m_SendDone);
}

int CJackMidiClient::Process(std::uint32_t frames) {
    if (m_pInput != nullptr) {
        void* buffer = jack_port_get_buffer(m_pInput, frames);
        const std::uint32_t count = jack_midi_get_event_count(buffer);
        for (std::uint32_t i = 0; i < count; ++i) {
            jack_midi_event_t event{};
            if (jack_midi_event_get(&event, buffer, i) == 0 && event.buffer != nullptr) {
                m_Assembler.Feed({event.buffer, event.size}, m_Options.sink);
            }
        }
    }
    if (m_pOutput != nullptr) {
        void* buffer = jack_port_get_buffer(m_pOutput, frames);
        // JACK wants the buffer cleared in every cycle before anything is written; otherwise old
        // events could go out again. FinishSend then adds at most one event, so each send takes a
        // cycle of its own.
        jack_midi_clear_buffer(buffer);
        FinishSend(buffer);
    }
    return 0;
}

void CJackMidiClient::ShutDown() {
    // Must come before FinishSend: a sender that posts after that call can then see that no cycle
    // will come.
    m_bAlive.store(false);
    FinishSend(nullptr);
}

}  // namespace ferd
