// How scripted faults change the replies of the simulated device.
#include "sim/fault_script.h"

#include <utility>

#include "protocol/messages.h"

namespace ferd::sim {
namespace {

// Framed like System Exclusive so that it reaches the host's queue, but of no family it knows.
std::vector<std::uint8_t> Garbage() {
    return {sysex::kStart, 0x13, 0x37, 0x42, 0x7F, sysex::kEnd};
}

}  // namespace

void ApplyReplyFaults(const FaultScript& faults, std::uint32_t n, std::uint8_t model,
                      std::vector<std::uint8_t> reply, std::vector<SimReply>& out) {
    if (!faults.dropReplies.Contains(n)) {
        if (faults.garbleReplies.Contains(n)) {
            reply = Garbage();
        } else if (faults.truncateReplies.Contains(n)) {
            reply.resize(reply.size() / 2);
        }
        const std::chrono::milliseconds delay =
            faults.delayReplies.Contains(n) ? faults.delayBy : std::chrono::milliseconds{0};
        out.push_back({std::move(reply), delay});
    }
    if (faults.unsolicitedAfterReplies.Contains(n)) {
        const std::vector<std::uint8_t> unsolicited =
            BuildUnsolicited(faults.unsolicitedKind, model);
        for (std::uint32_t i = 0; i < faults.unsolicitedCount; ++i) {
            out.push_back({unsolicited, {}});
        }
    }
}

}  // namespace ferd::sim
