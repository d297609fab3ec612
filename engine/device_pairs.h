// Which devices a listing holds: copy n of the updater prefers the ports whose names carry n, so
// the input and the output that copy n would preselect are one device's pair. Shared by every
// command that updates more than one device.
#pragma once

#include <string>
#include <vector>

namespace ferd {

// One device: its copy number and its positions in the two listings.
struct DevicePair {
    int copy = 0;
    int in = -1;
    int out = -1;

    friend bool operator==(const DevicePair&, const DevicePair&) = default;
};

// Every copy 1..maxCopies whose input and output both carry its preferred names, by copy number.
// A copy that finds only one of the two has no pair: half a device is never updated.
[[nodiscard]] std::vector<DevicePair> FindDevicePairs(const std::vector<std::string>& inNames,
                                                      const std::vector<std::string>& outNames,
                                                      int maxCopies);

}  // namespace ferd
