// The JACK clients of one services object: the input and the output connection share one client,
// "FerdUpdator" (numbered by the server when that name is taken), so that one client is late for
// a cycle where two would be late twice as often.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "midi/jack/jack_midi_client.h"

namespace ferd {

class CJackClients {
public:
    // Window thread. An open client whose output (or input) no connection holds, claimed for the
    // caller, or a new one; null when none opened, failure says why. The caller releases its
    // claim before it lets go of the client, which closes when its last holder lets go.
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
