// Scripted faults of the simulated device: which replies are dropped, delayed, garbled, cut short
// or followed by an unsolicited message, and which requests are answered with an error status.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "sim/unsolicited.h"

namespace ferd::sim {

// The Nth to Mth event, counted from 1; empty when first is 0.
struct CountRange {
    std::uint32_t first = 0;
    std::uint32_t last = 0;

    [[nodiscard]] static CountRange Only(std::uint32_t n) { return {n, n}; }
    [[nodiscard]] static CountRange FirstN(std::uint32_t n) { return {n == 0 ? 0u : 1u, n}; }
    [[nodiscard]] bool Contains(std::uint32_t n) const {
        return first != 0 && n >= first && n <= last;
    }
};

struct FaultScript {
    // Replies are numbered from 1 in the order the device produces them, dropped ones included.
    CountRange dropReplies;
    CountRange delayReplies;
    std::chrono::milliseconds delayBy{0};
    CountRange garbleReplies;    // replaced by a System Exclusive message the host does not know
    CountRange truncateReplies;  // cut to half their length, without the closing F7
    CountRange unsolicitedAfterReplies;
    UnsolicitedKind unsolicitedKind = UnsolicitedKind::IdentityRequest;
    // How many of that message follow each such reply: many make a flood.
    std::uint32_t unsolicitedCount = 1;

    // Erase requests and write-block messages are numbered from 1 in the order they arrive.
    CountRange failErases;  // answered with kStatusEraseFault, nothing erased
    CountRange failWrites;  // answered with kStatusWriteFault, nothing written
    // Programmed and acknowledged as usual, but one bit of one byte is lost in the flash, as a
    // worn cell would lose it: only reading the block back shows it. The cell stays bad: every
    // later write of a block to the same address loses the bit again.
    CountRange corruptBlocks;
    // The same, but the cell is sound: once its region is erased, a rewrite holds.
    CountRange corruptOnce;

    bool notInUpdateMode = false;   // begin, erase and write are answered with status 11
    bool finishUnanswered = false;  // the finish is carried out, its answer never sent
};

struct SimReply {
    std::vector<std::uint8_t> bytes;
    // How long the caller waits before delivering it, counted from the delivery of the reply
    // before it in the same list (or from the request for the first), so the order is kept.
    std::chrono::milliseconds delay{0};
};

// Applies the reply faults to reply number n, appending what the device sends to out.
void ApplyReplyFaults(const FaultScript& faults, std::uint32_t n, std::uint8_t model,
                      std::vector<std::uint8_t> reply, std::vector<SimReply>& out);

}  // namespace ferd::sim
