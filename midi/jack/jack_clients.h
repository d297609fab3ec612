// The JACK clients of one services object: a client for each port of an update, "FerdUpdator in"
// and "FerdUpdator out" (the server numbers a name that is taken). One client with both ports
// would form a loop in the server's graph with the device's client, and in a loop one of the
// two connections delivers a cycle late: every exchange would take three cycles, not two, on
// jackd and on PipeWire's JACK alike (docs/benchmarks.md; docs/platform-notes.md, "One client for
// both ports is a loop").
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "midi/jack/jack_midi_client.h"

namespace ferd {

class CJackClients {
public:
    // Window thread. A new client with the one port, output or input, claimed for the caller;
    // null when none opened, failure says why. The caller releases its claim before it lets go
    // of the client, which closes when its last holder lets go.
    [[nodiscard]] std::shared_ptr<CJackMidiClient> Claim(bool output, MidiOpenFailure& failure);

    // Any thread. A client of ours that is open and alive, for a listing; null when none is.
    // libjack deletes every client of a process when a client is opened after another one's
    // open failed half-way, so nothing opens a client for a listing while one of ours lives.
    [[nodiscard]] std::shared_ptr<CJackMidiClient> AnyAlive();

    // Any thread. Opens a client with no ports for a listing, sharing the clients' word of an
    // open that hangs; the outcome is kept for ListingFailure.
    [[nodiscard]] std::shared_ptr<CJackMidiClient> OpenLister(const std::string& name,
                                                              MidiOpenFailure& failure);
    // Any thread. Why the last listing had no client: ServerHung when its open did not return;
    // None when it had one or no server runs.
    [[nodiscard]] MidiOpenFailure ListingFailure() const { return m_ListingFailure.load(); }

private:
    // Raised while an open of ours that was given up has not returned.
    const std::shared_ptr<std::atomic<bool>> m_pOpenStuck = std::make_shared<std::atomic<bool>>();
    std::atomic<MidiOpenFailure> m_ListingFailure{MidiOpenFailure::None};
    std::mutex m_Mutex;
    std::vector<std::weak_ptr<CJackMidiClient>> m_Clients;
};

}  // namespace ferd
