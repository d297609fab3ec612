// The system's MIDI backends on Linux, in the order lists show them: ALSA RawMIDI hardware ports
// first, then the ALSA sequencer's ports, then JACK's.
#include "midi/system_midi_backends.h"
#include "midi/jack/jack_backend.h"
#include "midi/rawmidi/rawmidi_backend.h"
#include "midi/sequencer/sequencer_backend.h"

namespace ferd {

std::vector<std::shared_ptr<IMidiBackend>> SystemMidiBackends() {
    return {MakeRawMidiBackend(), MakeSequencerBackend(), MakeJackBackend()};
}

std::shared_ptr<IMidiServices> CreateSystemMidiServices() {
    return MakeMidiServices(SystemMidiBackends());
}

}  // namespace ferd
