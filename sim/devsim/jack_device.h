// The simulated device on JACK: one client with an input and an output port of the device's
// name. Messages from the input are handed to the simulator on a thread of the device's own, and
// its replies go out after their scripted delays.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "midi/jack/jack_midi_client.h"
#include "midi/message_ring.h"
#include "platform/wake_fd.h"
#include "sim/device_simulator.h"
#include "sim/devsim/device_setup.h"
#include "sim/devsim/sim_device.h"
#include "sim/unsolicited.h"
#include "sim/write_phase_meter.h"

namespace ferd::devsim {

struct JackDeviceOptions {
    DeviceSetup setup;
    // After each answered finish request, a line on standard output with the write phase since
    // the last one, as the device saw it (CWritePhaseMeter).
    bool reportWritePhase = false;
    // Put before each line the device prints while it runs: its name, when one process plays
    // several devices.
    std::string label{};
};

class CJackDevice : public ISimDevice {
public:
    // Null when no JACK server runs or the name is in use; why goes to error.
    [[nodiscard]] static std::unique_ptr<CJackDevice> Open(JackDeviceOptions options,
                                                           std::string& error);
    ~CJackDevice() override;
    CJackDevice(const CJackDevice&) = delete;
    CJackDevice& operator=(const CJackDevice&) = delete;

    // The device's own thread. Handles messages until Stop, until the server goes, or (once) after
    // the first finish request has been answered. False when it ended because the server went.
    bool Run(bool once) override;
    // Any thread (a signal handler's thread). Makes Run return soon.
    void Stop() override;

    // After Run: counters and the verdict on the flash.
    [[nodiscard]] std::string Summary() const override;
    [[nodiscard]] bool FlashMatchesPlan() const override { return m_Simulator.FlashMatchesPlan(); }
    [[nodiscard]] bool Finished() const override { return m_Simulator.Finished(); }
    [[nodiscard]] sim::DeviceVerdict Verdict() const override {
        return sim::VerdictOf(m_Simulator);
    }
    // Messages dropped because the inbox was full, as a device whose buffer overflows would.
    [[nodiscard]] std::uint64_t LostMessages() const override { return m_nLost.load(); }

private:
    explicit CJackDevice(JackDeviceOptions options);
    // Device thread. The chatter into the next cycle; false when the server is gone.
    bool Chatter();
    // The connection watcher's thread (chatter only): wakes the device thread as soon as its
    // output is connected, so that it starts talking at once, as a stranger's program would.
    void WatchConnections();
    // JACK's process thread: queues a copy for the device's thread, without a lock or an
    // allocation (a process callback that waits stalls the whole graph in synchronous mode).
    void Receive(std::span<const std::uint8_t> message);
    // Device thread. Waits until a message may have arrived, a stop, or the time limit.
    void WaitForWork(std::chrono::milliseconds limit);
    // Device thread: the meter's part in one message and its answers.
    void Meter(std::span<const std::uint8_t> message, const sim::CycleStamp& arrived,
               bool answered);

    sim::CDeviceSimulator m_Simulator;
    std::unique_ptr<CJackMidiClient> m_pClient;

    // The process thread writes, the device thread reads: each message after the stamp of the
    // cycle it arrived in, copied together in the process thread's scratch room.
    CMessageRing m_Inbox;
    std::vector<std::uint8_t> m_ReceiveScratch;
    CWakeFd m_Arrived;   // raised by the process thread after each message
    CWakeFd m_Stopping;  // raised once by Stop
    std::atomic<std::uint64_t> m_nLost{0};

    std::vector<std::uint8_t> m_Chatter;  // empty unless chattering: one cycle's messages
    std::uint32_t m_nChatterBurst = 0;    // messages in m_Chatter
    std::uint64_t m_nChatterSent = 0;     // device thread: messages sent
    std::string m_ChatterWhat;            // what they are, for the summary
    std::thread m_ConnectionWatch;

    bool m_bReportWritePhase = false;
    std::string m_Label;
    sim::CWritePhaseMeter m_Meter;  // device thread
};

}  // namespace ferd::devsim
