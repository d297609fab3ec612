// The write phase as the device sees it: for each written row of the flash plan, from the cycle
// in which its first write-block message arrives to the cycle in which its last answer leaves.
// Pure logic: fed cycle stamps by whoever carries the messages; no threads, no I/O.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "firmware/flash_plan.h"

namespace ferd::sim {

// One cycle of the MIDI service: its number and its time, from its start to its end (µs).
struct CycleStamp {
    std::uint64_t number = 0;
    std::uint64_t startMicros = 0;
    std::uint64_t endMicros = 0;
};

struct WritePhaseFigures {
    std::uint32_t blocks = 0;  // write-block messages that arrived for a written row
    std::uint32_t rows = 0;    // rows with at least one answered block
    std::uint64_t cycles = 0;  // summed over the rows, both end cycles counted
    std::uint64_t micros = 0;  // the same in time
};

class CWritePhaseMeter {
public:
    // A write-block message for the flash at address arrived in that cycle.
    void BlockArrived(std::uint32_t address, const CycleStamp& cycle);
    // Its answer left in that cycle.
    void BlockAnswered(std::uint32_t address, const CycleStamp& cycle);
    // The figures since the last Take (or the start); starts afresh.
    [[nodiscard]] WritePhaseFigures Take();

private:
    struct Row {
        std::uint32_t blocks = 0;
        std::optional<CycleStamp> first;  // the first block's arrival
        std::optional<CycleStamp> last;   // the latest answer's departure
    };
    std::array<Row, kFlashPlanRows> m_Rows{};
};

// "1804 blocks in 6 rows: 9621.3 ms, 3608 cycles; a block 5.333 ms, 2.000 cycles".
[[nodiscard]] std::string WritePhaseText(const WritePhaseFigures& figures);

}  // namespace ferd::sim
