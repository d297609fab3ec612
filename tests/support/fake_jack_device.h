// What the JACK port tests share: whether a server runs, a fake device made of one JACK client
// with an input and an output port, and waits for what other threads do.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "midi/jack/jack_midi_client.h"
#include "midi/midi_in_port.h"
#include "midi/port_listing.h"

namespace ferd::test {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::chrono::seconds kJackPatience{20};  // only a broken port waits this long

[[nodiscard]] bool JackServerRuns();

// A JACK client named uniquely for this test process, with an input and an output port; what
// reaches its input is kept.
class CFakeJackDevice {
public:
    explicit CFakeJackDevice(const std::string& role = "test");
    [[nodiscard]] bool Ok() const { return m_pClient != nullptr; }
    [[nodiscard]] const std::string& Name() const { return m_Name; }
    CJackMidiClient& Client() { return *m_pClient; }
    // How many ports feed the device's input, or are fed by its output.
    [[nodiscard]] int InputConnections() const { return Connections(m_pClient->InputPortName()); }
    [[nodiscard]] int OutputConnections() const { return Connections(m_pClient->OutputPortName()); }
    void Vanish() { m_pClient.reset(); }

    // Waits until count messages have arrived (or the patience ran out) and returns them all.
    std::vector<Bytes> WaitForReceived(std::size_t count);

private:
    [[nodiscard]] int Connections(const std::string& port) const {
        return static_cast<int>(m_pClient->Patchbay().ConnectionsOf(port).size());
    }

    std::string m_Name;
    std::mutex m_Mutex;
    std::vector<Bytes> m_Received;
    std::unique_ptr<CJackMidiClient> m_pClient;
};

// The ports of the names in one fresh listing of the direction; none for a name not listed.
inline std::vector<std::optional<MidiPort>> PortsNamed(IMidiServices& services,
                                                       PortDirection direction,
                                                       const std::vector<std::string>& names) {
    std::vector<std::optional<MidiPort>> ports(names.size());
    for (const MidiPort& port : ListPorts(services, direction, PortListMode::Every)) {
        for (std::size_t n = 0; n < names.size(); ++n) {
            if (port.name == names[n]) {
                ports[n] = port;
            }
        }
    }
    return ports;
}

inline std::optional<MidiPort> PortNamed(IMidiServices& services, PortDirection direction,
                                         const std::string& name) {
    return PortsNamed(services, direction, {name})[0];
}

// Takes count entries off the port's queue, waiting for them as they arrive.
std::vector<Bytes> TakeMessages(CMidiInPort& port, std::size_t count);

// Waits for a condition that another thread or process makes true; false when it stays false for
// the whole patience.
bool Eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds patience = kJackPatience);

}  // namespace ferd::test
