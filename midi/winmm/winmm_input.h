// A WinMM input device: several buffers stay with the driver; each one it fills comes back on our
// own input thread (the driver's callback only queues it), goes back to the driver at once, and
// its bytes go through the System Exclusive assembler to the sink.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "midi/midi_services.h"
#include "midi/sysex_assembler.h"
#include "midi/winmm/winmm_api.h"
#include "midi/winmm/winmm_limits.h"

namespace ferd {

// Buffers with the driver, and the room of each: a message that arrives while one is being
// handled has others to go to.
inline constexpr std::size_t kWinMmInBuffers = 4;
inline constexpr std::uint32_t kWinMmInBufferBytes = 16384;

class CWinMmInput : public IMidiInputConnection {
public:
    // Window thread. The sink and gone run on the connection's input thread; gone at most once,
    // when the driver closed the device or would not take a buffer back.
    [[nodiscard]] static MidiOpenResult<IMidiInputConnection> Open(
        std::shared_ptr<IWinMm> api, unsigned device, MidiInputSink sink, DeviceGoneHandler gone,
        std::chrono::milliseconds probeInterval = kWinMmProbeInterval);
    // Window thread. Stops the thread, has the driver hand back every buffer, releases them and
    // closes the device; the sink and gone are never called afterwards.
    ~CWinMmInput() override;
    CWinMmInput(const CWinMmInput&) = delete;
    CWinMmInput& operator=(const CWinMmInput&) = delete;

    // Any thread. Bytes of the messages the driver reported as broken (each counts at least 1).
    [[nodiscard]] std::uint64_t OverrunBytes() const override { return m_nLostBytes.load(); }
    // Any thread. Messages the driver reported as broken.
    [[nodiscard]] std::uint64_t LostMessages() const { return m_nLostMessages.load(); }

private:
    struct Buffer {
        std::unique_ptr<std::uint8_t[]> data;
        WinMmHeader header;
        bool prepared = false;
    };
    struct Handed {
        WinMmEvent event = WinMmEvent::LongData;
        WinMmHeader* header = nullptr;
    };
    // What the driver's callback touches; shared with it, so that a driver that never let go of
    // the device finds it still there.
    struct Queue {
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<Handed> handed;
        std::size_t withDriver = 0;  // buffers added and not yet handed back
        bool closedByDriver = false;
        bool closing = false;  // ours: a Closed from now on is not a removal
        bool stopping = false;
        // Buffers the driver did not hand back stay here, as long as the driver may call.
        std::vector<std::unique_ptr<Buffer>> kept;
    };

    CWinMmInput(std::shared_ptr<IWinMm> api, std::shared_ptr<Queue> queue, MidiInputSink sink,
                DeviceGoneHandler gone, std::chrono::milliseconds probeInterval);
    // Window thread, while opening.
    [[nodiscard]] WinMmResult LendBuffers();
    // Driver's thread.
    static void OnEvent(Queue& queue, WinMmEvent event, WinMmHeader* header);
    // Input thread.
    void Run();
    [[nodiscard]] bool GiveBack(WinMmHeader& header);
    void Gone();
    // Window thread, closing: waits (bounded) until the driver holds no buffer of ours.
    [[nodiscard]] bool AllBack();

    std::shared_ptr<IWinMm> m_pApi;
    std::shared_ptr<Queue> m_pQueue;
    MidiInputSink m_Sink;
    DeviceGoneHandler m_Gone;
    std::chrono::milliseconds m_ProbeInterval;
    WinMmInHandle m_hDevice = WinMmInHandle::None;
    std::vector<std::unique_ptr<Buffer>> m_Buffers;
    CSysExAssembler m_Assembler;  // input thread only
    bool m_bGone = false;         // input thread only
    std::atomic<std::uint64_t> m_nLostBytes{0};
    std::atomic<std::uint64_t> m_nLostMessages{0};
    std::thread m_Thread;
};

}  // namespace ferd
