// JACK port lists and connections for the tool's ports, each connection watched for its device
// going away.
#include "midi/jack/jack_services.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <thread>

#include "midi/jack/jack_midi_client.h"
#include "midi/jack/jack_server_kind.h"
#include "midi/jack/jack_stranger_cutter.h"

namespace ferd {

namespace {

// After a change of the server's graph, how often and how far apart the connection is looked at
// again: the server tells of a broken connection before the graph it runs no longer holds it.
constexpr int kRechecks = 20;
constexpr std::chrono::milliseconds kRecheckPause{100};

// A watch with a tally: the one the port keeps, or one of the link's own.
StrangerWatch WithTally(StrangerWatch watch) {
    if (!watch.tally) {
        watch.tally = std::make_shared<StrangerTally>();
    }
    return watch;
}

// Our client, connected with one port of the device, and a watcher thread that tells once when
// that connection is gone (the device's client or port went, someone broke the connection, or
// the server shut us down) and cuts and tells every stranger's connection while it lasts.
class CJackLink {
public:
    CJackLink(std::unique_ptr<CJackMidiClient> client, bool viaOutput, std::string target,
              DeviceGoneHandler gone, StrangerWatch strangers)
        : m_pClient(std::move(client)),
          m_bViaOutput(viaOutput),
          m_Target(std::move(target)),
          m_Gone(std::move(gone)),
          m_Cutter(*m_pClient, viaOutput, m_Target, WithTally(std::move(strangers))) {
        try {
            m_Watcher = std::thread(&CJackLink::Watch, this);
        } catch (const std::system_error&) {
            // Without a watcher the device's departure still shows as failing sends.
        }
    }
    ~CJackLink() {
        m_bStopping.store(true);
        m_pClient->WakeGraphWaiter();
        if (m_Watcher.joinable()) {
            m_Watcher.join();
        }
    }
    CJackLink(const CJackLink&) = delete;
    CJackLink& operator=(const CJackLink&) = delete;

    CJackMidiClient& Client() { return *m_pClient; }

    // Any thread. Our client's one connection: broken as soon as the server says so, before
    // the graph it runs shows it.
    [[nodiscard]] bool Connected() const {
        return m_pClient->BrokenConnections() == 0 &&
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
        // Strangers that were there before the open are cut as well.
        m_Cutter.Sweep();
        int rechecks = 0;
        while (!m_bStopping.load()) {
            const bool changed = m_pClient->WaitForGraphChange(
                rechecks > 0 ? std::optional(kRecheckPause) : std::nullopt);
            if (m_bStopping.load()) {
                return;
            }
            rechecks = changed ? kRechecks : rechecks - 1;
            if (!Connected()) {
                ReportGone();
                return;
            }
            m_Cutter.Sweep();
        }
    }

    std::unique_ptr<CJackMidiClient> m_pClient;
    bool m_bViaOutput;
    std::string m_Target;
    DeviceGoneHandler m_Gone;
    CJackStrangerCutter m_Cutter;  // the watcher's alone
    std::atomic<bool> m_bReported{false};
    std::atomic<bool> m_bStopping{false};
    std::thread m_Watcher;
};

class CJackInput : public IMidiInputConnection {
public:
    CJackInput(std::unique_ptr<CJackMidiClient> client, std::string source, DeviceGoneHandler gone,
               StrangerWatch strangers)
        : m_Link(std::move(client), false, std::move(source), std::move(gone),
                 std::move(strangers)) {}

    [[nodiscard]] std::string Route() const override { return JackRoute(); }

private:
    CJackLink m_Link;
};

class CJackOutput : public IMidiOutputConnection {
public:
    CJackOutput(std::unique_ptr<CJackMidiClient> client, std::string target, DeviceGoneHandler gone,
                StrangerWatch strangers)
        : m_Link(std::move(client), true, std::move(target), std::move(gone),
                 std::move(strangers)) {}

