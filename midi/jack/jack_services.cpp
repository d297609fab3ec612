// JACK port lists and connections for the tool's ports, each connection watched for its device
// going away.
#include "midi/jack/jack_services.h"
#include "midi/jack/jack_backend.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <thread>

#include "midi/jack/jack_cycle_watch.h"
#include "midi/jack/jack_midi_client.h"
#include "midi/jack/jack_server_kind.h"
#include "midi/jack/jack_stranger_cutter.h"
#include "midi/jack/pipewire_bridge.h"

namespace ferd {

namespace {

// A watch with a tally: the one the port keeps, or one of the link's own.
StrangerWatch WithTally(StrangerWatch watch) {
    if (!watch.tally) {
        watch.tally = std::make_shared<StrangerTally>();
    }
    return watch;
}

// One port of our client, connected with one port of the device, and a watcher thread that tells
// once when that connection is gone (the device's client or port went, someone broke the
// connection, or the server shut us down) and cuts and tells every stranger's connection while
// it lasts.
class CJackLink {
public:
    // sink: the input's (empty for the output), published to the client before the connection.
    CJackLink(std::shared_ptr<CJackMidiClient> client, bool viaOutput, std::string target,
              DeviceGoneHandler gone, StrangerWatch strangers, MidiInputSink sink = {})
        : m_pClient(std::move(client)),
          m_bViaOutput(viaOutput),
          m_Target(std::move(target)),
          m_Gone(std::move(gone)),
          m_Strangers(WithTally(std::move(strangers))),
          m_Sink(std::move(sink)),
          m_Cutter(m_pClient->Patchbay(),
                   viaOutput ? m_pClient->OutputPortName() : m_pClient->InputPortName(), viaOutput,
                   m_Target, m_Strangers) {}
    // Leaves our port as nobody's: no connection, no guard, no sink. The client closes when its
    // last holder lets go.
    ~CJackLink() {
        m_bStopping.store(true);
        m_pClient->Graph().Wake();
        if (m_Watcher.joinable()) {
            m_Watcher.join();
        }
        m_pClient->Unguard(m_bViaOutput);
        if (!m_bViaOutput) {
            m_pClient->SetSink(nullptr);
        }
        if (m_pClient->Alive()) {
            (void)m_pClient->Patchbay().DisconnectAll(m_bViaOutput ? m_pClient->OutputPortName()
                                                                   : m_pClient->InputPortName());
        }
        m_pClient->Release(m_bViaOutput);
    }
    CJackLink(const CJackLink&) = delete;
    CJackLink& operator=(const CJackLink&) = delete;

    // Window thread, once. Returns once the connection is part of the graph the server runs.
    [[nodiscard]] MidiOpenFailure Open() {
        if (!m_bViaOutput) {
            m_pClient->SetSink(&m_Sink);
        }
        const MidiOpenFailure failure =
            m_bViaOutput ? m_pClient->ConnectOutput(m_Target) : m_pClient->ConnectInput(m_Target);
        if (failure != MidiOpenFailure::None) {
            return failure;
        }
        m_pClient->Guard(
            {.peer = m_Target, .peerIsInput = m_bViaOutput, .tally = m_Strangers.tally});
        try {
            m_Watcher = std::thread(&CJackLink::Watch, this);
        } catch (const std::system_error&) {
            // Without a watcher the device's departure still shows as failing sends.
        }
        return MidiOpenFailure::None;
    }

    CJackMidiClient& Client() { return *m_pClient; }

    // Any thread. Our port's one connection: broken as soon as the server says so, before
    // the graph it runs shows it.
    [[nodiscard]] bool Connected() const {
        return !m_pClient->ConnectionBroken(m_bViaOutput) &&
               (m_bViaOutput ? m_pClient->OutputConnectedTo(m_Target)
                             : m_pClient->InputConnectedFrom(m_Target));
    }
    // Any thread but JACK's: tells the handler, once.
    void ReportGone() {
        if (!m_bReported.exchange(true) && m_Gone) {
            m_Gone();
        }
    }

private:
    // Watcher thread.
    void Watch() {
        for (;;) {
            // Taken before the look at m_bStopping: a wake after that look is not missed.
            const std::uint64_t seen = m_pClient->Graph().Count();
            if (m_bStopping.load()) {
                return;
            }
            if (!Connected()) {
                ReportGone();
                return;
            }
            // Strangers that were there before the open are cut as well.
            m_Cutter.Sweep();
            // The server tells of a connection made or broken before the graph it runs shows it,
            // and of the new graph once it runs: that word wakes the next look.
            (void)m_pClient->Graph().WaitForChange(seen, std::nullopt);
        }
    }

    std::shared_ptr<CJackMidiClient> m_pClient;
    bool m_bViaOutput;
    std::string m_Target;
    DeviceGoneHandler m_Gone;
    StrangerWatch m_Strangers;
    MidiInputSink m_Sink;          // JACK's process thread calls it while it is published
    CJackStrangerCutter m_Cutter;  // the watcher's alone
    std::atomic<bool> m_bReported{false};
    std::atomic<bool> m_bStopping{false};
    std::thread m_Watcher;
};

class CJackInput : public IMidiInputConnection {
public:
    explicit CJackInput(std::unique_ptr<CJackLink> link) : m_pLink(std::move(link)) {}

    [[nodiscard]] std::string Route() const override { return JackRoute(); }
    [[nodiscard]] bool ServiceEnded() const override { return m_pLink->Client().ServerEnded(); }

private:
    std::unique_ptr<CJackLink> m_pLink;
};

class CJackOutput : public IMidiOutputConnection {
public:
    explicit CJackOutput(std::unique_ptr<CJackLink> link) : m_pLink(std::move(link)) {}

