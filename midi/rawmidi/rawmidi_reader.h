// The RawMIDI input side: a reader thread that waits on the device, assembles System Exclusive
// messages from its byte stream and hands them to the sink; everything else is dropped. Bytes the
// device lost to an overrun are counted, and the message they cut into is dropped, not handed on
// short or merged with the next.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>

#include "midi/midi_services.h"
#include "midi/rawmidi/rawmidi_device.h"
#include "midi/sysex_assembler.h"

namespace ferd {

// At least the kernel's input buffer (kRawMidiBufferBytes), so that one read takes all the
// device holds.
inline constexpr std::size_t kRawMidiReadBytes = 65536;

class CRawMidiReader : public IMidiInputConnection {
public:
    // Window thread. Null when the thread or its wake-up could not be had. gone is told on the
    // reader thread when the device fails or goes away (not when the reader is stopped).
    [[nodiscard]] static std::unique_ptr<CRawMidiReader> Start(
        std::unique_ptr<IRawMidiDevice> device, MidiInputSink sink, DeviceGoneHandler gone = {});
    // Window thread. Wakes the reader and joins it; the sink and gone are never called afterwards.
    ~CRawMidiReader() override;

    // Any thread. True once the device failed or went away; the reader has ended then.
    [[nodiscard]] bool DeviceGone() const { return m_bGone.load(); }
    // Any thread. Bytes the device dropped because its buffer was full when we came to read.
    [[nodiscard]] std::uint64_t OverrunBytes() const override { return m_nOverruns.load(); }
    // Any thread. Messages dropped because an overrun cut into them.
    [[nodiscard]] std::uint64_t DamagedMessages() const { return m_nDamaged.load(); }

private:
    CRawMidiReader(std::unique_ptr<IRawMidiDevice> device, MidiInputSink sink,
                   DeviceGoneHandler gone, int wakeFd);
    // Reader thread.
    void Run();

    std::unique_ptr<IRawMidiDevice> m_pDevice;
    MidiInputSink m_Sink;
    DeviceGoneHandler m_Gone;
    CSysExAssembler m_Assembler;
    int m_nWakeFd;
    std::atomic<bool> m_bGone{false};
    std::atomic<std::uint64_t> m_nOverruns{0};
    std::atomic<std::uint64_t> m_nDamaged{0};
    std::thread m_Thread;
};

}  // namespace ferd
