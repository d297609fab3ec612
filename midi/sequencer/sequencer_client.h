// Our client of the ALSA sequencer: one client "FerdUpdator" with one duplex port, subscribed to
// and from one device's port, beside any other subscriber of that port (a desktop's MIDI bridge,
// a music program). The only code besides the listing that calls alsa-lib's sequencer.
#pragma once

#include <alsa/asoundlib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "midi/midi_port.h"
#include "midi/midi_services.h"
#include "midi/sequencer/kernel_output_room.h"
#include "platform/wait_clock.h"
#include "platform/wake_fd.h"

namespace ferd {

// An event taken out of alsa-lib's input buffer, whose next read overwrites it: a System
// Exclusive event's bytes are copied and the event points at the copy.
struct OwnedSequencerEvent {
    snd_seq_event_t event;
    std::shared_ptr<std::vector<std::uint8_t>> bytes;  // shared: copies stay valid
};
[[nodiscard]] OwnedSequencerEvent CopySequencerEvent(const snd_seq_event_t& event);

// Pieces of a System Exclusive message as sent: small enough that one fits the kernel's RawMIDI
// output buffer (4 KiB) many times over, large enough that a 4.7 KB block takes a few dozen
// (docs/platform-notes.md, "Sequencer events larger than the RawMIDI buffer").
inline constexpr std::size_t kSequencerPieceBytes = 256;

class CSequencerClient {
public:
    // Opens the client and its port and starts its reader; null with failure set when the
    // sequencer is not there or refused.
    [[nodiscard]] static std::unique_ptr<CSequencerClient> Open(SequencerAddress device,
                                                                MidiOpenFailure& failure);
    // Unsubscribes, stops the reader and closes the client: no handler is called after.
    ~CSequencerClient();
    CSequencerClient(const CSequencerClient&) = delete;
    CSequencerClient& operator=(const CSequencerClient&) = delete;

    // Subscribes the device's port to ours; its System Exclusive pieces reach sink, on the
    // reader thread, in order. Once.
    [[nodiscard]] MidiOpenFailure ReceiveFrom(MidiInputSink sink, DeviceGoneHandler gone,
                                              StrangerWatch strangers);
    // Subscribes our port to the device's. room, when the device is a card's, paces the sends.
    [[nodiscard]] MidiOpenFailure SendTo(std::optional<KernelMidiSubstream> room,
                                         DeviceGoneHandler gone);
    // Stops telling the input's or the output's handlers; the other side goes on.
    void StopReceiving();
    void StopSending();

    // The sending thread. The bytes in pieces, each sent when the kernel's buffer has room for
    // it, or why not: the device is gone, took nothing for stallLimit, or the sending stopped.
    [[nodiscard]] MidiSendResult Send(std::span<const std::uint8_t> bytes,
                                      std::chrono::milliseconds stallLimit);
    // Before the first send: the clock on which sends wait (the steady clock until then).
    void UseClock(IWaitClock& clock) { m_pClock = &clock; }

private:
    CSequencerClient(snd_seq_t* seq, int port, SequencerAddress device);
    void Read();
    void Take(const snd_seq_event_t& event);
    void TellGone();
    [[nodiscard]] bool SendPiece(std::span<const std::uint8_t> piece);
    // The sending thread: sleeps on the clock unless the sending stops; true when it stopped.
    [[nodiscard]] bool PauseUnlessStopped(std::chrono::milliseconds time);

    snd_seq_t* m_pSeq;
    int m_nPort;
    int m_nClient;
    SequencerAddress m_Device;
    std::mutex m_SeqMutex;  // alsa-lib's handle is not made for two threads at once

    // What the reader tells, and to whom; a handler is never called after it was cleared.
    std::mutex m_HandlerMutex;
    MidiInputSink m_Sink;
    DeviceGoneHandler m_InputGone;
    DeviceGoneHandler m_OutputGone;
    StrangerWatch m_Strangers;
    std::set<std::pair<int, int>> m_StrangersTold;
    bool m_bReceiving = false;
    bool m_bSending = false;
    std::atomic<bool> m_bGone{false};

    std::optional<CKernelOutputRoom> m_Room;
    IWaitClock* m_pClock = &SteadyWaitClock();  // the sending thread's
    CWakeFd m_Stop;
    std::thread m_Reader;
};

}  // namespace ferd
