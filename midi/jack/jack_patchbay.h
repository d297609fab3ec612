// Any client's MIDI ports and their connections, seen and broken through one client of ours as a
// patchbay does.
#pragma once

#include <string>
#include <vector>

typedef struct _jack_client jack_client_t;

namespace ferd {

struct JackPortName {
    std::string client;  // the name of the client that owns the port
    std::string full;    // "client:port"
    std::vector<std::string>
        aliases{};  // the port's other names (a bridge's say what it stands for)
};

class CJackPatchbay {
public:
    // client: ours, open for as long as this is used.
    explicit CJackPatchbay(jack_client_t* client) : m_pClient(client) {}

    // Any thread but JACK's. The MIDI ports of the server that take input (ours to send to) or
    // that give output (ours to receive from), in the server's order: every port there is at one
    // moment, also while other clients come and go.
    [[nodiscard]] std::vector<JackPortName> MidiPorts(bool takingInput) const;
    // Any thread but JACK's. Whether a port of that name is there now.
    [[nodiscard]] bool Has(const std::string& port) const;
    // Any thread but JACK's. The ports a port is connected to, in the server's order.
    [[nodiscard]] std::vector<std::string> ConnectionsOf(const std::string& port) const;
    // Any thread but JACK's. Breaks the connection of an output port with an input port, without
    // waiting for the graph; false when the server refused.
    [[nodiscard]] bool Disconnect(const std::string& source, const std::string& destination) const;
    // Any thread but JACK's. Breaks every connection of a port; false when the port is gone or
    // the server refused.
    [[nodiscard]] bool DisconnectAll(const std::string& port) const;

private:
    jack_client_t* m_pClient;
};

}  // namespace ferd
