// The texts of the MIDI services' failures.
#include "midi/midi_services.h"

namespace ferd {

// Maps a reason for a failed open to a fixed clause; the views point at string literals, so they
// stay valid after the call.
std::string_view MidiOpenFailureText(MidiOpenFailure failure) {
    switch (failure) {
        case MidiOpenFailure::None:
            return "";
        case MidiOpenFailure::NoSuchPort:
            return "the port is not there (any more): is the device plugged in and powered?";
        case MidiOpenFailure::Busy:
            return "the device is busy: another program has it open";
        case MidiOpenFailure::NoServer:
            return "no JACK server runs";
        case MidiOpenFailure::ConnectionRefused:
            return "the JACK server refused the connection with the port";
        case MidiOpenFailure::ServerBusy:
            return "the JACK server is too busy: the connection was not made in time";
        case MidiOpenFailure::ServerHung:
            return "the JACK server did not answer within 10 s";
        // Leaves the switch for the general text below, which also serves a value outside the
        // enumerators. Without a default label, a compiler can warn when a new enumerator has no
        // case.
        case MidiOpenFailure::DeviceError:
            break;
    }
    return "the device or its MIDI service failed to open it";
}

}  // namespace ferd
