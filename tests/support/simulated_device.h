// The device simulator behind in-process loopback MIDI ports, for driving the window or a session:
// what is sent reaches the simulator, and its replies come back through a delivery thread of
// their own, after their scripted delays.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/device_simulator.h"
#include "tests/support/loopback_services.h"

namespace ferd::test {

class CSimulatedDevice {
public:
    // Adds an output and an input port named portName, wired to a simulator built from config.
    explicit CSimulatedDevice(sim::SimulatorConfig config = {},
                              std::string portName = "VARO Lyre Series");
    CSimulatedDevice(std::shared_ptr<CLoopbackServices> services, sim::SimulatorConfig config,
                     std::string portName);
    ~CSimulatedDevice();
    CSimulatedDevice(const CSimulatedDevice&) = delete;
    CSimulatedDevice& operator=(const CSimulatedDevice&) = delete;

    [[nodiscard]] const std::shared_ptr<CLoopbackServices>& Services() const { return m_pServices; }
    [[nodiscard]] int OutputId() const { return m_nOutputId; }
    [[nodiscard]] int InputId() const { return m_nInputId; }

    // Any thread. Runs f on the simulator under its lock (its counters, faults, verdict).
    template <typename F>
    auto With(F&& f) {
        std::lock_guard lock(m_SimMutex);
        return f(m_Sim);
    }

private:
    // Sending thread, inside the send: hands the message to the simulator, queues its replies.
    void OnMessage(std::span<const std::uint8_t> message);
    void Deliver();

    std::shared_ptr<CLoopbackServices> m_pServices;
    int m_nOutputId = 0;
    int m_nInputId = 0;

    std::mutex m_SimMutex;
    sim::CDeviceSimulator m_Sim;

    std::mutex m_QueueMutex;
    std::condition_variable m_QueueChanged;
    std::deque<sim::SimReply> m_Queue;
    bool m_bStopping = false;
    std::thread m_Delivery;
};

}  // namespace ferd::test
