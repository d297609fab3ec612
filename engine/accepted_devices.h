// The device codes an update goes on with, tried in this order.
#pragma once

#include <algorithm>
#include <array>

#include "protocol/messages.h"

namespace ferd {

inline constexpr std::array<DeviceCode, 2> kUpdatableDeviceCodes = {
    DeviceCode{0x6E, 0x00, 0x00, 0x00}, DeviceCode{0x6D, 0x00, 0x00, 0x00}};

[[nodiscard]] constexpr bool IsUpdatableDeviceCode(const DeviceCode& code) {
    return std::find(kUpdatableDeviceCodes.begin(), kUpdatableDeviceCodes.end(), code) !=
           kUpdatableDeviceCodes.end();
}

}  // namespace ferd
