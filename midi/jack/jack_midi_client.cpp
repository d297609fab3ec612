// The JACK client: its open, its callbacks, and each cycle handed to its parts.
#include "midi/jack/jack_midi_client.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <mutex>
#include <string_view>

#include "platform/default_lock_folder.h"

namespace ferd {

namespace {

void Quiet(const char*) {}

// libjack prints every failed connection attempt; a tool that merely looks for a server must not
// litter the terminal. Failures are reported through results instead.
void SilenceJackOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        jack_set_error_function(Quiet);
        jack_set_info_function(Quiet);
    });
}

}  // namespace

std::unique_ptr<CJackMidiClient> CJackMidiClient::Open(JackClientOptions options,
                                                       MidiOpenFailure* failure) {
    SilenceJackOnce();
    MidiOpenFailure ignored = MidiOpenFailure::None;
    MidiOpenFailure& why = failure != nullptr ? *failure : ignored;
    why = MidiOpenFailure::DeviceError;
    std::unique_ptr<CJackMidiClient> client(new CJackMidiClient(std::move(options)));
    const JackClientOptions& o = client->m_Options;
    const int flags = JackNoStartServer | (o.exactName ? JackUseExactName : 0);
    const JackOpenResult opened =
        OpenJackClientWithin({.clientName = o.clientName,
                              .options = static_cast<jack_options_t>(flags),
                              .turnFolder = DefaultLockFolder(),
                              .limit = o.openLimit,
                              .stuck = o.openStuck},
                             o.openCalls ? *o.openCalls : LibJackOpenCalls());
    client->m_pClient = opened.client;
    const jack_status_t status = opened.status;
    if (client->m_pClient == nullptr) {
        // Without a server there is nothing to reach; anything else is a server that did not
        // answer as it should, which a busy one does.
        why = opened.gaveUp                       ? MidiOpenFailure::ServerHung
              : (status & JackServerFailed) != 0  ? MidiOpenFailure::NoServer
              : (status & JackNameNotUnique) != 0 ? MidiOpenFailure::ConnectionRefused
                                                  : MidiOpenFailure::ServerBusy;
        return nullptr;
    }
    client->m_Patchbay = CJackPatchbay(client->m_pClient);
    if (o.withInput) {
        client->m_pInput =
            jack_port_register(client->m_pClient, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    }
    if (o.withOutput) {
        client->m_pOutput = jack_port_register(client->m_pClient, "out", JACK_DEFAULT_MIDI_TYPE,
                                               JackPortIsOutput, 0);
    }
    if ((o.withInput && client->m_pInput == nullptr) ||
        (o.withOutput && client->m_pOutput == nullptr)) {
        return nullptr;
    }
    client->m_InputName = client->m_pInput ? jack_port_name(client->m_pInput) : "";
    client->m_OutputName = client->m_pOutput ? jack_port_name(client->m_pOutput) : "";
    client->m_InputGuard.Name(client->m_InputName);
    client->m_OutputGuard.Name(client->m_OutputName);
    if (o.sink) {
        client->m_Input.SetSink(&o.sink);
    }
    client->SetCallbacks();
    if (jack_activate(client->m_pClient) != 0) {
        why = MidiOpenFailure::ServerBusy;
        return nullptr;
    }
    why = MidiOpenFailure::None;
    return client;
}

void CJackMidiClient::SetCallbacks() {
    jack_set_process_callback(
        m_pClient,
        [](jack_nframes_t frames, void* self) {
            return static_cast<CJackMidiClient*>(self)->Process(frames);
        },
        this);
    // The shutdown's reason says whether the server went, or only our client was thrown out.
    jack_on_info_shutdown(
        m_pClient,
        [](jack_status_t code, const char*, void* self) {
            static_cast<CJackMidiClient*>(self)->ShutDown((code & JackClientZombie) == 0);
        },
        this);
    // Every change that may take a device away or make a connection wakes the waiters; the graph
    // order's comes once the server runs a graph with a new connection in it.
    jack_set_port_registration_callback(
        m_pClient,
        [](jack_port_id_t, int, void* self) {
            static_cast<CJackMidiClient*>(self)->m_Graph.Wake();
        },
        this);
    jack_set_port_connect_callback(
        m_pClient,
        [](jack_port_id_t source, jack_port_id_t destination, int connected, void* self) {
            static_cast<CJackMidiClient*>(self)->NoteConnection(source, destination,
                                                                connected != 0);
        },
        this);
    jack_set_graph_order_callback(
        m_pClient,
        [](void* self) {
            static_cast<CJackMidiClient*>(self)->m_Graph.Wake();
            return 0;
        },
        this);
}

CJackMidiClient::CJackMidiClient(JackClientOptions options)
    : m_Options(std::move(options)), m_Input(m_Options.pieceSize) {}

CJackMidiClient::~CJackMidiClient() {
    if (m_pClient != nullptr) {
        // Deactivation waits for a cycle in progress; no callback runs after it.
        jack_deactivate(m_pClient);
        jack_client_close(m_pClient);
    }
}

void CJackMidiClient::Guard(JackGuard guard) {
    const bool output = guard.peerIsInput;
    StrangerTally* tally = guard.tally.get();
    (output ? m_OutputGuard : m_InputGuard).Guard(std::move(guard));
    if (!output) {
        m_Input.SetTally(tally);
    }
}

void CJackMidiClient::Unguard(bool output) {
    if (!output) {
        m_Input.SetTally(nullptr);
    }
    (output ? m_OutputGuard : m_InputGuard).Unguard();
}

bool CJackMidiClient::Claim(bool output) {
    if ((output ? m_pOutput : m_pInput) == nullptr) {
        return false;
    }
    return !(output ? m_bOutputClaimed : m_bInputClaimed).exchange(true);
}

void CJackMidiClient::Release(bool output) {
    (output ? m_bOutputClaimed : m_bInputClaimed).store(false);
}

void CJackMidiClient::NoteConnection(std::uint32_t source, std::uint32_t destination,
                                     bool connected) {
    const jack_port_t* portA = jack_port_by_id(m_pClient, source);
    const jack_port_t* portB = jack_port_by_id(m_pClient, destination);
    // A port that is gone already has no name: the watcher's look tells what is left.
    const std::string_view a = portA != nullptr ? jack_port_name(portA) : "";
    const std::string_view b = portB != nullptr ? jack_port_name(portB) : "";
    (void)m_InputGuard.Note(a, b, connected);
    if (m_OutputGuard.Note(a, b, connected)) {
        m_Sends.Abort();
    }
    m_Graph.Wake();
}

MidiSendResult CJackMidiClient::Post(std::span<const std::uint8_t> bytes,
                                     std::chrono::milliseconds limit, std::uint64_t notBefore,
                                     IWaitClock& clock) {
    if (m_pOutput == nullptr || bytes.empty()) {
        return MidiSendResult::Refused;
    }
    return m_Sends.Post(bytes, limit, notBefore, clock);
}

int CJackMidiClient::Process(std::uint32_t frames) {
    const std::uint64_t cycle = m_Cycles.Tick();
    if (frames != m_nPeriodFrames) {
        m_nPeriodFrames = frames;
        const jack_nframes_t rate = jack_get_sample_rate(m_pClient);
        m_nPeriodMicros = rate != 0 ? std::uint64_t{frames} * 1000000U / rate : 0;
    }
    const std::uint64_t now = jack_get_time();
    m_Cycle = {.number = cycle, .startMicros = now, .endMicros = now + m_nPeriodMicros};
    if (m_pInput != nullptr) {
        ReadInput(frames);
    }
    if (m_pOutput != nullptr) {
        void* buffer = jack_port_get_buffer(m_pOutput, frames);
        jack_midi_clear_buffer(buffer);
        m_Sends.Take(m_Cycle, [buffer](std::span<const std::uint8_t> bytes) {
            return jack_midi_event_write(buffer, 0, bytes.data(), bytes.size()) == 0;
        });
    }
    return 0;
}

void CJackMidiClient::ReadInput(std::uint32_t frames) {
    if (m_Input.Enter()) {
        void* buffer = jack_port_get_buffer(m_pInput, frames);
        const std::uint32_t count = jack_midi_get_event_count(buffer);
        // Read from the graph this cycle runs: in a real-time thread libjack never waits here.
        // More than the peer's connection means that some of these events may be a stranger's.
        const bool strangers = count > 0 && m_Input.Guarded() && jack_port_connected(m_pInput) > 1;
        for (std::uint32_t i = 0; i < count; ++i) {
            jack_midi_event_t event{};
            if (jack_midi_event_get(&event, buffer, i) == 0 && event.buffer != nullptr) {
                m_Input.Feed({event.buffer, event.size}, strangers);
            }
        }
    }
    m_Input.Leave();
}

void CJackMidiClient::ShutDown(bool serverEnded) {
    if (serverEnded) {
        m_bServerEnded.store(true);
    }
    m_bAlive.store(false);
    m_Cycles.End();
    m_Sends.End();
    m_Graph.Wake();
}

}  // namespace ferd
