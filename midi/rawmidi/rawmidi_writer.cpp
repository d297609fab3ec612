// Blocking RawMIDI writes over a non-blocking device: write what fits, poll for room, repeat.
#include "midi/rawmidi/rawmidi_writer.h"

#include <poll.h>

#include <cerrno>

namespace ferd {

RawMidiWriteResult WriteAllAndDrain(IRawMidiDevice& device, std::span<const std::uint8_t> bytes,
                                    std::chrono::milliseconds stallLimit) {
    while (!bytes.empty()) {
        const long written = device.Write(bytes);
        if (written < 0) {
            return RawMidiWriteResult::Failed;
        }
        if (written > 0) {
            bytes = bytes.subspan(static_cast<std::size_t>(written));
            continue;
        }
        pollfd fd{device.PollFd(), POLLOUT, 0};
        const int ready = poll(&fd, 1, static_cast<int>(stallLimit.count()));
        if (ready == 0) {
            return RawMidiWriteResult::Stalled;  // no room for a whole stall limit
        }
        if (ready < 0 && errno != EINTR) {
            return RawMidiWriteResult::Failed;
        }
        if (ready > 0 && (fd.revents & (POLLERR | POLLHUP | POLLNVAL)) && !(fd.revents & POLLOUT)) {
            return RawMidiWriteResult::Failed;
        }
    }
    return device.Drain() ? RawMidiWriteResult::Written : RawMidiWriteResult::Failed;
}

CRawMidiWriter::CRawMidiWriter(std::unique_ptr<IRawMidiDevice> device,
                               std::chrono::milliseconds stallLimit, DeviceGoneHandler gone)
    : m_pDevice(std::move(device)), m_StallLimit(stallLimit), m_Gone(std::move(gone)) {}

bool CRawMidiWriter::Send(std::span<const std::uint8_t> bytes) {
    if (!m_pDevice || m_bGone) {
        return false;
    }
    const RawMidiWriteResult result = WriteAllAndDrain(*m_pDevice, bytes, m_StallLimit);
    if (result == RawMidiWriteResult::Failed) {
        // An unplugged device fails every write with "no such device" from now on.
        m_bGone = true;
        if (m_Gone) {
            m_Gone();
        }
    }
    return result == RawMidiWriteResult::Written;
}

}  // namespace ferd
