// Listing the server's MIDI ports, and reading and breaking their connections.
#include "midi/jack/jack_patchbay.h"

#include <jack/jack.h>

#include <cstring>

namespace ferd {

namespace {

// A port's aliases; JACK keeps at most two.
std::vector<std::string> Aliases(const jack_port_t* port) {
    // Both buffers start zeroed and are one byte longer than the size given to strnlen, so even a
    // name that fills its buffer is read within bounds.
    const auto size = static_cast<std::size_t>(jack_port_name_size());
    std::vector<char> first(size + 1, '\0');
    std::vector<char> second(size + 1, '\0');
    char* const buffers[2] = {first.data(), second.data()};
    const int count = jack_port_get_aliases(port, buffers);
    std::vector<std::string> aliases;
    // A count of zero or below gives an empty list, and the second test keeps the index inside the
    // two buffers.
    for (int i = 0; i < count && i < 2; ++i) {
        aliases.emplace_back(buffers[i], strnlen(buffers[i], size));
    }
    return aliases;
}

}  // namespace

std::vector<JackPortName> CJackPatchbay::MidiPorts(bool takingInput) const {
    // A port that leaves between the listing and the look-up of its details raced a client's
    // departure: the listing is made again, so that it holds every port there is at one moment.
    constexpr int kListings = 4;
    std::vector<JackPortName> ports;
    for (int listing = 1; listing <= kListings; ++listing) {
        ports.clear();
        bool raced = false;
        const char** names = jack_get_ports(m_pClient, nullptr, JACK_DEFAULT_MIDI_TYPE,
                                            takingInput ? JackPortIsInput : JackPortIsOutput);
        // JACK gives null rather than an empty array when no port matches, so there is nothing to
        // free here.
        if (names == nullptr) {
            return ports;
        }
        for (const char** name = names; *name != nullptr; ++name) {
            const jack_port_t* port = jack_port_by_name(m_pClient, *name);
            if (port == nullptr) {
                // The pass goes on without this port, because the fourth listing is returned even
                // if it raced too.
                raced = true;
                continue;
            }
            const std::string full = *name;
            const std::string shortName = jack_port_short_name(port);
            // Without this test the unsigned subtraction below could wrap around.
            if (shortName.size() + 1 > full.size()) {
                continue;
            }
            // For "synth:out" the short name is "out": 9 - 3 - 1 = 5 characters are kept, which
            // gives "synth".
            ports.push_back(
                {full.substr(0, full.size() - shortName.size() - 1), full, Aliases(port)});
        }
        jack_free(static_cast<void*>(names));
        if (!raced) {
            break;
        }
    }
    return ports;
}

bool CJackPatchbay::Has(const std::string& port) const {
    // The answer holds only for this moment, so CJackMidiClient::Connect asks again after a
    // refusal to tell a vanished port from a refused one.
    return jack_port_by_name(m_pClient, port.c_str()) != nullptr;
}

std::vector<std::string> CJackPatchbay::ConnectionsOf(const std::string& port) const {
    std::vector<std::string> names;
    const jack_port_t* theirs = jack_port_by_name(m_pClient, port.c_str());
    if (theirs == nullptr) {
        return names;
    }
    // Unlike jack_port_get_connections, this call also works for ports that another client owns.
    const char** others = jack_port_get_all_connections(m_pClient, theirs);
    // The array is null when the port has no connections.
    for (const char** other = others; other != nullptr && *other != nullptr; ++other) {
        names.emplace_back(*other);
    }
    jack_free(static_cast<void*>(others));
    return names;
}

bool CJackPatchbay::Disconnect(const std::string& source, const std::string& destination) const {
    return jack_disconnect(m_pClient, source.c_str(), destination.c_str()) == 0;
}

bool CJackPatchbay::DisconnectAll(const std::string& port) const {
    const jack_port_t* theirs = jack_port_by_name(m_pClient, port.c_str());
    if (theirs == nullptr) {
        return false;
    }
    const bool isOutput = (jack_port_flags(theirs) & JackPortIsOutput) != 0;
    bool ok = true;
    // The loop runs over a copy of the names, so breaking connections does not disturb it.
    for (const std::string& other : ConnectionsOf(port)) {
        // The call stands before "&& ok" so that one refusal does not stop the remaining
        // disconnections.
        ok = (isOutput ? Disconnect(port, other) : Disconnect(other, port)) && ok;
    }
    return ok;
}

}  // namespace ferd
