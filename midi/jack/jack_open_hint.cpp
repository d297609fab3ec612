// What to do when a JACK open did not return: the hint names this user's libjack database.
#include <unistd.h>

#include <string>

#include "midi/midi_services.h"

namespace ferd {

std::string MidiOpenFailureHint(MidiOpenFailure failure) {
    if (failure != MidiOpenFailure::ServerHung) {
        return {};
    }
    // A program killed while it connected to JACK can leave libjack's per-user database locked;
    // every later connection of that user then waits for good.
    std::string hint =
        "Close the JACK programs (and the JACK server), then start them again. If it happens "
        "again, a program killed while it connected to JACK may have left libjack's lock held: "
        "with no JACK program running, remove ";
    hint += "/dev/shm/jack_db-";
    hint += std::to_string(getuid());
    hint += " and start the JACK server again.";
    return hint;
}

}  // namespace ferd
