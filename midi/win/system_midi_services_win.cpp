// The system's MIDI services on Windows: WinMM's devices.
#include "midi/midi_services.h"
#include "midi/winmm/winmm_api.h"
#include "midi/winmm/winmm_services.h"

namespace ferd {

std::shared_ptr<IMidiServices> CreateSystemMidiServices() {
    return CreateWinMmServices(CreateSystemWinMm());
}

// No JACK here: no failure of its needs a word more.
std::string MidiOpenFailureHint(MidiOpenFailure /*failure*/) {
    return {};
}

}  // namespace ferd
