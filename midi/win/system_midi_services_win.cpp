// The system's MIDI services on Windows until WinMM's backend is wired in: no ports at all, so
// that listing says what to check and an update is refused before anything opens.
#include "midi/midi_services.h"

namespace ferd {
namespace {

class CNoMidiServices final : public IMidiServices {
public:
    std::vector<MidiEndpoint> ListInputs() override { return {}; }
    std::vector<MidiEndpoint> ListOutputs() override { return {}; }
    MidiOpenResult<IMidiInputConnection> OpenInput(const MidiEndpoint& /*endpoint*/,
                                                   MidiInputSink /*sink*/,
                                                   DeviceGoneHandler /*gone*/,
                                                   StrangerWatch /*strangers*/) override {
        return {.connection = nullptr, .failure = MidiOpenFailure::NoSuchPort};
    }
    MidiOpenResult<IMidiOutputConnection> OpenOutput(const MidiEndpoint& /*endpoint*/,
                                                     DeviceGoneHandler /*gone*/,
                                                     StrangerWatch /*strangers*/) override {
        return {.connection = nullptr, .failure = MidiOpenFailure::NoSuchPort};
    }
};

}  // namespace

std::shared_ptr<IMidiServices> CreateSystemMidiServices() {
    return std::make_shared<CNoMidiServices>();
}

}  // namespace ferd
