// What to check when Linux shows no MIDI port.
#include "cli/port_choice.h"

namespace ferd::cli {

std::string NoPortsHint() {
    return "No MIDI port was found. Check that the device is plugged in and powered and that ALSA "
           "sees it (amidi -l lists its ports); for JACK ports, that a JACK server runs.\n";
}

}  // namespace ferd::cli
