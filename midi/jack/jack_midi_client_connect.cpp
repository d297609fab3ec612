// The JACK client's connections of its ports with another client's, and the wait until the graph
// the server runs holds them.
#include "midi/jack/jack_midi_client.h"

#include <jack/jack.h>

#include <cerrno>

namespace ferd {

MidiOpenFailure CJackMidiClient::ConnectOutput(const std::string& port,
                                               std::chrono::milliseconds limit) {
    return Connect(m_pOutput, true, port, limit);
}

MidiOpenFailure CJackMidiClient::ConnectInput(const std::string& port,
                                              std::chrono::milliseconds limit) {
    return Connect(m_pInput, false, port, limit);
}

MidiOpenFailure CJackMidiClient::Connect(jack_port_t* ours, bool oursIsOutput,
                                         const std::string& port, std::chrono::milliseconds limit) {
    using Clock = std::chrono::steady_clock;
    if (ours == nullptr) {
        return MidiOpenFailure::DeviceError;
    }
    const auto giveUp = Clock::now() + limit;
    const std::string& ourName = oursIsOutput ? m_OutputName : m_InputName;
    CJackPortGuard& guard = oursIsOutput ? m_OutputGuard : m_InputGuard;
    guard.Expect(port, false);
    for (;;) {
        if (!Alive()) {
            return MidiOpenFailure::NoServer;
        }
        if (!m_Patchbay.Has(port)) {
            return MidiOpenFailure::NoSuchPort;
        }
        const auto asked = Clock::now();
        const int result = oursIsOutput ? jack_connect(m_pClient, ourName.c_str(), port.c_str())
                                        : jack_connect(m_pClient, port.c_str(), ourName.c_str());
        if (result == 0 || result == EEXIST) {
            if (result == EEXIST) {
                guard.Expect(port, true);
            }
            break;
        }
        if (!Alive()) {
            return MidiOpenFailure::NoServer;
        }
        if (!m_Patchbay.Has(port)) {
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
    // The server makes a new connection part of the graph it runs at the start of a cycle and
    // then tells of the new graph's order; until then the connection is not seen, and a message
    // sent at once would go nowhere. The shutdown and a port's departure are told as well.
    const auto connected = [ours, &port] {
        return jack_port_connected_to(ours, port.c_str()) != 0;
    };
    const bool settled =
        m_Graph.WaitUntil([&] { return connected() || !Alive() || !m_Patchbay.Has(port); }, giveUp);
    if (!connected()) {
        return !settled   ? MidiOpenFailure::ServerBusy
               : !Alive() ? MidiOpenFailure::NoServer
                          : MidiOpenFailure::NoSuchPort;
    }
    // Two whole cycles of our own after that: the graph that holds the connection has run, on
    // the device's side as well.
    if (!m_Cycles.Await(m_Cycles.Count() + 2, giveUp)) {
        return Alive() ? MidiOpenFailure::ServerBusy : MidiOpenFailure::NoServer;
    }
    return MidiOpenFailure::None;
}

bool CJackMidiClient::OutputConnectedTo(const std::string& port) const {
    return m_pOutput && Alive() && jack_port_connected_to(m_pOutput, port.c_str()) != 0;
}

bool CJackMidiClient::InputConnectedFrom(const std::string& port) const {
    return m_pInput && Alive() && jack_port_connected_to(m_pInput, port.c_str()) != 0;
}

int CJackMidiClient::OutputConnections() const {
    return m_pOutput && Alive() ? jack_port_connected(m_pOutput) : 0;
}

}  // namespace ferd
