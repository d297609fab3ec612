// The system's MIDI services on Linux: ALSA RawMIDI hardware ports first, then JACK's ports.
#include "midi/alsa_rawmidi.h"
#include "midi/jack_services.h"
#include "midi/midi_services.h"
#include "midi/rawmidi_reader.h"
#include "midi/rawmidi_writer.h"

namespace ferd {

namespace {

class CSystemMidiServices : public IMidiServices {
public:
    std::vector<MidiEndpoint> ListInputs() override { return List(PortDirection::Input); }
    std::vector<MidiEndpoint> ListOutputs() override { return List(PortDirection::Output); }

    std::unique_ptr<IMidiInputConnection> OpenInput(const MidiEndpoint& endpoint,
                                                    MidiInputSink sink) override {
        switch (endpoint.backend) {
            case MidiBackend::RawMidi: {
                auto device = OpenRawMidi(endpoint.address, PortDirection::Input);
                return device ? CRawMidiReader::Start(std::move(device), std::move(sink)) : nullptr;
            }
            case MidiBackend::Jack:
                return OpenJackInput(endpoint, std::move(sink));
            case MidiBackend::Loopback:
                break;
        }
        return nullptr;
    }

    std::unique_ptr<IMidiOutputConnection> OpenOutput(const MidiEndpoint& endpoint) override {
        switch (endpoint.backend) {
            case MidiBackend::RawMidi: {
                auto device = OpenRawMidi(endpoint.address, PortDirection::Output);
                return device ? std::make_unique<CRawMidiWriter>(std::move(device)) : nullptr;
            }
            case MidiBackend::Jack:
                return OpenJackOutput(endpoint);
            case MidiBackend::Loopback:
                break;
        }
        return nullptr;
    }

private:
    static std::vector<MidiEndpoint> List(PortDirection direction) {
        std::vector<MidiEndpoint> list = ListRawMidi(direction);
        std::vector<MidiEndpoint> jack = ListJackPorts(direction);
        list.insert(list.end(), std::make_move_iterator(jack.begin()),
                    std::make_move_iterator(jack.end()));
        return list;
    }
};

}  // namespace

std::shared_ptr<IMidiServices> CreateSystemMidiServices() {
    return std::make_shared<CSystemMidiServices>();
}

}  // namespace ferd
