// The JACK backend: other clients' MIDI ports, reached through a client of ours for the input and
// one for the output.
#include "midi/jack/jack_backend.h"

#include "midi/jack/jack_clients.h"
#include "midi/jack/jack_services.h"

namespace ferd {

namespace {

class CJackBackend : public IMidiBackend {
public:
    std::string_view Name() const override { return kJackBackend; }
    std::vector<MidiPort> List(PortDirection direction) override {
        return ListJackPorts(m_Clients, direction);
    }
    MidiOpenResult<IMidiInputConnection> OpenInput(const MidiPort& port, MidiInputSink sink,
                                                   DeviceGoneHandler gone,
                                                   StrangerWatch strangers) override {
        return OpenJackInput(m_Clients, port, std::move(sink), std::move(gone),
                             std::move(strangers));
    }
    MidiOpenResult<IMidiOutputConnection> OpenOutput(const MidiPort& port, DeviceGoneHandler gone,
                                                     StrangerWatch strangers) override {
        return OpenJackOutput(m_Clients, port, std::move(gone), std::move(strangers));
    }
    // A MIDI bridge's port of a card is that card's device; any other port is keyed by its server,
    // so that like-named devices of two servers stay apart.
    DeviceKey KeyOf(const MidiPort& port) const override { return PortKey(port, "jack"); }
    // JACK's process thread.
    bool InputIsRealTime() const override { return true; }
    MidiOpenFailure ListingFailure() const override { return m_Clients.ListingFailure(); }

private:
    CJackClients m_Clients;
};

}  // namespace

std::shared_ptr<IMidiBackend> MakeJackBackend() {
    return std::make_shared<CJackBackend>();
}

}  // namespace ferd
