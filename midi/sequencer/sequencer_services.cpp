// The sequencer's connections: each holds the shared client and stops its side when closed.
#include "midi/sequencer/sequencer_services.h"

#include "midi/rawmidi/rawmidi_writer.h"
#include "midi/sequencer/sequencer_ports.h"

namespace ferd {

namespace {

// Holds the receiving side of a client that an output may share. Closing it stops the input's
// handlers first and then drops its share; the client itself closes when the last holder lets go.
class CSequencerInput : public IMidiInputConnection {
public:
    explicit CSequencerInput(std::shared_ptr<CSequencerClient> client)
        : m_pClient(std::move(client)) {}
    ~CSequencerInput() override { m_pClient->StopReceiving(); }
    CSequencerInput(const CSequencerInput&) = delete;
    CSequencerInput& operator=(const CSequencerInput&) = delete;

private:
    std::shared_ptr<CSequencerClient> m_pClient;
};

// The sending counterpart: its destructor ends the sending and leaves an input on the same client
// running.
class CSequencerOutput : public IMidiOutputConnection {
public:
    explicit CSequencerOutput(std::shared_ptr<CSequencerClient> client)
        : m_pClient(std::move(client)) {}
    ~CSequencerOutput() override { m_pClient->StopSending(); }
    CSequencerOutput(const CSequencerOutput&) = delete;
    CSequencerOutput& operator=(const CSequencerOutput&) = delete;
    // The client keeps a pointer to the clock, so the clock must outlive the sends that wait on
    // it.
    void UseClock(IWaitClock& clock) override { m_pClient->UseClock(clock); }
    MidiSendResult Send(std::span<const std::uint8_t> bytes) override {
        return m_pClient->Send(bytes, kRawMidiStallLimit);
    }

private:
    std::shared_ptr<CSequencerClient> m_pClient;
};

// The device's client, shared with its other direction when that is open.
std::shared_ptr<CSequencerClient> ClientOf(CSequencerClients& clients, const MidiPort& port,
                                           MidiOpenFailure& failure) {
    // A port listed by another backend carries a different address type; it is refused here,
    // before a client is opened for it.
    const auto* address = std::get_if<SequencerAddress>(&port.address);
    if (address == nullptr) {
        failure = MidiOpenFailure::NoSuchPort;
        return nullptr;
    }
    return clients.For(*address, failure);
}

}  // namespace

// Finds the client by its address pair, so an input and then an output on 24:0 get the same
// object. The map holds weak pointers: it never keeps a client open, and once both connections are
// gone the next call opens a new one.
std::shared_ptr<CSequencerClient> CSequencerClients::For(SequencerAddress address,
                                                         MidiOpenFailure& failure) {
    // Held through the opening as well, so that two calls for one address can't each open a
    // client.
    std::lock_guard lock(m_Mutex);
    const std::pair key{address.client, address.port};
    // Indexing adds an empty entry for a new address; locking an empty or expired entry gives
    // null, and both cases go on to open.
    if (auto client = m_Clients[key].lock()) {
        failure = MidiOpenFailure::None;
        return client;
    }
    std::shared_ptr<CSequencerClient> client = CSequencerClient::Open(address, failure);
    // After a failed opening this stores an empty pointer, so the next call tries again instead of
    // finding the failure.
    m_Clients[key] = client;
    return client;
}

MidiOpenResult<IMidiInputConnection> OpenSequencerInput(CSequencerClients& clients,
                                                        const MidiPort& port, MidiInputSink sink,
                                                        DeviceGoneHandler gone,
                                                        StrangerWatch strangers) {
    MidiOpenFailure failure = MidiOpenFailure::None;
    std::shared_ptr<CSequencerClient> client = ClientOf(clients, port, failure);
    if (!client) {
        return {nullptr, failure};
    }
    // The connection object is made after the subscription succeeds. On failure the local share
    // ends on return, which closes the client unless the other direction holds it.
    failure = client->ReceiveFrom(std::move(sink), std::move(gone), std::move(strangers));
    if (failure != MidiOpenFailure::None) {
        return {nullptr, failure};
    }
    return {std::make_unique<CSequencerInput>(std::move(client)), MidiOpenFailure::None};
}

MidiOpenResult<IMidiOutputConnection> OpenSequencerOutput(CSequencerClients& clients,
                                                          const MidiPort& port,
                                                          DeviceGoneHandler gone) {
    MidiOpenFailure failure = MidiOpenFailure::None;
    std::shared_ptr<CSequencerClient> client = ClientOf(clients, port, failure);
    if (!client) {
        return {nullptr, failure};
    }
    // Stays empty for a port with no card behind it, such as another program's; the client then
    // gets no kernel buffer to pace its sends by.
    std::optional<KernelMidiSubstream> room;
    if (port.hardware) {
        room = KernelMidiSubstream{.card = port.hardware->card,
                                   .device = port.hardware->device,
                                   .subdevice = port.hardware->subdevice};
    }
    failure = client->SendTo(room, std::move(gone));
    if (failure != MidiOpenFailure::None) {
        return {nullptr, failure};
    }
    return {std::make_unique<CSequencerOutput>(std::move(client)), MidiOpenFailure::None};
}

}  // namespace ferd
