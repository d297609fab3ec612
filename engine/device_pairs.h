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

// Every copy 1..maxCopies whose input or output carries its preferred names, by copy number; the
// side that none carries is -1 (half a device, which is never updated, but told).
[[nodiscard]] std::vector<DevicePair> FindDevicePairs(const std::vector<std::string>& inNames,
                                                      const std::vector<std::string>& outNames,
                                                      int maxCopies);

}  // namespace ferd