    // The device is gone when its port no longer holds our connection (its client quit, or the
    // server went down): nothing would arrive, so the send fails, and says so.
    bool Send(std::span<const std::uint8_t> bytes) override {
        if (!m_Link.Connected()) {
            m_Link.ReportGone();
            return false;
        }
        return m_Link.Client().Send(bytes);
    }

    [[nodiscard]] std::string Route() const override { return JackRoute(); }

private:
    CJackLink m_Link;
};

std::string OwnClientName(std::string_view role) {
    return std::string(kOwnJackClientPrefix) + " " + std::string(role);
}

// Opens our client with its one port; a server that is there but did not answer is asked again.
std::unique_ptr<CJackMidiClient> OpenOwnClient(JackClientOptions options,
                                               MidiOpenFailure& failure) {
    constexpr int kAttempts = 3;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        auto client = CJackMidiClient::Open(options, &failure);
        if (client || failure != MidiOpenFailure::ServerBusy) {
            return client;
        }
    }
    return nullptr;
}

}  // namespace

std::string JackServerName() {
    // Our clients are opened without a server name, so libjack takes this one.
    const char* name = std::getenv("JACK_DEFAULT_SERVER");
    return name != nullptr && name[0] != '\0' ? name : "default";
}

std::vector<MidiEndpoint> ListJackPorts(PortDirection direction) {
    // A client of its own for the listing; it has no ports, so it shows up in no list.
    MidiOpenFailure failure = MidiOpenFailure::None;
    const auto lister = OpenOwnClient({.clientName = OwnClientName("list")}, failure);
    if (!lister) {
        return {};
    }
    // Our output port list holds the ports that take input, and the other way round.
    std::vector<MidiEndpoint> list;
    for (const JackPortName& port : lister->MidiPorts(direction == PortDirection::Output)) {
        if (!port.client.starts_with(kOwnJackClientPrefix)) {
            list.push_back({MidiBackend::Jack, port.client, port.full});
        }
    }
    std::stable_sort(list.begin(), list.end(),
                     [](const MidiEndpoint& a, const MidiEndpoint& b) { return a.name < b.name; });
    return list;
}

MidiOpenResult<IMidiInputConnection> OpenJackInput(const MidiEndpoint& endpoint, MidiInputSink sink,
                                                   DeviceGoneHandler gone,
                                                   StrangerWatch strangers) {
    MidiOpenFailure failure = MidiOpenFailure::None;
    auto client = OpenOwnClient(
        {.clientName = OwnClientName("in"), .withInput = true, .sink = std::move(sink)}, failure);
    if (!client) {
        return {nullptr, failure};
    }
    failure = client->ConnectInput(endpoint.address);
    if (failure != MidiOpenFailure::None) {
        return {nullptr, failure};
    }
    strangers = WithTally(std::move(strangers));
    client->Guard({.peer = endpoint.address, .peerIsInput = false, .tally = strangers.tally});
    return {std::make_unique<CJackInput>(std::move(client), endpoint.address, std::move(gone),
                                         std::move(strangers)),
            MidiOpenFailure::None};
}

MidiOpenResult<IMidiOutputConnection> OpenJackOutput(const MidiEndpoint& endpoint,
                                                     DeviceGoneHandler gone,
                                                     StrangerWatch strangers) {
    MidiOpenFailure failure = MidiOpenFailure::None;
    auto client = OpenOwnClient({.clientName = OwnClientName("out"), .withOutput = true}, failure);
    if (!client) {
        return {nullptr, failure};
    }
    failure = client->ConnectOutput(endpoint.address);
    if (failure != MidiOpenFailure::None) {
        return {nullptr, failure};
    }
    strangers = WithTally(std::move(strangers));
    client->Guard({.peer = endpoint.address, .peerIsInput = true, .tally = strangers.tally});
    return {std::make_unique<CJackOutput>(std::move(client), endpoint.address, std::move(gone),
                                          std::move(strangers)),
            MidiOpenFailure::None};
}

}  // namespace ferd