    // The device is gone when its port no longer holds our connection (its client quit, or the
    // server went down): nothing would arrive, so the send fails, and says so.
    MidiSendResult Send(std::span<const std::uint8_t> bytes) override {
        if (!m_pLink->Connected()) {
            m_pLink->ReportGone();
            return MidiSendResult::Gone;
        }
        return m_pLink->Client().Post(bytes, kJackSendLimit, 0, *m_pClock);
    }
    void UseClock(IWaitClock& clock) override { m_pClock = &clock; }

    [[nodiscard]] std::string Route() const override { return JackRoute(); }
    [[nodiscard]] bool ServiceEnded() const override { return m_pLink->Client().ServerEnded(); }
    void WatchService(std::function<void()> stalled) override {
        CJackMidiClient& client = m_pLink->Client();
        m_pWatch = std::make_unique<CJackCycleWatch>([&client] { return client.Cycles(); },
                                                     std::move(stalled));
    }
    [[nodiscard]] std::chrono::milliseconds StalledTime() const override {
        return m_pWatch ? m_pWatch->StalledTime() : std::chrono::milliseconds{0};
    }

private:
    std::unique_ptr<CJackLink> m_pLink;
    std::unique_ptr<CJackCycleWatch> m_pWatch;  // goes before the link whose client it reads
    IWaitClock* m_pClock = &SteadyWaitClock();  // what a send's wait is measured on
};

// Our client with the port for this link claimed, and the link opened on it.
std::unique_ptr<CJackLink> OpenLink(CJackClients& clients, bool viaOutput, const MidiPort& port,
                                    DeviceGoneHandler gone, StrangerWatch strangers,
                                    MidiInputSink sink, MidiOpenFailure& failure) {
    const auto* address = std::get_if<JackAddress>(&port.address);
    if (address == nullptr) {
        failure = MidiOpenFailure::NoSuchPort;
        return nullptr;
    }
    std::shared_ptr<CJackMidiClient> client = clients.Claim(viaOutput, failure);
    if (!client) {
        return nullptr;
    }
    auto link = std::make_unique<CJackLink>(std::move(client), viaOutput, address->port,
                                            std::move(gone), std::move(strangers), std::move(sink));
    failure = link->Open();
    if (failure != MidiOpenFailure::None) {
        return nullptr;
    }
    return link;
}

}  // namespace

std::string JackServerName() {
    // Our clients are opened without a server name, so libjack takes this one.
    const char* name = std::getenv("JACK_DEFAULT_SERVER");
    return name != nullptr && name[0] != '\0' ? name : "default";
}

std::vector<MidiPort> ListJackPorts(CJackClients& clients, PortDirection direction) {
    // While an update's client is open, the listing asks through it: a client opened beside it
    // whose open failed would take it down with it (libjack closes a process's clients then).
    // Otherwise a client of its own, with no ports, so it shows up in no list; a server that
    // is there but did not answer is asked again. Its name carries the process id: libjack
    // makes a client's notification socket under a name of the client's alone, whatever the
    // server, so two of our listings on two servers at one moment would take each other's
    // (docs/platform-notes.md, "A failed open closes the process's clients").
    constexpr int kAttempts = 3;
    std::shared_ptr<CJackMidiClient> lister = clients.AnyAlive();
    MidiOpenFailure failure = MidiOpenFailure::ServerBusy;
    for (int attempt = 1; !lister && failure == MidiOpenFailure::ServerBusy && attempt <= kAttempts;
         ++attempt) {
        lister = clients.OpenLister(
            std::string(kOwnJackClientPrefix) + " list " + std::to_string(getpid()), failure);
    }
    if (!lister) {
        return {};
    }
    // Our output port list holds the ports that take input, and the other way round.
    std::vector<MidiPort> list;
    const std::string server = JackServerName();
    for (const JackPortName& port :
         lister->Patchbay().MidiPorts(direction == PortDirection::Output)) {
        if (!port.client.starts_with(kOwnJackClientPrefix)) {
            list.push_back({.name = port.client,
                            .backend = std::string(kJackBackend),
                            .address = JackAddress{.port = port.full,
                                                   .bridgeOf = BridgedSequencerPort(port.aliases)},
                            .server = server});
        }
    }
    std::stable_sort(list.begin(), list.end(),
                     [](const MidiPort& a, const MidiPort& b) { return a.name < b.name; });
    return list;
}

MidiOpenResult<IMidiInputConnection> OpenJackInput(CJackClients& clients, const MidiPort& port,
                                                   MidiInputSink sink, DeviceGoneHandler gone,
                                                   StrangerWatch strangers) {
    MidiOpenFailure failure = MidiOpenFailure::None;
    auto link = OpenLink(clients, false, port, std::move(gone), std::move(strangers),
                         std::move(sink), failure);
    if (!link) {
        return {nullptr, failure};
    }
    return {std::make_unique<CJackInput>(std::move(link)), MidiOpenFailure::None};
}

MidiOpenResult<IMidiOutputConnection> OpenJackOutput(CJackClients& clients, const MidiPort& port,
                                                     DeviceGoneHandler gone,
                                                     StrangerWatch strangers) {
    MidiOpenFailure failure = MidiOpenFailure::None;
    auto link = OpenLink(clients, true, port, std::move(gone), std::move(strangers), {}, failure);
    if (!link) {
        return {nullptr, failure};
    }
    return {std::make_unique<CJackOutput>(std::move(link)), MidiOpenFailure::None};
}

}  // namespace ferd
