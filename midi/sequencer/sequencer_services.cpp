// The sequencer's connections: each holds the shared client and stops its side when closed.
#include "midi/sequencer/sequencer_services.h"

#include "midi/rawmidi/rawmidi_writer.h"
#include "midi/sequencer/sequencer_ports.h"

namespace ferd {

namespace {

// Opens a sequencer device's input and output as separate connections that share one client when
// both are open. An open call parses the endpoint's address, gets the client from
// CSequencerClients, subscribes its direction and wraps the client in a connection object. The
// connections hold the client by shared_ptr, while the map keeps only weak pointers, so the client
// closes when its last holder lets go. Closing one connection silences its own handlers and leaves
// the other direction running.
class CSequencerInput : public IMidiInputConnection {
public:
    CSequencerInput(std::shared_ptr<CSequencerClient> client, std::string route)
        : m_pClient(std::move(client)), m_Route(std::move(route)) {}
    // StopReceiving takes the mutex that the reader holds while it calls the sink, so once it
    // returns no sink call is running. For the same reason an input must not be closed from inside
    // its own sink or gone handler.
    ~CSequencerInput() override { m_pClient->StopReceiving(); }
    CSequencerInput(const CSequencerInput&) = delete;
    CSequencerInput& operator=(const CSequencerInput&) = delete;
    [[nodiscard]] std::string Route() const override { return m_Route; }

private:
    std::shared_ptr<CSequencerClient> m_pClient;
    std::string m_Route;
};

class CSequencerOutput : public IMidiOutputConnection {
public:
    CSequencerOutput(std::shared_ptr<CSequencerClient> client, std::string route)
        : m_pClient(std::move(client)), m_Route(std::move(route)) {}
    ~CSequencerOutput() override { m_pClient->StopSending(); }
    CSequencerOutput(const CSequencerOutput&) = delete;
    CSequencerOutput& operator=(const CSequencerOutput&) = delete;
    // Where the kernel tells its room, the stall limit starts anew for each piece: 600 bytes go as
    // 256, 256 and 88, each with its own wait.
    bool Send(std::span<const std::uint8_t> bytes) override {
        return m_pClient->Send(bytes, kRawMidiStallLimit);
    }
    [[nodiscard]] std::string Route() const override { return m_Route; }

private:
    std::shared_ptr<CSequencerClient> m_pClient;
    std::string m_Route;
};

// The device's client, shared with its other direction when that is open.
std::shared_ptr<CSequencerClient> ClientOf(CSequencerClients& clients, const MidiEndpoint& endpoint,
                                           MidiOpenFailure& failure) {
    const std::optional<SequencerAddress> address = ParseSequencerAddress(endpoint.address);
    if (!address) {
        failure = MidiOpenFailure::NoSuchPort;
        return nullptr;
    }
    return clients.For(*address, failure);
}

}  // namespace

// The lock is held while the client opens, so two threads opening both directions of a device at
// once end up with one client.
std::shared_ptr<CSequencerClient> CSequencerClients::For(SequencerAddress address,
                                                         MidiOpenFailure& failure) {
    std::lock_guard lock(m_Mutex);
    const std::pair key{address.client, address.port};
    // A new key gets an empty weak pointer, and one whose client has closed has expired; both lock
    // to null and lead to a fresh open.
    if (auto client = m_Clients[key].lock()) {
        failure = MidiOpenFailure::None;
        return client;
    }
    std::shared_ptr<CSequencerClient> client = CSequencerClient::Open(address, failure);
    // After a failed open this stores an empty pointer, so the next call tries again.
    m_Clients[key] = client;
    return client;
}

MidiOpenResult<IMidiInputConnection> OpenSequencerInput(CSequencerClients& clients,
                                                        const MidiEndpoint& endpoint,
                                                        MidiInputSink sink, DeviceGoneHandler gone,
                                                        StrangerWatch strangers,
                                                        std::string route) {
    MidiOpenFailure failure = MidiOpenFailure::None;
    std::shared_ptr<CSequencerClient> client = ClientOf(clients, endpoint, failure);
    if (!client) {
        return {nullptr, failure};
    }
    // Once this succeeds the reader thread may call the sink, even before the connection is
    // returned. On failure the local pointer is dropped, which closes the client unless the other
    // direction holds it.
    failure = client->ReceiveFrom(std::move(sink), std::move(gone), std::move(strangers));
    if (failure != MidiOpenFailure::None) {
        return {nullptr, failure};
    }
    return {std::make_unique<CSequencerInput>(std::move(client), std::move(route)),
            MidiOpenFailure::None};
}

MidiOpenResult<IMidiOutputConnection> OpenSequencerOutput(CSequencerClients& clients,
                                                          const MidiEndpoint& endpoint,
                                                          DeviceGoneHandler gone,
                                                          std::string route) {
    MidiOpenFailure failure = MidiOpenFailure::None;
    std::shared_ptr<CSequencerClient> client = ClientOf(clients, endpoint, failure);
    if (!client) {
        return {nullptr, failure};
    }
    // An endpoint whose hardware text doesn't parse is still opened; its pieces then go out at the
    // fixed blind pace.
    failure = client->SendTo(ParseHardware(endpoint.hardware), std::move(gone));
    if (failure != MidiOpenFailure::None) {
        return {nullptr, failure};
    }
    return {std::make_unique<CSequencerOutput>(std::move(client), std::move(route)),
            MidiOpenFailure::None};
}

}  // namespace ferd
