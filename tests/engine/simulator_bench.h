// The engine, its host and the in-process device simulator wired together on a virtual clock:
// what the engine sends reaches the simulator at once, its replies come back after their delays
// and in the order the device produced them, as over one MIDI cable: a late reply holds back the
// ones after it.
#pragma once

#include <algorithm>
#include <chrono>

#include "engine/engine.h"
#include "sim/device_simulator.h"
#include "tests/support/fake_host.h"
#include "tests/support/virtual_clock.h"

namespace ferd::test {

class CSimulatorBench {
public:
    explicit CSimulatorBench(sim::SimulatorConfig config) : device(std::move(config)) {
        host.onSend = [this](const Bytes& message) {
            std::chrono::milliseconds at = clock.Now();
            for (sim::SimReply& reply : device.Receive(message)) {
                at = std::max(at + reply.delay, m_LastDelivery);
                m_LastDelivery = at;
                clock.Schedule(at - clock.Now(), [this, bytes = std::move(reply.bytes)] {
                    host.Receive(bytes);
                    engine.ProcessReplies();
                });
            }
        };
    }

    CFakeHost host;
    CVirtualClock clock;
    CUpdateEngine engine{host, clock};
    sim::CDeviceSimulator device;

private:
    std::chrono::milliseconds m_LastDelivery{0};
};

}  // namespace ferd::test
