// The JACK clients of one services object: a client for each port of an update, "FerdUpdator in"
// and "FerdUpdator out" (the server numbers a name that is taken). One client with both ports
// would form a loop in the server's graph with the device's client, and in a loop one of the
// two connections delivers a cycle late: every exchange would take three cycles, not two, on
// jackd and on PipeWire's JACK alike (docs/benchmarks.md).
#pragma once

#include <memory>
#include <mutex>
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

private:
    std::mutex m_Mutex;
    std::vector<std::weak_ptr<CJackMidiClient>> m_Clients;
};

}  // namespace ferd
