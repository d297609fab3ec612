// Inputs and outputs through the ALSA sequencer. The input and the output of one device share
// one client and its one duplex port.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "midi/midi_services.h"
#include "midi/sequencer/sequencer_client.h"

namespace ferd {

class CSequencerClients {
public:
    // Window thread. The open client of the device at address, or a new one.
    [[nodiscard]] std::shared_ptr<CSequencerClient> For(SequencerAddress address,
                                                        MidiOpenFailure& failure);

private:
    std::mutex m_Mutex;
    std::map<std::pair<int, int>, std::weak_ptr<CSequencerClient>> m_Clients;
};

// port.address is a SequencerAddress; port.hardware, when set, paces the output by the card's
// RawMIDI buffer.
[[nodiscard]] MidiOpenResult<IMidiInputConnection> OpenSequencerInput(CSequencerClients& clients,
                                                                      const MidiPort& port,
                                                                      MidiInputSink sink,
                                                                      DeviceGoneHandler gone,
                                                                      StrangerWatch strangers);
[[nodiscard]] MidiOpenResult<IMidiOutputConnection> OpenSequencerOutput(CSequencerClients& clients,
                                                                        const MidiPort& port,
                                                                        DeviceGoneHandler gone);

}  // namespace ferd
