// CPU cost of the checksum and the 7-in-8 packing over one full 4096-byte block, and of building
// every write-block message of the whole flash plan from the built-in images.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/engine_limits.h"
#include "firmware/firmware_set.h"
#include "firmware/flash_plan.h"
#include "firmware/plan_images.h"
#include "protocol/encodings.h"
#include "protocol/messages.h"

namespace {

// Fills 4096 bytes from a xorshift generator with a fixed seed, so that every run and every
// benchmark here works on the same varied bytes. The state must not start at zero: shifts and
// exclusive-ors would then yield zero for ever.
std::vector<std::uint8_t> Block() {
    std::vector<std::uint8_t> block(4096);
    std::uint32_t x = 2463534242u;
    for (auto& b : block) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<std::uint8_t>(x);
    }
    return block;
}

void BM_ComputeChecksum(benchmark::State& state) {
    const auto block = Block();
    for (auto _ : state) {
        // Taking the result as used keeps the compiler from dropping a call whose value nobody
        // reads.
        benchmark::DoNotOptimize(ferd::ComputeChecksum(block));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 4096);
}
BENCHMARK(BM_ComputeChecksum);

void BM_Pack7in8(benchmark::State& state) {
    const auto block = Block();
    // Allocated before the loop, so that the figure holds the packing alone.
    std::vector<std::uint8_t> packed(ferd::PackedSize(block.size()));
    for (auto _ : state) {
        benchmark::DoNotOptimize(ferd::Pack7in8(packed, block));
        // The packed bytes are never read here; this makes the compiler treat them as observed, so
        // the stores stay.
        benchmark::ClobberMemory();
    }
    // Throughput counts the unpacked bytes, not the longer packed ones.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 4096);
}
BENCHMARK(BM_Pack7in8);

void BM_BuildWriteBlock(benchmark::State& state) {
    const auto block = Block();
    std::vector<std::uint8_t> message(ferd::WriteBlockMessageSize(block.size()));
    for (auto _ : state) {
        benchmark::DoNotOptimize(ferd::BuildWriteBlock(message, 0x6E, 0, block));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 4096);
}
BENCHMARK(BM_BuildWriteBlock);

// Every block of every written row, as an update sends them; counters: blocks and bytes.
void BM_WholePlanWriteBlocks(benchmark::State& state) {
    // Sized for a full block, so the shorter last block of an image fits as well.
    std::vector<std::uint8_t> message(ferd::WriteBlockMessageSize(ferd::limits::kBlockSize));
    const auto firmware = ferd::CFirmwareSet::BuiltIn();
    std::int64_t blocks = 0;
    std::int64_t bytes = 0;
    for (auto _ : state) {
        // Reset on each pass: after the loop both hold the totals of one pass, and only the bytes
        // are then multiplied by the iterations.
        blocks = 0;
        bytes = 0;
        for (const ferd::FlashPlanRow& row : ferd::kFlashPlan) {
            if (row.kind != ferd::RowKind::Write) {
                continue;
            }
            const auto image = ferd::RowImageBytes(row, *firmware);
            if (!image) {
                state.SkipWithError("an image of the plan is missing");
                return;
            }
            const auto total = static_cast<std::uint32_t>(image->size());
            for (std::uint32_t at = 0; at < total; at += ferd::limits::kBlockSize) {
                // The last block takes what is left: with blocks of 4096, an image of 10000 bytes
                // goes out as 4096, 4096 and 1808.
                const std::uint32_t length = std::min(ferd::limits::kBlockSize, total - at);
                benchmark::DoNotOptimize(ferd::BuildWriteBlock(message, 0x6E, row.address + at,
                                                               image->subspan(at, length)));
                benchmark::ClobberMemory();
                ++blocks;
                bytes += length;
            }
        }
    }
    state.counters["blocks"] = static_cast<double>(blocks);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * bytes);
}
BENCHMARK(BM_WholePlanWriteBlocks)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
