// The simulated device on an ALSA RawMIDI port, such as the gadget end of a USB MIDI gadget: the
// port's input and output opened by one address. Messages are assembled on the reader's thread
// and answered on the device's own, as on JACK.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "midi/rawmidi/rawmidi_device.h"
#include "midi/rawmidi/rawmidi_reader.h"
#include "midi/rawmidi/rawmidi_writer.h"
#include "platform/wake_fd.h"
#include "sim/device_simulator.h"
#include "sim/devsim/message_trace.h"
#include "sim/devsim/sim_device.h"

namespace ferd::devsim {

class CRawMidiSimDevice : public ISimDevice {
public:
    // Null when the port cannot be opened both ways; why goes to error.
    // tracePath, when not empty, gets every message both ways (see CMessageTrace).
    [[nodiscard]] static std::unique_ptr<CRawMidiSimDevice> Open(const std::string& address,
                                                                 sim::SimulatorConfig config,
                                                                 const std::string& tracePath,
                                                                 std::string& error);
    // Over given byte devices (tests: pipes).
    [[nodiscard]] static std::unique_ptr<CRawMidiSimDevice> Open(
        std::unique_ptr<IRawMidiDevice> input, std::unique_ptr<IRawMidiDevice> output,
        sim::SimulatorConfig config, const std::string& tracePath, std::string& error);
    ~CRawMidiSimDevice() override;
    CRawMidiSimDevice(const CRawMidiSimDevice&) = delete;
    CRawMidiSimDevice& operator=(const CRawMidiSimDevice&) = delete;

    bool Run(bool once) override;
    void Stop() override;

    [[nodiscard]] std::string Summary() const override;
    [[nodiscard]] bool FlashMatchesPlan() const override { return m_Simulator.FlashMatchesPlan(); }
    [[nodiscard]] bool Finished() const override { return m_Simulator.Finished(); }
    [[nodiscard]] sim::DeviceVerdict Verdict() const override {
        return sim::VerdictOf(m_Simulator);
    }
    // Messages an input overrun cut into (dropped, not answered).
    [[nodiscard]] std::uint64_t LostMessages() const override;
    [[nodiscard]] std::uint64_t TransportOverruns() const override;

private:
    CRawMidiSimDevice(sim::SimulatorConfig config, const std::string& tracePath);
    // Reader thread. Queues a copy for the device's thread.
    void Receive(std::span<const std::uint8_t> message);

    sim::CDeviceSimulator m_Simulator;
    CMessageTrace m_Trace;  // the device's thread only
    std::unique_ptr<CRawMidiWriter> m_pWriter;
    std::unique_ptr<CRawMidiReader> m_pReader;

    std::mutex m_InboxMutex;  // guards m_Inbox
    std::deque<std::vector<std::uint8_t>> m_Inbox;
    CWakeFd m_Arrived;   // raised by the reader after each message
    CWakeFd m_Stopping;  // raised once by Stop
    CWakeFd m_Gone;      // raised when the port fails or goes away (the gadget unbound)
};

}  // namespace ferd::devsim
