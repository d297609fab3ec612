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

    MidiOpenResult<IMidiInputConnection> OpenInput(const MidiEndpoint& endpoint, MidiInputSink sink,
                                                   DeviceGoneHandler gone,
                                                   StrangerWatch strangers) override {
        switch (endpoint.backend) {
            case MidiBackend::RawMidi: {
                MidiOpenFailure failure = MidiOpenFailure::None;
                auto device = OpenRawMidi(endpoint.address, PortDirection::Input, failure);
                if (!device) {
                    return {nullptr, failure};
                }
                auto reader =
                    CRawMidiReader::Start(std::move(device), std::move(sink), std::move(gone));
                const MidiOpenFailure failed =
                    reader ? MidiOpenFailure::None : MidiOpenFailure::DeviceError;
                return {std::move(reader), failed};
            }
            case MidiBackend::Jack:
                return OpenJackInput(endpoint, std::move(sink), std::move(gone),
                                     std::move(strangers));
            case MidiBackend::Loopback:
                break;
        }
        return {nullptr, MidiOpenFailure::NoSuchPort};
    }

    MidiOpenResult<IMidiOutputConnection> OpenOutput(const MidiEndpoint& endpoint,
                                                     DeviceGoneHandler gone,
                                                     StrangerWatch strangers) override {
        switch (endpoint.backend) {
            case MidiBackend::RawMidi: {
                MidiOpenFailure failure = MidiOpenFailure::None;
                auto device = OpenRawMidi(endpoint.address, PortDirection::Output, failure);
                if (!device) {
                    return {nullptr, failure};
                }
                return {std::make_unique<CRawMidiWriter>(std::move(device), kRawMidiStallLimit,
                                                         std::move(gone)),
                        MidiOpenFailure::None};
            }
            case MidiBackend::Jack:
                return OpenJackOutput(endpoint, std::move(gone), std::move(strangers));
            case MidiBackend::Loopback:
                break;
        }
        return {nullptr, MidiOpenFailure::NoSuchPort};
    }

    std::string ServerName(const MidiEndpoint& endpoint) const override {
        return endpoint.backend == MidiBackend::Jack ? JackServerName() : std::string();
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
