// One MIDI backend: its ports and how one opens. The system's services are a list of these, one
// entry per backend folder (linux/, win/system_midi_backends.cpp); tests make lists of their own.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "midi/midi_port.h"
#include "midi/midi_services.h"
#include "platform/device_lock.h"

namespace ferd {

class IMidiBackend {
public:
    virtual ~IMidiBackend() = default;
    // Any thread. How lists and --list name the backend ("ALSA", "JACK"); each of its ports
    // carries it.
    [[nodiscard]] virtual std::string_view Name() const = 0;
    // Window thread. Its ports of the direction in a stable order, named as the system reports
    // them; empty when its service is not there.
    [[nodiscard]] virtual std::vector<MidiPort> List(PortDirection direction) = 0;
    // Window thread. One of its ports, as IMidiServices opens it.
    [[nodiscard]] virtual MidiOpenResult<IMidiInputConnection> OpenInput(
        const MidiPort& port, MidiInputSink sink, DeviceGoneHandler gone,
        StrangerWatch strangers) = 0;
    [[nodiscard]] virtual MidiOpenResult<IMidiOutputConnection> OpenOutput(
        const MidiPort& port, DeviceGoneHandler gone, StrangerWatch strangers) = 0;
    // Any thread. The device lock's key of one of its ports.
    [[nodiscard]] virtual DeviceKey KeyOf(const MidiPort& port) const = 0;
    // Any thread. Whether its inputs' sinks run on a real-time thread.
    [[nodiscard]] virtual bool InputIsRealTime() const = 0;
    // Window thread, after List: why it left out ports that may be there (ServerHung: a JACK
    // open did not return); None when it left out nothing it could reach.
    [[nodiscard]] virtual MidiOpenFailure ListingFailure() const { return MidiOpenFailure::None; }
};

// The key of the device a port reaches: a sound card's, "alsa" and "hw:C,D,S", when it reaches
// one (one device whether RawMIDI, the sequencer or a MIDI bridge reaches it); else lockName (how
// locks name the backend: "jack"), the port's server and its address.
[[nodiscard]] DeviceKey PortKey(const MidiPort& port, std::string_view lockName);

// Services over a list of backends: their ports in the list's order, a MIDI bridge's ports linked
// to the cards they stand for; a port opens the way its route plan says, through the backend
// each step names. A port of no backend in the list opens nothing.
[[nodiscard]] std::shared_ptr<IMidiServices> MakeMidiServices(
    std::vector<std::shared_ptr<IMidiBackend>> backends);

}  // namespace ferd
