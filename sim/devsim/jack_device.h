// The simulated device on JACK: one client with an input and an output port of the device's
// name. Messages from the input are handed to the simulator on a thread of the device's own, and
// its replies go out after their scripted delays.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "midi/jack_midi_client.h"
#include "midi/message_ring.h"
#include "platform/wake_fd.h"
#include "sim/device_simulator.h"
#include "sim/devsim/sim_device.h"

namespace ferd::devsim {

class CJackDevice : public ISimDevice {
public:
    // Null when no JACK server runs or the name is in use; why goes to error.
    [[nodiscard]] static std::unique_ptr<CJackDevice> Open(const std::string& name,
                                                           sim::SimulatorConfig config,
                                                           std::string& error);
    ~CJackDevice() override;
    CJackDevice(const CJackDevice&) = delete;
    CJackDevice& operator=(const CJackDevice&) = delete;

    // Main thread. Handles messages until Stop, until the server goes, or (once) after the
    // first finish request has been answered. False when it ended because the server went.
    bool Run(bool once) override;
    // Any thread (a signal handler's thread). Makes Run return soon.
    void Stop() override;

    // After Run: counters and the verdict on the flash.
    [[nodiscard]] std::string Summary() const override { return m_Simulator.Summary(); }
    [[nodiscard]] bool FlashMatchesPlan() const override { return m_Simulator.FlashMatchesPlan(); }
    [[nodiscard]] bool Finished() const override { return m_Simulator.Finished(); }
    // Messages dropped because the inbox was full, as a device whose buffer overflows would.
    [[nodiscard]] std::uint64_t LostMessages() const override { return m_nLost.load(); }

private:
    explicit CJackDevice(sim::SimulatorConfig config);
    // JACK's process thread: queues a copy for the device's thread, without a lock or an
    // allocation (a process callback that waits stalls the whole graph in synchronous mode).
    void Receive(std::span<const std::uint8_t> message);
    // Device thread. Waits out a reply's delay; false when stopped meanwhile.
    bool Delay(std::chrono::milliseconds delay);
    // Device thread. Waits until a message may have arrived, a stop, or the time limit.
    void WaitForWork(std::chrono::milliseconds limit);

    sim::CDeviceSimulator m_Simulator;
    std::unique_ptr<CJackMidiClient> m_pClient;

    CMessageRing m_Inbox;  // the process thread writes, the device thread reads
    CWakeFd m_Arrived;     // raised by the process thread after each message
    CWakeFd m_Stopping;    // raised once by Stop
    std::atomic<std::uint64_t> m_nLost{0};
};

}  // namespace ferd::devsim
