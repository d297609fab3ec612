// The JACK client: registration, the process callback and the hand-over of sends to it.
#include "midi/jack/jack_midi_client.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <time.h>

#include <cerrno>
#include <cstring>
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

timespec MonotonicDeadline(std::chrono::milliseconds limit) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const auto total = std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec) +
                       std::chrono::duration_cast<std::chrono::nanoseconds>(limit);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(total);
    return {static_cast<time_t>(seconds.count()), static_cast<long>((total - seconds).count())};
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
    client->m_In.ours = client->InputPortName();
    client->m_Out.ours = client->OutputPortName();
    if (o.sink) {
        client->m_pSink.store(&o.sink);
    }
    jack_set_process_callback(
        client->m_pClient,
        [](jack_nframes_t frames, void* self) {
            return static_cast<CJackMidiClient*>(self)->Process(frames);
        },
        client.get());
    // The shutdown's reason says whether the server went, or only our client was thrown out.
    jack_on_info_shutdown(
        client->m_pClient,
        [](jack_status_t code, const char*, void* self) {
            static_cast<CJackMidiClient*>(self)->ShutDown((code & JackClientZombie) == 0);
        },
        client.get());
    // Every change that may take a device away or make a connection wakes the waiters.
    jack_set_port_registration_callback(
        client->m_pClient,
        [](jack_port_id_t, int, void* self) {
            static_cast<CJackMidiClient*>(self)->NoteGraphChange();
        },
        client.get());
    jack_set_port_connect_callback(
        client->m_pClient,
        [](jack_port_id_t source, jack_port_id_t destination, int connected, void* self) {
            static_cast<CJackMidiClient*>(self)->NoteConnection(source, destination,
                                                                connected != 0);
        },
        client.get());
    jack_set_graph_order_callback(
        client->m_pClient,
        [](void* self) {
            static_cast<CJackMidiClient*>(self)->NoteGraphChange();
            return 0;
        },
        client.get());
    if (jack_activate(client->m_pClient) != 0) {
        why = MidiOpenFailure::ServerBusy;
        return nullptr;
    }
    why = MidiOpenFailure::None;
    return client;
}

CJackMidiClient::CJackMidiClient(JackClientOptions options)
    : m_Options(std::move(options)),
      m_Assembler(m_Options.pieceSize),
      m_Deliver([this](std::span<const std::uint8_t> message) { Deliver(message); }) {
    sem_init(&m_SendDone, 0, 0);
    sem_init(&m_CycleReached, 0, 0);
    sem_init(&m_CycleExited, 0, 0);
}

