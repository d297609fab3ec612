// JACK port lists and connections for the tool's ports.
#include "midi/jack_services.h"

#include <algorithm>
#include <string_view>

#include "midi/jack_midi_client.h"

namespace ferd {

namespace {

class CJackInput : public IMidiInputConnection {
public:
    explicit CJackInput(std::unique_ptr<CJackMidiClient> client) : m_pClient(std::move(client)) {}

private:
    std::unique_ptr<CJackMidiClient> m_pClient;
};

class CJackOutput : public IMidiOutputConnection {
public:
    CJackOutput(std::unique_ptr<CJackMidiClient> client, std::string target)
        : m_pClient(std::move(client)), m_Target(std::move(target)) {}

    // The device is gone when its port no longer holds our connection (its client quit, or the
    // server went down): nothing would arrive, so the send fails.
    bool Send(std::span<const std::uint8_t> bytes) override {
        return m_pClient->OutputConnectedTo(m_Target) && m_pClient->Send(bytes);
    }

private:
    std::unique_ptr<CJackMidiClient> m_pClient;
    std::string m_Target;
};

std::string OwnClientName(std::string_view role) {
    return std::string(kOwnJackClientPrefix) + " " + std::string(role);
}

}  // namespace

std::vector<MidiEndpoint> ListJackPorts(PortDirection direction) {
    // A client of its own for the listing; it has no ports, so it shows up in no list.
    const auto lister = CJackMidiClient::Open({OwnClientName("list"), false, false, false, {}});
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

std::unique_ptr<IMidiInputConnection> OpenJackInput(const MidiEndpoint& endpoint,
                                                    MidiInputSink sink) {
    auto client = CJackMidiClient::Open({OwnClientName("in"), false, true, false, std::move(sink)});
    if (!client || !client->ConnectInputFrom(endpoint.address)) {
        return nullptr;
    }
    return std::make_unique<CJackInput>(std::move(client));
}

std::unique_ptr<IMidiOutputConnection> OpenJackOutput(const MidiEndpoint& endpoint) {
    auto client = CJackMidiClient::Open({OwnClientName("out"), false, false, true, {}});
    if (!client || !client->ConnectOutputTo(endpoint.address)) {
        return nullptr;
    }
    return std::make_unique<CJackOutput>(std::move(client), endpoint.address);
}

}  // namespace ferd
