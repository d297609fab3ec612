// Summing the device's view of the write phase over the plan's written rows.
#include "sim/write_phase_meter.h"

#include <cstdio>

#include "firmware/image_table.h"

namespace ferd::sim {

namespace {

// The written row of the plan that holds the address; none outside every written row.
std::optional<std::size_t> WrittenRowOf(std::uint32_t address) {
    for (std::size_t i = 0; i < kFlashPlan.size(); ++i) {
        const FlashPlanRow& row = kFlashPlan[i];
        if (row.kind != RowKind::Write) {
            continue;
        }
        // A row size of 0 stands for the size of the row's image. If that is not known either, the
        // size stays 0 and the row holds no address.
        const std::uint32_t size =
            row.size != 0 ? row.size : ImageSize(static_cast<int>(row.imageId)).value_or(0);
        // The lower bound is tested first, so the unsigned subtraction cannot wrap. A row at
        // 0x1000 of size 0x200 holds 0x11FF but not 0x1200.
        if (address >= row.address && address - row.address < size) {
            return i;
        }
    }
    return std::nullopt;
}

}  // namespace

void CWritePhaseMeter::BlockArrived(std::uint32_t address, const CycleStamp& cycle) {
    if (const auto row = WrittenRowOf(address)) {
        Row& r = m_Rows[*row];
        ++r.blocks;
        // Later blocks, repeated ones included, raise the count but leave the start alone.
        if (!r.first) {
            r.first = cycle;
        }
    }
}

void CWritePhaseMeter::BlockAnswered(std::uint32_t address, const CycleStamp& cycle) {
    // An answer counts only once a block has arrived for its row since the last Take; each later
    // one moves the end.
    if (const auto row = WrittenRowOf(address); row && m_Rows[*row].first) {
        m_Rows[*row].last = cycle;
    }
}

WritePhaseFigures CWritePhaseMeter::Take() {
    WritePhaseFigures figures;
    for (Row& row : m_Rows) {
        figures.blocks += row.blocks;
        // A row without an answer still adds its blocks, but no cycles or time.
        if (row.first && row.last && row.last->number >= row.first->number) {
            ++figures.rows;
            // Both end cycles count: from cycle 10 to cycle 12 makes 3.
            figures.cycles += row.last->number - row.first->number + 1;
            // Keeps the unsigned difference from wrapping when the stamps' times run backwards.
            if (row.last->endMicros >= row.first->startMicros) {
                figures.micros += row.last->endMicros - row.first->startMicros;
            }
        }
        row = {};
    }
    return figures;
}

std::string WritePhaseText(const WritePhaseFigures& figures) {
    const double ms = static_cast<double>(figures.micros) / 1000.0;
    // With no blocks the divisor is 1, so the averages print as 0.000 instead of dividing by zero.
    const double blocks = figures.blocks != 0 ? figures.blocks : 1.0;
    char text[160];
    std::snprintf(text, sizeof text,
                  "%u blocks in %u rows: %.1f ms, %llu cycles; a block %.3f ms, %.3f cycles",
                  figures.blocks, figures.rows, ms, static_cast<unsigned long long>(figures.cycles),
                  ms / blocks, static_cast<double>(figures.cycles) / blocks);
    return text;
}

}  // namespace ferd::sim
