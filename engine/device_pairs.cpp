#include "engine/device_pairs.h"

#include "engine/port_preselection.h"

namespace ferd {

std::vector<DevicePair> FindDevicePairs(const std::vector<std::string>& inNames,
                                        const std::vector<std::string>& outNames, int maxCopies) {
    std::vector<DevicePair> pairs;
    for (int copy = 1; copy <= maxCopies; ++copy) {
        const int in = PreselectPort(inNames, copy);
        const int out = PreselectPort(outNames, copy);
        if (in >= 0 || out >= 0) {
            pairs.push_back({.copy = copy, .in = in, .out = out});
        }
    }
    return pairs;
}

}  // namespace ferd
