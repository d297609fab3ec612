// A port's device list, kept between GetDeviceCount and the GetDeviceName and Open that follow,
// so that an index means the device the user saw at that place.
#include "midi/port_list.h"

#include "midi/port_names.h"

#include <set>

namespace ferd {

CPortList::CPortList(std::shared_ptr<IMidiServices> services, PortDirection direction)
    : m_pServices(std::move(services)), m_Direction(direction) {}

std::vector<MidiEndpoint> EachDeviceOnce(std::vector<MidiEndpoint> endpoints) {
    // Filled in a pass of its own before anything is removed, so the result does not depend on
    // whether a RawMIDI entry comes before or after its sequencer twin.
    std::set<std::string> raw;
    for (const MidiEndpoint& endpoint : endpoints) {
        // Entries without hardware stay out of the set. Otherwise one of them would make every
        // sequencer port of a software device, whose hardware is empty too, look like a duplicate.
        if (endpoint.backend == MidiBackend::RawMidi && !endpoint.hardware.empty()) {
            raw.insert(endpoint.hardware);
        }
    }
    // A bridge's JACK port whose sequencer port is listed is that device once more.
    std::erase_if(endpoints, [&raw](const MidiEndpoint& endpoint) {
        // With a RawMIDI entry on "1,0,0", a sequencer entry on "1,0,0" goes, while one on "2,0,0"
        // stays if no RawMIDI entry has it.
        return (endpoint.backend == MidiBackend::Sequencer && raw.contains(endpoint.hardware)) ||
               (endpoint.backend == MidiBackend::Jack && !endpoint.bridgeOf.empty());
    });
    return endpoints;
}

void CPortList::SetListing(PortListMode listing) {
    std::lock_guard lock(m_Mutex);
    // Changes nothing in a list already made; the next Refresh applies it.
    m_Listing = listing;
}

int CPortList::Refresh() {
    std::lock_guard lock(m_Mutex);
    m_Endpoints.clear();
    if (m_pServices) {
        m_Endpoints = m_Direction == PortDirection::Input ? m_pServices->ListInputs()
                                                          : m_pServices->ListOutputs();
    }
    // Filtering comes before naming, so m_Names is built from the entries that remain and a
    // dropped twin does not take part in making names unique. EntryAt relies on both lists sharing
    // their positions.
    if (m_Listing == PortListMode::EachDeviceOnce) {
        m_Endpoints = EachDeviceOnce(std::move(m_Endpoints));
    }
    std::vector<std::string> names;
    names.reserve(m_Endpoints.size());
    for (const MidiEndpoint& endpoint : m_Endpoints) {
        names.push_back(endpoint.name);
    }
    m_Names = MakeUniquePortNames(names);
    // Set even when no device was found, so an empty list counts as listed and ListOnce does not
    // ask the services again.
    m_bListed = true;
    return static_cast<int>(m_Endpoints.size());
}

void CPortList::ListOnce() {
    bool listed = false;
    {
        std::lock_guard lock(m_Mutex);
        listed = m_bListed;
    }
    // Checked after the lock is released, because Refresh takes m_Mutex itself.
    if (!listed) {
        Refresh();
    }
}

std::string CPortList::NameAt(int index) {
    ListOnce();
    std::lock_guard lock(m_Mutex);
    if (index < 0 || static_cast<std::size_t>(index) >= m_Names.size()) {
        return {};
    }
    return m_Names[static_cast<std::size_t>(index)];
}

std::optional<MidiEndpoint> CPortList::EndpointAt(int index) {
    ListOnce();
    std::lock_guard lock(m_Mutex);
    if (index < 0 || static_cast<std::size_t>(index) >= m_Endpoints.size()) {
        return std::nullopt;
    }
    // Returned as a copy, so the caller can go on using it after a later Refresh has replaced the
    // list.
    return m_Endpoints[static_cast<std::size_t>(index)];
}

std::optional<PortEntry> CPortList::EntryAt(int index) {
    ListOnce();
    std::lock_guard lock(m_Mutex);
    if (index < 0 || static_cast<std::size_t>(index) >= m_Endpoints.size()) {
        return std::nullopt;
    }
    const MidiEndpoint& endpoint = m_Endpoints[static_cast<std::size_t>(index)];
    // Takes the name from m_Names rather than endpoint.name, so it matches what NameAt returns for
    // this index.
    return PortEntry{.name = m_Names[static_cast<std::size_t>(index)],
                     .backend = endpoint.backend,
                     .address = endpoint.address,
                     .server = m_pServices ? m_pServices->ServerName(endpoint) : std::string(),
                     .hardware = endpoint.hardware};
}

}  // namespace ferd
