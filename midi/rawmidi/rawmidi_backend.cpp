// The RawMIDI backend: listed by alsa-lib's control interface, opened exclusively.
#include "midi/rawmidi/rawmidi_backend.h"

#include "midi/rawmidi/alsa_rawmidi.h"
#include "midi/rawmidi/rawmidi_reader.h"
#include "midi/rawmidi/rawmidi_writer.h"

namespace ferd {

namespace {

// Opens RawMIDI ports for input and output. Both paths get a device from Open, then move it into a
// reader or writer that owns it from then on. The class keeps no fields, so its connections share
// no state here. A failed open returns a null connection together with the reason.
class CRawMidiBackend : public IMidiBackend {
public:
    std::string_view Name() const override { return kRawMidiBackend; }
    std::vector<MidiPort> List(PortDirection direction) override { return ListRawMidi(direction); }

    // Nobody else's connections can join a RawMIDI device held exclusively: no strangers.
    MidiOpenResult<IMidiInputConnection> OpenInput(const MidiPort& port, MidiInputSink sink,
                                                   DeviceGoneHandler gone,
                                                   StrangerWatch /*strangers*/) override {
        // Stands as the answer when the port holds another kind of address: Open then returns null
        // without reaching OpenRawMidi, which is handed this variable.
        MidiOpenFailure failure = MidiOpenFailure::NoSuchPort;
        auto device = Open(port, PortDirection::Input, failure);
        if (!device) {
            return {nullptr, failure};
        }
        auto reader = CRawMidiReader::Start(std::move(device), std::move(sink), std::move(gone));
        // Worked out before the return: its braces are evaluated left to right, so a test placed
        // after the move would find reader null and report DeviceError for a working input.
        const MidiOpenFailure failed =
            reader ? MidiOpenFailure::None : MidiOpenFailure::DeviceError;
        return {std::move(reader), failed};
    }

    MidiOpenResult<IMidiOutputConnection> OpenOutput(const MidiPort& port, DeviceGoneHandler gone,
                                                     StrangerWatch /*strangers*/) override {
        MidiOpenFailure failure = MidiOpenFailure::NoSuchPort;
        auto device = Open(port, PortDirection::Output, failure);
        if (!device) {
            return {nullptr, failure};
        }
        // The writer's constructor only stores its arguments, so nothing can be refused here; a
        // device that fails later shows in Send.
        return {std::make_unique<CRawMidiWriter>(std::move(device), kRawMidiStallLimit,
                                                 std::move(gone)),
                MidiOpenFailure::None};
    }

    DeviceKey KeyOf(const MidiPort& port) const override { return PortKey(port, "alsa"); }

    bool InputIsRealTime() const override { return false; }

private:
    // Writes no failure of its own for a foreign address, so callers must preset one.
    static std::unique_ptr<IRawMidiDevice> Open(const MidiPort& port, PortDirection direction,
                                                MidiOpenFailure& failure) {
        const auto* address = std::get_if<RawMidiAddress>(&port.address);
        return address != nullptr ? OpenRawMidi(*address, direction, failure) : nullptr;
    }
};

}  // namespace

std::shared_ptr<IMidiBackend> MakeRawMidiBackend() {
    return std::make_shared<CRawMidiBackend>();
}

}  // namespace ferd
