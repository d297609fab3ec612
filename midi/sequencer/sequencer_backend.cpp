// The sequencer backend: the ports of the sequencer's clients, reached through a client of ours
// for each device.
#include "midi/sequencer/sequencer_backend.h"

#include "midi/sequencer/sequencer_ports.h"
#include "midi/sequencer/sequencer_services.h"

namespace ferd {

namespace {

class CSequencerBackend : public IMidiBackend {
public:
    std::string_view Name() const override { return kSequencerBackend; }
    std::vector<MidiPort> List(PortDirection direction) override {
        return ListSequencerPorts(direction);
    }
    MidiOpenResult<IMidiInputConnection> OpenInput(const MidiPort& port, MidiInputSink sink,
                                                   DeviceGoneHandler gone,
                                                   StrangerWatch strangers) override {
        return OpenSequencerInput(m_Clients, port, std::move(sink), std::move(gone),
                                  std::move(strangers));
    }
    MidiOpenResult<IMidiOutputConnection> OpenOutput(const MidiPort& port, DeviceGoneHandler gone,
                                                     StrangerWatch /*strangers*/) override {
        return OpenSequencerOutput(m_Clients, port, std::move(gone));
    }
    // A card's port is the card's device; a program's port is a device of its own.
    DeviceKey KeyOf(const MidiPort& port) const override { return PortKey(port, "alsa-seq"); }
    bool InputIsRealTime() const override { return false; }

private:
    CSequencerClients m_Clients;
};

}  // namespace

std::shared_ptr<IMidiBackend> MakeSequencerBackend() {
    return std::make_shared<CSequencerBackend>();
}

}  // namespace ferd
