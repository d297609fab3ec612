// Helpers for the simulator's tests.
#include "tests/sim/sim_test_util.h"

#include <algorithm>

#include "firmware/flash_plan.h"
#include "firmware/plan_images.h"

namespace ferd::sim::test {

namespace {

// Gives build a span over capacity zeroed bytes and cuts the vector to the length build returns.
// Capacity is therefore an upper bound for the message, and a return of 0 gives an empty vector.
template <typename Build>
Bytes Built(std::size_t capacity, Build build) {
    Bytes out(capacity);
    out.resize(build(std::span(out)));
    return out;
}

}  // namespace

Bytes IdentityRequest() {
    return Built(kIdentityRequestSize, [](auto out) { return BuildIdentityRequest(out); });
}
Bytes Begin(std::uint8_t model) {
    return Built(kShortRequestSize, [&](auto out) { return BuildBeginRequest(out, model); });
}
Bytes Finish(std::uint8_t model) {
    return Built(kShortRequestSize, [&](auto out) { return BuildFinishRequest(out, model); });
}
// The model comes last here so that it can have a default argument, while the protocol builder
// takes it before the address. The lambda puts the arguments in the builder's order.
Bytes Erase(std::uint32_t address, std::uint32_t size, std::uint8_t model) {
    return Built(kEraseRequestSize,
                 [&](auto out) { return BuildEraseRequest(out, model, address, size); });
}
Bytes Read(std::uint32_t address, std::uint32_t count, std::uint8_t model) {
    return Built(kReadRequestSize,
                 [&](auto out) { return BuildReadRequest(out, model, address, count); });
}
Bytes WriteBlock(std::uint32_t address, const Bytes& block, std::uint8_t model) {
    // The room needed depends on the block's length, so it is computed for each call instead of
    // taken from a constant.
    return Built(WriteBlockMessageSize(block.size()),
                 [&](auto out) { return BuildWriteBlock(out, model, address, block); });
}
Bytes StatusReply(std::uint8_t status, std::uint8_t model) {
    return Built(kStatusMessageSize,
                 [&](auto out) { return BuildStatusMessage(out, model, status); });
}
Bytes OkReply(std::uint8_t model) {
    return Built(kShortRequestSize, [&](auto out) { return BuildOkReply(out, model); });
}

std::optional<Bytes> OnlyReply(CDeviceSimulator& device, const Bytes& message) {
    std::vector<SimReply> replies = device.Receive(message);
    // No reply and several replies both give nullopt. A caller comparing the result with an
    // expected message then sees a mismatch in either case.
    if (replies.size() != 1) {
        return std::nullopt;
    }
    return std::move(replies.front().bytes);
}

bool DrivePlan(CDeviceSimulator& device, const DriveOptions& options) {
    constexpr std::uint32_t kBlock = 4096;
    const std::uint8_t model = device.ModelByte();
    std::uint32_t blockNumber = 0;
    const CFirmwareSet& firmware = options.firmware ? *options.firmware : device.Firmware();
    for (const FlashPlanRow& row : kFlashPlan) {
        // Rows at address 0 are left out whatever their kind, so neither erases nor writes reach
        // the boot region. Their blocks are not counted in blockNumber either, which shifts what
        // skipBlock refers to.
        if (row.address == 0 && !options.writeBootRegion) {
            continue;
        }
        if (row.kind == kErase) {
            // An erase is answered by a status message with status 0, a written block by the OK
            // reply. An empty optional never equals a message, so a missing answer also ends the
            // drive.
            if (OnlyReply(device, Erase(row.address, row.size, model)) != StatusReply(0, model)) {
                return false;
            }
            continue;
        }
        const auto image = RowImageBytes(row, firmware);
        if (!image) {
            return false;
        }
        const std::size_t size = image->size();
        for (std::size_t offset = 0; offset < size; offset += kBlock) {
            // The count goes up before the comparison, so the first block is 1 and a skipBlock of
            // 0 matches none. A skipped block still uses up its number, and the drive goes on and
            // can still return true.
            if (++blockNumber == options.skipBlock) {
                continue;
            }
            // The last block carries only what is left: an image of 10000 bytes goes out as 4096,
            // 4096 and 1808.
            const std::size_t length = std::min<std::size_t>(kBlock, size - offset);
            const Bytes block(image->begin() + static_cast<long>(offset),
                              image->begin() + static_cast<long>(offset + length));
            const auto address = static_cast<std::uint32_t>(row.address + offset);
            if (OnlyReply(device, WriteBlock(address, block, model)) != OkReply(model)) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace ferd::sim::test
