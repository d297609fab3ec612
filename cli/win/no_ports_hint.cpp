// What to check when Windows shows no MIDI port.
#include "cli/port_choice.h"

namespace ferd::cli {

std::string NoPortsHint() {
    return "No MIDI port was found. Check that the device is plugged in and powered and that "
           "Windows sees it (Device Manager lists it under \"Sound, video and game "
           "controllers\").\n";
}

}  // namespace ferd::cli
