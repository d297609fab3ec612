// Our JACK clients, one for each port of an update.
#include "midi/jack/jack_clients.h"

#include <algorithm>
#include <string>

namespace ferd {

// Opens JACK clients and remembers those made for a port, so that a listing can borrow a live one.
// Claim opens, claims and records a client, AnyAlive searches the records under the same mutex,
// and OpenLister opens an unrecorded client and notes whether that open hung. The records are
// weak: the callers alone keep clients open.
std::shared_ptr<CJackMidiClient> CJackClients::Claim(bool output, MidiOpenFailure& failure) {
    std::lock_guard lock(m_Mutex);
    std::erase_if(m_Clients, [](const auto& client) { return client.expired(); });
    const std::string name = std::string(kOwnJackClientPrefix) + (output ? " out" : " in");
    // A server that is there but did not answer is asked again.
    constexpr int kAttempts = 3;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        std::shared_ptr<CJackMidiClient> client = CJackMidiClient::Open({.clientName = name,
                                                                         .withInput = !output,
                                                                         .withOutput = output,
                                                                         .openStuck = m_pOpenStuck},
                                                                        &failure);
        if (client) {
            (void)client->Claim(output);
            m_Clients.push_back(client);
            return client;
        }
        // Only ServerBusy is worth another attempt; after the third, failure still holds
        // ServerBusy for the caller.
        if (failure != MidiOpenFailure::ServerBusy) {
            break;
        }
    }
    return nullptr;
}

std::shared_ptr<CJackMidiClient> CJackClients::OpenLister(const std::string& name,
                                                          MidiOpenFailure& failure) {
    std::shared_ptr<CJackMidiClient> lister =
        CJackMidiClient::Open({.clientName = name, .openStuck = m_pOpenStuck}, &failure);
    // Each call overwrites the last outcome, so a hang is forgotten once a later open ends
    // otherwise.
    m_ListingFailure.store(failure == MidiOpenFailure::ServerHung ? failure
                                                                  : MidiOpenFailure::None);
    return lister;
}

std::shared_ptr<CJackMidiClient> CJackClients::AnyAlive() {
    std::lock_guard lock(m_Mutex);
    for (const auto& weak : m_Clients) {
        // The locked pointer keeps the client from closing between the check and the return.
        if (auto client = weak.lock(); client && client->Alive()) {
            return client;
        }
    }
    return nullptr;
}

}  // namespace ferd
