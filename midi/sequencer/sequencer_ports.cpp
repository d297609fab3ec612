// Listing the sequencer's ports.
#include "midi/sequencer/sequencer_ports.h"
#include "midi/sequencer/sequencer_backend.h"

#include <alsa/asoundlib.h>

#include <unistd.h>

#include "midi/jack/jack_midi_client.h"

namespace ferd {

namespace {

// A RawMIDI device's share of a card client's port numbers.
constexpr int kPortsPerRawMidiDevice = 32;

// Frees alsa-lib's info records however the listing ends.
struct SeqInfo {
    // Both pointers stay null until their allocation succeeds, which lets the listing test them
    // and the destructor skip a record that was never made.
    snd_seq_client_info_t* client = nullptr;
    snd_seq_port_info_t* port = nullptr;
    SeqInfo() {
        if (snd_seq_client_info_malloc(&client) != 0) {
            client = nullptr;
        }
        if (snd_seq_port_info_malloc(&port) != 0) {
            port = nullptr;
        }
    }
    ~SeqInfo() {
        if (client != nullptr) {
            snd_seq_client_info_free(client);
        }
        if (port != nullptr) {
            snd_seq_port_info_free(port);
        }
    }
    SeqInfo(const SeqInfo&) = delete;
    SeqInfo& operator=(const SeqInfo&) = delete;
};

}  // namespace

// Splits a port number by 32: port 37 gives device 1, subdevice 5, and port 3 gives device 0,
// subdevice 3. The card passes through unchanged.
RawMidiAddress SubstreamOfPort(int card, int port) {
    return {.card = card,
            .device = port / kPortsPerRawMidiDevice,
            .subdevice = port % kPortsPerRawMidiDevice};
}

snd_seq_t* OpenSequencer(int streams) {
    // Asks for read and write together, so a user without permission on the device gets null just
    // as when it is absent.
    if (::access("/dev/snd/seq", R_OK | W_OK) != 0) {
        return nullptr;
    }
    snd_seq_t* seq = nullptr;
    if (snd_seq_open(&seq, "default", streams, SND_SEQ_NONBLOCK) < 0) {
        return nullptr;
    }
    return seq;
}

std::vector<MidiPort> ListSequencerPorts(PortDirection direction) {
    std::vector<MidiPort> list;
    snd_seq_t* seq = OpenSequencer(SND_SEQ_OPEN_DUPLEX);
    if (seq == nullptr) {
        return list;
    }
    // The listing handle is a sequencer client itself and meets itself in the query below; the
    // prefix in its name is what gets it skipped there.
    snd_seq_set_client_name(seq, (std::string(kOwnJackClientPrefix) + " list").c_str());
    // Our inputs read from ports that others may read from, and the other way round.
    const unsigned wanted = direction == PortDirection::Input
                                ? SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ
                                : SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
    SeqInfo info;
    if (info.client != nullptr && info.port != nullptr) {
        // The query returns the next client above the number in the record, so -1 makes it start
        // with client 0. It turns negative past the last one, which ends the loop.
        snd_seq_client_info_set_client(info.client, -1);
        while (snd_seq_query_next_client(seq, info.client) >= 0) {
            const int client = snd_seq_client_info_get_client(info.client);
            const std::string clientName = snd_seq_client_info_get_name(info.client);
            if (client == SND_SEQ_CLIENT_SYSTEM || clientName.starts_with(kOwnJackClientPrefix)) {
                continue;
            }
            const int card = snd_seq_client_info_get_card(info.client);
            snd_seq_port_info_set_client(info.port, client);
            // Reset for each client: otherwise the search would go on from the previous client's
            // last port number and miss lower ones.
            snd_seq_port_info_set_port(info.port, -1);
            while (snd_seq_query_next_port(seq, info.port) >= 0) {
                const unsigned caps = snd_seq_port_info_get_capability(info.port);
                // Both wanted bits must be set. A port with READ but without SUBS_READ gives a
                // masked value unequal to wanted and is left out, since it can't be subscribed to.
                if ((caps & wanted) != wanted || (caps & SND_SEQ_PORT_CAP_NO_EXPORT) != 0) {
                    continue;
                }
                const int port = snd_seq_port_info_get_port(info.port);
                // A client that belongs to no card reports card -1, for which no substream can be
                // computed; its ports are listed with hardware empty.
                const bool hardware = card >= 0 && (snd_seq_port_info_get_type(info.port) &
                                                    SND_SEQ_PORT_TYPE_HARDWARE) != 0;
                list.push_back({.name = snd_seq_port_info_get_name(info.port),
                                .backend = std::string(kSequencerBackend),
                                .address = SequencerAddress{.client = client, .port = port},
                                .hardware = hardware ? std::optional(SubstreamOfPort(card, port))
                                                     : std::nullopt});
            }
        }
    }
    // Reached also when a record could not be allocated; the list is then empty, but the handle is
    // still closed.
    snd_seq_close(seq);
    return list;
}

}  // namespace ferd
