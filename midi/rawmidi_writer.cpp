// Blocking RawMIDI writes over a non-blocking device: write what fits, poll for room, repeat.
#include "midi/rawmidi_writer.h"

#include <poll.h>

#include <cerrno>

namespace ferd {

// Send hands its message to the write loop, which shrinks the span by what each write took and
// succeeds only if the closing drain does too. The stall limit bounds each single wait, not the
// whole message, so a slow device that keeps taking bytes never times out. An empty message goes
// straight to the drain.
bool WriteAllAndDrain(IRawMidiDevice& device, std::span<const std::uint8_t> bytes,
                      std::chrono::milliseconds stallLimit) {
    while (!bytes.empty()) {
        const long written = device.Write(bytes);
        if (written < 0) {
            return false;
        }
        if (written > 0) {
            bytes = bytes.subspan(static_cast<std::size_t>(written));
            continue;
        }
        pollfd fd{device.PollFd(), POLLOUT, 0};
        const int ready = poll(&fd, 1, static_cast<int>(stallLimit.count()));
        if (ready == 0) {
            return false;  // no room for a whole stall limit
        }
        // A signal that interrupts the wait is no failure: the loop tries the write again, and a
        // further wait gets the full limit.
        if (ready < 0 && errno != EINTR) {
            return false;
        }
        // An error flag that comes with POLLOUT is left for the next write to report.
        if (ready > 0 && (fd.revents & (POLLERR | POLLHUP | POLLNVAL)) && !(fd.revents & POLLOUT)) {
            return false;
        }
    }
    return device.Drain();
}

CRawMidiWriter::CRawMidiWriter(std::unique_ptr<IRawMidiDevice> device,
                               std::chrono::milliseconds stallLimit)
    : m_pDevice(std::move(device)), m_StallLimit(stallLimit) {}

bool CRawMidiWriter::Send(std::span<const std::uint8_t> bytes) {
    // Without a device the send fails before anything is dereferenced.
    return m_pDevice && WriteAllAndDrain(*m_pDevice, bytes, m_StallLimit);
}

}  // namespace ferd
