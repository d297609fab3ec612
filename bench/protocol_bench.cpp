// CPU cost of the checksum and the 7-in-8 packing over one full 4096-byte block.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "protocol/encodings.h"
#include "protocol/messages.h"

namespace {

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
        benchmark::DoNotOptimize(ferd::ComputeChecksum(block));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 4096);
}
BENCHMARK(BM_ComputeChecksum);

void BM_Pack7in8(benchmark::State& state) {
    const auto block = Block();
    std::vector<std::uint8_t> packed(ferd::PackedSize(block.size()));
    for (auto _ : state) {
        benchmark::DoNotOptimize(ferd::Pack7in8(packed, block));
        benchmark::ClobberMemory();
    }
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

}  // namespace

BENCHMARK_MAIN();
