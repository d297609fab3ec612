// Helpers for the simulator's tests: hex text, message builders returning vectors, and a driver
// that plays the host through a whole flash plan with the protocol builders.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/device_simulator.h"
#include "tests/support/fake_host.h"

namespace ferd::sim::test {

using Bytes = std::vector<std::uint8_t>;

using ferd::test::Hex;
using ferd::test::ToHex;

Bytes IdentityRequest();
Bytes Begin(std::uint8_t model = 0x6E);
Bytes Finish(std::uint8_t model = 0x6E);
Bytes Erase(std::uint32_t address, std::uint32_t size, std::uint8_t model = 0x6E);
Bytes Read(std::uint32_t address, std::uint32_t count, std::uint8_t model = 0x6E);
Bytes WriteBlock(std::uint32_t address, const Bytes& block, std::uint8_t model = 0x6E);
Bytes StatusReply(std::uint8_t status, std::uint8_t model = 0x6E);
Bytes OkReply(std::uint8_t model = 0x6E);

// The one reply the device gives to message, or nothing when it gives none or several.
std::optional<Bytes> OnlyReply(CDeviceSimulator& device, const Bytes& message);

struct DriveOptions {
    bool writeBootRegion = true;
    // Write-block number (from 1, across the whole plan) that the host leaves out; 0 for none.
    std::uint32_t skipBlock = 0;
    // The images the host sends; null for the device's own set.
    std::shared_ptr<const CFirmwareSet> firmware = nullptr;
};

// Sends the flash plan's requests the way the runner does (erases, then 4096-byte blocks), each
// expected to be answered with success. False at the first request that is not.
bool DrivePlan(CDeviceSimulator& device, const DriveOptions& options = {});

}  // namespace ferd::sim::test
