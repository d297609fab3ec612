// Snapshots of a port's stranger counts.
#include "midi/stranger_watch.h"

namespace ferd {

StrangerCounts CountsOf(const StrangerTally& tally) {
    return {.epoch = tally.epoch.load(),
            .seen = tally.seen.load(),
            .cut = tally.cut.load(),
            .messages = tally.messages.load()};
}

}  // namespace ferd
