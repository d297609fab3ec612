// The simulated device's wiring to the loopback ports and its reply delivery thread.
#include "tests/support/simulated_device.h"

namespace ferd::test {

CSimulatedDevice::CSimulatedDevice(sim::SimulatorConfig config, std::string portName)
    : CSimulatedDevice(std::make_shared<CLoopbackServices>(), std::move(config),
                       std::move(portName)) {}

CSimulatedDevice::CSimulatedDevice(std::shared_ptr<CLoopbackServices> services,
                                   sim::SimulatorConfig config, std::string portName)
    : m_pServices(std::move(services)), m_Sim(std::move(config)) {
    m_nOutputId = m_pServices->AddOutput(
        portName, [this](std::span<const std::uint8_t> message) { OnMessage(message); });
    m_nInputId = m_pServices->AddInput(portName);
    // Started last, once the input port's id is known, because Deliver pushes to it. The thread is
    // also the last member declared, so the queue and its lock exist before it runs.
    m_Delivery = std::thread([this] { Deliver(); });
}

CSimulatedDevice::~CSimulatedDevice() {
    // Unhooked first, so later sends no longer call into this object. The flag is set under the
    // queue's lock so that the delivery thread can't miss it between testing its condition and
    // going to sleep.
    m_pServices->SetDevice(m_nOutputId, {});
    {
        std::lock_guard lock(m_QueueMutex);
        m_bStopping = true;
    }
    m_QueueChanged.notify_all();
    m_Delivery.join();
}

void CSimulatedDevice::OnMessage(std::span<const std::uint8_t> message) {
    std::vector<sim::SimReply> replies;
    {
        // The simulator's lock is released before the queue's is taken. The two are never held
        // together here, so a slow call to With doesn't stop deliveries.
        std::lock_guard lock(m_SimMutex);
        replies = m_Sim.Receive(message);
    }
    if (replies.empty()) {
        return;
    }
    {
        std::lock_guard lock(m_QueueMutex);
        for (auto& reply : replies) {
            m_Queue.push_back(std::move(reply));
        }
    }
    m_QueueChanged.notify_all();
}

void CSimulatedDevice::Deliver() {
    std::unique_lock lock(m_QueueMutex);
    for (;;) {
        m_QueueChanged.wait(lock, [this] { return m_bStopping || !m_Queue.empty(); });
        // Stopping wins over a filled queue: replies still waiting are discarded.
        if (m_bStopping) {
            return;
        }
        sim::SimReply reply = std::move(m_Queue.front());
        m_Queue.pop_front();
        // Unlocked during the delay and the push, so that OnMessage can queue more meanwhile.
        // Replies go out one by one and their delays add up: two queued together with 10 ms each
        // arrive after about 10 and 20 ms.
        lock.unlock();
        if (reply.delay.count() > 0) {
            std::this_thread::sleep_for(reply.delay);
        }
        // A closed port drops the reply, as a device's bytes are lost with nobody listening.
        (void)m_pServices->Push(m_nInputId, reply.bytes);
        lock.lock();
    }
}

}  // namespace ferd::test
