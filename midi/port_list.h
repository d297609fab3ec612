// The device list behind a port: the endpoints of its last listing with their display names.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "midi/midi_services.h"

namespace ferd {

enum class PortDirection { Input, Output };

// One entry of a port list as the user sees it: the name unique within the list, and where the
// device is.
struct PortEntry {
    std::string name;
    MidiBackend backend = MidiBackend::Loopback;
    std::string address;     // "hw:1,0,0", "client:port"
    std::string server;      // the JACK server's name; empty for a backend without servers
    std::string hardware{};  // a sound card's "card,device,subdevice"; empty for software
};

// One fresh listing of a port (CMidiInPort or CMidiOutPort): each device's entry.
template <typename Port>
std::vector<PortEntry> ListEntries(const Port& port) {
    std::vector<PortEntry> entries;
    const int count = port.GetDeviceCount();
    for (int i = 0; i < count; ++i) {
        if (std::optional<PortEntry> entry = port.GetDeviceEntry(i)) {
            entries.push_back(std::move(*entry));
        }
    }
    return entries;
}

// What a list shows of a sound card's port that is reachable both by RawMIDI and through the
// sequencer: both entries (ferdupdate, where an address chooses exactly), or the RawMIDI one only
// (the window: each device once; it is reached through the sequencer when RawMIDI is busy).
enum class PortListMode { Every, EachDeviceOnce };

// The endpoints without the sequencer entries of the cards' ports that RawMIDI lists too, and
// without the MIDI bridge's JACK ports of listed sequencer ports.
[[nodiscard]] std::vector<MidiEndpoint> EachDeviceOnce(std::vector<MidiEndpoint> endpoints);

class CPortList {
public:
    CPortList(std::shared_ptr<IMidiServices> services, PortDirection direction);

    // Window thread, before the next listing.
    void SetListing(PortListMode listing);

    // Window thread. Lists the devices afresh; their number.
    int Refresh();
    // Window thread. From the last listing (a first one is made when there was none).
    [[nodiscard]] std::string NameAt(int index);
    [[nodiscard]] std::optional<MidiEndpoint> EndpointAt(int index);
    [[nodiscard]] std::optional<PortEntry> EntryAt(int index);

private:
    void ListOnce();

    std::shared_ptr<IMidiServices> m_pServices;
    PortDirection m_Direction;
    std::mutex m_Mutex;
    PortListMode m_Listing = PortListMode::Every;
    bool m_bListed = false;
    std::vector<MidiEndpoint> m_Endpoints;
    std::vector<std::string> m_Names;
};

}  // namespace ferd
