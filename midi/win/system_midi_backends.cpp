// The system's MIDI backends on Windows: WinMM's devices.
#include "midi/system_midi_backends.h"
#include "midi/winmm/winmm_api.h"
#include "midi/winmm/winmm_services.h"

namespace ferd {

std::vector<std::shared_ptr<IMidiBackend>> SystemMidiBackends() {
    return {MakeWinMmBackend(CreateSystemWinMm())};
}

std::shared_ptr<IMidiServices> CreateSystemMidiServices() {
    return MakeMidiServices(SystemMidiBackends());
}

// No JACK here: no failure of its needs a word more.
std::string MidiOpenFailureHint(MidiOpenFailure /*failure*/) {
    return {};
}

}  // namespace ferd
