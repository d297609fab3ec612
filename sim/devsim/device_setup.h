// One simulated device as ferd-devsim plays it: its port name, what the simulator does with each
// message, and whether it talks over the line unasked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sim/device_simulator.h"
#include "sim/unsolicited.h"

namespace ferd::devsim {

// While its output is connected anywhere and no reply is due, a chattering device sends in every
// cycle, as a stranger that talks over the device would, or a device that floods its host.
struct ChatterScript {
    bool on = false;
    std::optional<sim::UnsolicitedKind> kind;  // none: an ok reply
    std::uint32_t burst = 1;                   // copies of it in each cycle's event
};

struct DeviceSetup {
    std::string name;  // the JACK client's name, as the port lists show it
    sim::SimulatorConfig simulator;
    ChatterScript chatter;
};

}  // namespace ferd::devsim
