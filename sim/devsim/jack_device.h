// The simulated device on JACK: one client with an input and an output port of the device's
// name. Messages from the input are handed to the simulator on a thread of the device's own, and
// its replies go out after their scripted delays.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "midi/jack_midi_client.h"
#include "sim/device_simulator.h"

namespace ferd::devsim {

class CJackDevice {
public:
    // Null when no JACK server runs or the name is in use; why goes to error.
    [[nodiscard]] static std::unique_ptr<CJackDevice> Open(const std::string& name,
                                                           sim::SimulatorConfig config,
                                                           std::string& error);
    ~CJackDevice();
    CJackDevice(const CJackDevice&) = delete;
    CJackDevice& operator=(const CJackDevice&) = delete;

    // Main thread. Handles messages until Stop, until the server goes, or (once) after the
    // first finish request has been answered. False when it ended because the server went.
    bool Run(bool once);
    // Any thread (a signal handler's thread). Makes Run return soon.
    void Stop();

    // After Run: counters and the verdict on the flash.
    [[nodiscard]] std::string Summary() const { return m_Simulator.Summary(); }
    [[nodiscard]] bool FlashMatchesPlan() const { return m_Simulator.FlashMatchesPlan(); }
    [[nodiscard]] bool Finished() const { return m_Simulator.Finished(); }

private:
    explicit CJackDevice(sim::SimulatorConfig config);
    // JACK's process thread: queues a copy for the device's thread.
    void Receive(std::span<const std::uint8_t> message);
    // Device thread. Waits out a reply's delay; false when stopped meanwhile.
    bool Delay(std::chrono::milliseconds delay);

    sim::CDeviceSimulator m_Simulator;
    std::unique_ptr<CJackMidiClient> m_pClient;

    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    std::deque<std::vector<std::uint8_t>> m_Inbox;  // guarded by m_Mutex
    bool m_bStopping = false;                       // guarded by m_Mutex
};

}  // namespace ferd::devsim