CJackMidiClient::~CJackMidiClient() {
    if (m_pClient != nullptr) {
        // Deactivation waits for a cycle in progress; no callback runs after it.
        jack_deactivate(m_pClient);
        jack_client_close(m_pClient);
    }
    sem_destroy(&m_SendDone);
    sem_destroy(&m_CycleReached);
    sem_destroy(&m_CycleExited);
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

namespace {

// A port's aliases; JACK keeps at most two.
std::vector<std::string> Aliases(const jack_port_t* port) {
    const auto size = static_cast<std::size_t>(jack_port_name_size());
    std::vector<char> first(size + 1, '\0');
    std::vector<char> second(size + 1, '\0');
    char* const buffers[2] = {first.data(), second.data()};
    const int count = jack_port_get_aliases(port, buffers);
    std::vector<std::string> aliases;
    for (int i = 0; i < count && i < 2; ++i) {
        aliases.emplace_back(buffers[i], strnlen(buffers[i], size));
    }
    return aliases;
}

}  // namespace

std::vector<JackPortName> CJackMidiClient::MidiPorts(bool takingInput) const {
    // A port that leaves between the listing and the look-up of its details raced a client's
    // departure: the listing is made again, so that it holds every port there is at one moment.
    constexpr int kListings = 4;
    std::vector<JackPortName> ports;
    for (int listing = 1; listing <= kListings; ++listing) {
        ports.clear();
        bool raced = false;
        const char** names = jack_get_ports(m_pClient, nullptr, JACK_DEFAULT_MIDI_TYPE,
                                            takingInput ? JackPortIsInput : JackPortIsOutput);
        if (names == nullptr) {
            return ports;
        }
        for (const char** name = names; *name != nullptr; ++name) {
            const jack_port_t* port = jack_port_by_name(m_pClient, *name);
            if (port == nullptr) {
                raced = true;
                continue;
            }
            const std::string full = *name;
            const std::string shortName = jack_port_short_name(port);
            if (shortName.size() + 1 > full.size()) {
                continue;
            }
            ports.push_back(
                {full.substr(0, full.size() - shortName.size() - 1), full, Aliases(port)});
        }
        jack_free(static_cast<void*>(names));
        if (!raced) {
            break;
        }
    }
    return ports;
}

MidiOpenFailure CJackMidiClient::ConnectOutput(const std::string& port,
                                               std::chrono::milliseconds limit) {
    return Connect(m_pOutput, true, port, limit);
}

MidiOpenFailure CJackMidiClient::ConnectInput(const std::string& port,
                                              std::chrono::milliseconds limit) {
    return Connect(m_pInput, false, port, limit);
}

void CJackMidiClient::Expect(PortWatch& watch, const std::string& port, bool connectedAlready) {
    // Breaks told before the server tells of this connection are an earlier one's (our own
    // disconnection at a close, told late): only those after it count.
    std::lock_guard lock(m_WatchMutex);
    if (!connectedAlready) {
        watch.target = port;
        watch.armed = false;
        watch.broken.store(false);
    } else if (watch.target == port) {
        watch.armed = true;  // no news will come of a connection that was there
    }
}

MidiOpenFailure CJackMidiClient::Connect(jack_port_t* ours, bool oursIsOutput,
                                         const std::string& port, std::chrono::milliseconds limit) {
    using Clock = std::chrono::steady_clock;
    if (ours == nullptr) {
        return MidiOpenFailure::DeviceError;
    }
    const auto giveUp = Clock::now() + limit;
    const std::string ourName = jack_port_name(ours);
    PortWatch& watch = oursIsOutput ? m_Out : m_In;
    Expect(watch, port, false);
    for (;;) {
        if (!Alive()) {
            return MidiOpenFailure::NoServer;
        }
        if (jack_port_by_name(m_pClient, port.c_str()) == nullptr) {
            return MidiOpenFailure::NoSuchPort;
        }
        const auto asked = Clock::now();
        const int result = oursIsOutput ? jack_connect(m_pClient, ourName.c_str(), port.c_str())
                                        : jack_connect(m_pClient, port.c_str(), ourName.c_str());
        if (result == 0 || result == EEXIST) {
            if (result == EEXIST) {
                Expect(watch, port, true);
            }
            break;
        }
        if (!Alive()) {
            return MidiOpenFailure::NoServer;
        }
        if (jack_port_by_name(m_pClient, port.c_str()) == nullptr) {
            return MidiOpenFailure::NoSuchPort;
        }
        // A refusal that took long is a server that did not answer in time: ask again while
        // the limit allows. A quick refusal is the server's answer.
        if (Clock::now() - asked < std::chrono::seconds(1)) {
            return MidiOpenFailure::ConnectionRefused;
        }
        if (Clock::now() > giveUp) {
            return MidiOpenFailure::ServerBusy;
        }
    }
    return AwaitConnection(ours, port, giveUp);
}

MidiOpenFailure CJackMidiClient::AwaitConnection(const jack_port_t* ours, const std::string& port,
                                                 std::chrono::steady_clock::time_point giveUp) {
    using Clock = std::chrono::steady_clock;
    constexpr std::chrono::milliseconds kRecheck{2};
    // The server makes a new connection part of the graph it runs at the start of a cycle; until
    // then the connection is not seen, and a message sent at once would go nowhere.
    while (jack_port_connected_to(ours, port.c_str()) == 0) {
        if (!Alive()) {
            return MidiOpenFailure::NoServer;
        }
        if (jack_port_by_name(m_pClient, port.c_str()) == nullptr) {
            return MidiOpenFailure::NoSuchPort;
        }
        if (Clock::now() > giveUp) {
            return MidiOpenFailure::ServerBusy;
        }
        WaitForGraphChange(kRecheck);
    }
    // Two whole cycles of our own after that: the graph that holds the connection has run, on
    // the device's side as well.
    if (!AwaitCycle(m_nCycles.load(std::memory_order_acquire) + 2, giveUp)) {
        return Alive() ? MidiOpenFailure::ServerBusy : MidiOpenFailure::NoServer;
    }
    return MidiOpenFailure::None;
}

bool CJackMidiClient::AwaitCycle(std::uint64_t cycle,
                                 std::chrono::steady_clock::time_point giveUp) {
    // The process thread posts once it has run that cycle, the shutdown at once; whoever takes
    // the wish back first (the waiter at its limit, or the poster) decides whether a post comes.
    m_nCycleWanted.store(cycle);
    const auto withdraw = [this, cycle] {
        std::uint64_t wanted = cycle;
        if (m_nCycleWanted.compare_exchange_strong(wanted, 0)) {
            return true;
        }
        while (sem_wait(&m_CycleReached) != 0 && errno == EINTR) {
        }
        return false;  // posted meanwhile: the post is taken, the cycle has come
    };
    if (m_nCycles.load() >= cycle || !Alive()) {
        (void)withdraw();
        return m_nCycles.load() >= cycle;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(
        std::max(giveUp - std::chrono::steady_clock::now(), std::chrono::steady_clock::duration{}));
    const timespec deadline = MonotonicDeadline(left);
    int waited = 0;
    while ((waited = sem_clockwait(&m_CycleReached, CLOCK_MONOTONIC, &deadline)) != 0 &&
           errno == EINTR) {
    }
    if (waited != 0) {
        (void)withdraw();
    }
    return m_nCycles.load() >= cycle;
}

bool CJackMidiClient::DisconnectAll(const std::string& port) {
    const jack_port_t* theirs = jack_port_by_name(m_pClient, port.c_str());
    if (theirs == nullptr) {
        return false;
    }
    const bool isOutput = (jack_port_flags(theirs) & JackPortIsOutput) != 0;
    const char** others = jack_port_get_all_connections(m_pClient, theirs);
    bool ok = true;
    for (const char** other = others; other != nullptr && *other != nullptr; ++other) {
        ok = (isOutput ? jack_disconnect(m_pClient, port.c_str(), *other)
                       : jack_disconnect(m_pClient, *other, port.c_str())) == 0 &&
             ok;
    }
    jack_free(static_cast<void*>(others));
    return ok;
}

bool CJackMidiClient::ConnectPorts(const std::string& source, const std::string& destination) {
    const int result = jack_connect(m_pClient, source.c_str(), destination.c_str());
    return result == 0 || result == EEXIST;
}

bool CJackMidiClient::DisconnectPorts(const std::string& source, const std::string& destination) {
    return jack_disconnect(m_pClient, source.c_str(), destination.c_str()) == 0;
}

std::vector<std::string> CJackMidiClient::ConnectionsOf(const std::string& port) const {
    std::vector<std::string> names;
    const jack_port_t* theirs = jack_port_by_name(m_pClient, port.c_str());
    if (theirs == nullptr) {
        return names;
    }
    const char** others = jack_port_get_all_connections(m_pClient, theirs);
    for (const char** other = others; other != nullptr && *other != nullptr; ++other) {
        names.emplace_back(*other);
    }
    jack_free(static_cast<void*>(others));
    return names;
}

void CJackMidiClient::Guard(JackGuard guard) {
    const bool output = guard.peerIsInput;
    StrangerTally* tally = guard.tally.get();
    {
        std::lock_guard lock(m_WatchMutex);
        PortWatch& watch = output ? m_Out : m_In;
        watch.guard = std::move(guard);
        watch.guarded = tally != nullptr;
    }
    if (!output) {
        m_pInputTally.store(tally);
    }
}

void CJackMidiClient::Unguard(bool output) {
    if (!output) {
        m_pInputTally.store(nullptr);
        AwaitCycleExit();
    }
    std::lock_guard lock(m_WatchMutex);
    PortWatch& watch = output ? m_Out : m_In;
    watch.guarded = false;
    watch.guard = {};
    watch.target.clear();
    watch.armed = false;
}

void CJackMidiClient::SetSink(const MidiInputSink* sink) {
    m_nSinksSet.fetch_add(1);
    m_pSink.store(sink);
    if (sink == nullptr) {
        AwaitCycleExit();
    }
}

void CJackMidiClient::AwaitCycleExit() {
    // A cycle that began before the caller's store may still hold the old pointer; one that
    // begins after it reads the new one. A cycle is short and never waits for us: the process
    // thread posts at its end when a wish is there, and whoever takes the wish decides whether a
    // post comes (both sides store, then load, sequentially consistent).
    m_bExitWanted.store(true);
    if (!m_bInCycle.load() && m_bExitWanted.exchange(false)) {
        return;
    }
    while (sem_wait(&m_CycleExited) != 0 && errno == EINTR) {
    }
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

std::string CJackMidiClient::OwnPortName() const {
    return m_pInput ? jack_port_name(m_pInput) : OutputPortName();
}

bool CJackMidiClient::IsStrangers(const PortWatch& watch, std::string_view a, std::string_view b) {
    if (!watch.guarded) {
        return false;
    }
    if (a == watch.ours || b == watch.ours) {
        return (a == watch.ours ? b : a) != watch.guard.peer;
    }
    // Neither end is this port: only a feed into the device's input concerns its guard.
    return watch.guard.peerIsInput && (a == watch.guard.peer || b == watch.guard.peer);
}

void CJackMidiClient::Deliver(std::span<const std::uint8_t> message) {
    if (m_pCycleStrangers != nullptr) {
        m_pCycleStrangers->messages.fetch_add(1, std::memory_order_relaxed);
        m_pCycleStrangers->epoch.fetch_add(1, std::memory_order_relaxed);
    }
    (*m_pCycleSink)(message);
}

bool CJackMidiClient::OutputConnectedTo(const std::string& port) const {
    return m_pOutput && Alive() && jack_port_connected_to(m_pOutput, port.c_str()) != 0;
}

bool CJackMidiClient::InputConnectedFrom(const std::string& port) const {
    return m_pInput && Alive() && jack_port_connected_to(m_pInput, port.c_str()) != 0;
}

std::uint64_t CJackMidiClient::GraphChanges() const {
    std::lock_guard lock(m_GraphMutex);
    return m_nGraphChanges;
}

bool CJackMidiClient::WaitForGraphChange(std::uint64_t seen,
                                         std::optional<std::chrono::milliseconds> limit) {
    std::unique_lock lock(m_GraphMutex);
    const auto changed = [this, seen] { return m_nGraphChanges != seen; };
    if (!limit) {
        m_GraphChanged.wait(lock, changed);
        return true;
    }
    return m_GraphChanged.wait_for(lock, *limit, changed);
}

void CJackMidiClient::WakeGraphWaiters() {
    NoteGraphChange();
}

void CJackMidiClient::NoteGraphChange() {
    {
        std::lock_guard lock(m_GraphMutex);
        ++m_nGraphChanges;
    }
    m_GraphChanged.notify_all();
}

void CJackMidiClient::NoteConnection(std::uint32_t source, std::uint32_t destination,
                                     bool connected) {
    const jack_port_t* portA = jack_port_by_id(m_pClient, source);
    const jack_port_t* portB = jack_port_by_id(m_pClient, destination);
    // A port that is gone already has no name: the watcher's look tells what is left.
    const std::string_view a = portA != nullptr ? jack_port_name(portA) : "";
    const std::string_view b = portB != nullptr ? jack_port_name(portB) : "";
    bool outputBroke = false;
    {
        std::lock_guard lock(m_WatchMutex);
        for (PortWatch* watch : {&m_In, &m_Out}) {
            const bool touchesOurs = !watch->ours.empty() && (a == watch->ours || b == watch->ours);
            const std::string_view other = a == watch->ours ? b : a;
            if (connected) {
                if (IsStrangers(*watch, a, b)) {
                    watch->guard.tally->epoch.fetch_add(1);
                }
                if (touchesOurs && other == watch->target && !watch->target.empty()) {
                    watch->armed = true;
                }
            } else if (touchesOurs && watch->armed && (other.empty() || other == watch->target)) {
                // The device's connection broke; a stranger's that was cut is no loss.
                watch->broken.store(true);
                outputBroke = outputBroke || watch == &m_Out;
            }
        }
    }
    if (outputBroke) {
        FinishSend(nullptr);
    }
    NoteGraphChange();
}

int CJackMidiClient::InputConnections() const {
    return m_pInput && Alive() ? jack_port_connected(m_pInput) : 0;
}

int CJackMidiClient::OutputConnections() const {
    return m_pOutput && Alive() ? jack_port_connected(m_pOutput) : 0;
}

MidiSendResult CJackMidiClient::Post(std::span<const std::uint8_t> bytes,
                                     std::chrono::milliseconds limit, std::uint64_t notBefore) {
    if (m_pOutput == nullptr || bytes.empty()) {
        return MidiSendResult::Refused;
    }
    if (!Alive()) {
        return MidiSendResult::Gone;
    }
    m_pSendData = bytes.data();
    m_nSendSize = bytes.size();
    m_nSendNotBefore.store(notBefore, std::memory_order_relaxed);
    m_nSendState.store(kPosted, std::memory_order_release);
    int posted = kPosted;
    if (!Alive() && m_nSendState.compare_exchange_strong(posted, kIdle)) {
        return MidiSendResult::Gone;  // shut down just now: no cycle will come
    }
    const timespec deadline = MonotonicDeadline(limit);
    int waited = 0;
    while ((waited = sem_clockwait(&m_SendDone, CLOCK_MONOTONIC, &deadline)) != 0 &&
           errno == EINTR) {
    }
    if (waited != 0) {
        int expected = kPosted;
        if (m_nSendState.compare_exchange_strong(expected, kIdle)) {
            return MidiSendResult::TimedOut;  // withdrawn before any cycle took it
        }
        // A cycle has just taken it and finishes it at once.
        while (sem_wait(&m_SendDone) != 0 && errno == EINTR) {
        }
    }
    // The acquire pairs with FinishSend's release: the semaphore orders them as well, but not for
    // every tool that checks threads.
    const bool ok = m_nSendState.load(std::memory_order_acquire) == kDone && m_bSendOk;
    m_nSendState.store(kIdle, std::memory_order_release);
    if (ok) {
        return MidiSendResult::Sent;
    }
    return Alive() ? MidiSendResult::Refused : MidiSendResult::Gone;
}

void CJackMidiClient::FinishSend(void* outputBuffer) {
    int expected = kPosted;
    if (!m_nSendState.compare_exchange_strong(expected, kTaken, std::memory_order_acq_rel)) {
        return;
    }
    m_bSendOk = outputBuffer != nullptr &&
                jack_midi_event_write(outputBuffer, 0, m_pSendData, m_nSendSize) == 0;
    if (outputBuffer != nullptr) {
        m_LastSendCycle = m_Cycle;  // only the process thread passes a buffer
    }
    m_nSendState.store(kDone, std::memory_order_release);
    sem_post(&m_SendDone);
}

int CJackMidiClient::Process(std::uint32_t frames) {
    const std::uint64_t cycle = m_nCycles.fetch_add(1, std::memory_order_release) + 1;
    if (std::uint64_t wanted = m_nCycleWanted.load(std::memory_order_relaxed);
        wanted != 0 && cycle >= wanted && m_nCycleWanted.compare_exchange_strong(wanted, 0)) {
        sem_post(&m_CycleReached);
    }
    if (frames != m_nPeriodFrames) {
        m_nPeriodFrames = frames;
        const jack_nframes_t rate = jack_get_sample_rate(m_pClient);
        m_nPeriodMicros = rate != 0 ? std::uint64_t{frames} * 1000000U / rate : 0;
    }
    const std::uint64_t now = jack_get_time();
    m_Cycle = {.number = cycle, .startMicros = now, .endMicros = now + m_nPeriodMicros};
    if (m_pInput != nullptr) {
        m_bInCycle.store(true);
        const MidiInputSink* sink = m_pSink.load();
        StrangerTally* strangers = m_pInputTally.load();
        const std::uint32_t sinks = m_nSinksSet.load();
        if (sinks != m_nCycleSinks) {
            m_Assembler.Reset();  // a new listener's first message is a whole one
            m_nCycleSinks = sinks;
        }
        m_pCycleSink = sink;
        if (sink != nullptr) {
            void* buffer = jack_port_get_buffer(m_pInput, frames);
            const std::uint32_t count = jack_midi_get_event_count(buffer);
            // Read from the graph this cycle runs: in a real-time thread libjack never waits
            // here. More than the peer's connection means that some of these events may be a
            // stranger's.
            m_pCycleStrangers =
                count > 0 && strangers != nullptr && jack_port_connected(m_pInput) > 1 ? strangers
                                                                                       : nullptr;
            for (std::uint32_t i = 0; i < count; ++i) {
                jack_midi_event_t event{};
                if (jack_midi_event_get(&event, buffer, i) == 0 && event.buffer != nullptr) {
                    m_Assembler.Feed({event.buffer, event.size}, m_Deliver);
                }
            }
        }
        m_bInCycle.store(false);
        if (m_bExitWanted.load() && m_bExitWanted.exchange(false)) {
            sem_post(&m_CycleExited);
        }
    }
    if (m_pOutput != nullptr) {
        void* buffer = jack_port_get_buffer(m_pOutput, frames);
        jack_midi_clear_buffer(buffer);
        if (m_Cycle.number >= m_nSendNotBefore.load(std::memory_order_relaxed)) {
            FinishSend(buffer);
        }
    }
    return 0;
}

void CJackMidiClient::ShutDown(bool serverEnded) {
    if (serverEnded) {
        m_bServerEnded.store(true);
    }
    m_bAlive.store(false);
    if (m_nCycleWanted.exchange(0) != 0) {
        sem_post(&m_CycleReached);  // no cycle will come
    }
    FinishSend(nullptr);
    NoteGraphChange();
}

}  // namespace ferd
