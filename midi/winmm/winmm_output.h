// A WinMM output device: each System Exclusive message goes out as one long message, and Send
// returns when the driver hands the buffer back (its callback wakes the sender; nothing polls).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "midi/midi_services.h"
#include "midi/winmm/winmm_api.h"
#include "midi/winmm/winmm_limits.h"
#include "platform/wait_clock.h"

namespace ferd {

// The most a send waits for its message: the stall limit on top of the message's time on a DIN
// line (320 us a byte).
[[nodiscard]] std::chrono::milliseconds WinMmSendLimit(std::size_t bytes,
                                                       std::chrono::milliseconds stallLimit);

class CWinMmOutput : public IMidiOutputConnection {
public:
    // Window thread. gone is told on the sending thread, at most once, when the device went away.
    [[nodiscard]] static MidiOpenResult<IMidiOutputConnection> Open(
        std::shared_ptr<IWinMm> api, unsigned device, DeviceGoneHandler gone,
        std::chrono::milliseconds stallLimit = kWinMmStallLimit,
        std::chrono::milliseconds probeInterval = kWinMmProbeInterval);
    // Window thread, not while a Send runs. Resets and closes the device.
    ~CWinMmOutput() override;
    CWinMmOutput(const CWinMmOutput&) = delete;
    CWinMmOutput& operator=(const CWinMmOutput&) = delete;

    // One caller at a time. The bytes are copied: the caller's may go once it returns, even when
    // the driver kept ours.
    MidiSendResult Send(std::span<const std::uint8_t> bytes) override;
    void UseClock(IWaitClock& clock) override { m_pClock = &clock; }

private:
    // What the driver's callback touches; shared with it, so that a driver that never let go of
    // the device finds it still there.
    struct Signal {
        std::mutex mutex;
        std::condition_variable changed;
        WinMmHeader* done = nullptr;  // the header the driver handed back last
        bool closed = false;          // the driver said the device closed
        // A message the driver never handed back stays here, as long as the driver may call.
        std::unique_ptr<WinMmHeader> keptHeader;
        std::unique_ptr<std::uint8_t[]> keptBuffer;
    };

    CWinMmOutput(std::shared_ptr<IWinMm> api, std::shared_ptr<Signal> signal,
                 DeviceGoneHandler gone, std::chrono::milliseconds stallLimit,
                 std::chrono::milliseconds probeInterval);
    // Driver's thread.
    static void OnEvent(Signal& signal, WinMmEvent event, WinMmHeader* header);
    // Sending thread. Waits until the header is back (or, when orGone, the device closed or left
    // the list); false on a time-out.
    bool WaitBack(std::chrono::milliseconds limit, bool orGone);
    // Sending thread. Whether a device of our device's name is still listed; a device unplugged
    // leaves the list, one whose name can't be told is taken to be there.
    [[nodiscard]] bool StillListed();
    void Gone();

    std::shared_ptr<IWinMm> m_pApi;
    std::shared_ptr<Signal> m_pSignal;
    DeviceGoneHandler m_Gone;
    std::chrono::milliseconds m_StallLimit;
    std::chrono::milliseconds m_ProbeInterval;
    IWaitClock* m_pClock = &SteadyWaitClock();
    std::u16string m_DeviceName;  // as the service named it at the open
    WinMmOutHandle m_hDevice = WinMmOutHandle::None;
    // On the heap: a driver that never hands it back keeps it (and the buffer) beyond us.
    std::unique_ptr<WinMmHeader> m_pHeader = std::make_unique<WinMmHeader>();
    std::unique_ptr<std::uint8_t[]> m_pBuffer;
    std::size_t m_nBufferSize = 0;
    bool m_bGone = false;  // only the one sender (then the destructor) reads and writes these
    bool m_bHeld = false;  // the driver kept a message that a reset did not return
};

}  // namespace ferd
