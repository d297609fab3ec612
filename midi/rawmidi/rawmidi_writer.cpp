// Blocking RawMIDI writes over a non-blocking device: write what fits, poll for room, repeat.
#include "midi/rawmidi/rawmidi_writer.h"

#include <poll.h>

#include <cerrno>
#include <optional>
#include <thread>

namespace ferd {

namespace {

// Waits until the device is ready for writing again: nothing when it is, else why not.
std::optional<MidiSendResult> WaitForRoom(IRawMidiDevice& device,
                                          std::chrono::milliseconds stallLimit) {
    pollfd fd{device.PollFd(), POLLOUT, 0};
    int ready = 0;
    do {
        ready = poll(&fd, 1, static_cast<int>(stallLimit.count()));
    } while (ready < 0 && errno == EINTR);
    if (ready == 0) {
        return MidiSendResult::Stalled;  // no room for a whole stall limit
    }
    if (ready < 0 || ((fd.revents & (POLLERR | POLLHUP | POLLNVAL)) && !(fd.revents & POLLOUT))) {
        return MidiSendResult::Gone;
    }
    return std::nullopt;
}

}  // namespace

MidiSendResult WriteAllAndDrain(IRawMidiDevice& device, std::span<const std::uint8_t> bytes,
                                std::chrono::milliseconds stallLimit) {
    while (!bytes.empty()) {
        const long written = device.Write(bytes);
        if (written < 0) {
            return MidiSendResult::Gone;
        }
        if (written > 0) {
            bytes = bytes.subspan(static_cast<std::size_t>(written));
            continue;
        }
        if (const auto failed = WaitForRoom(device, stallLimit)) {
            return *failed;
        }
    }
    // The drain is one more wait for room, which the device reports only once its buffer is all
    // but empty, then a short watch of the last byte. Not the kernel's own drain: that sleeps on
    // through an unplug until its 10 s are up, while this poll wakes at once with the error.
    if (const auto failed = WaitForRoom(device, stallLimit)) {
        return *failed;
    }
    const auto giveUpAt = std::chrono::steady_clock::now() + stallLimit;
    for (;;) {
        const long unsent = device.Unsent();
        if (unsent < 0) {
            return MidiSendResult::Gone;
        }
        if (unsent == 0) {
            return MidiSendResult::Sent;
        }
        if (std::chrono::steady_clock::now() >= giveUpAt) {
            return MidiSendResult::Stalled;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));  // a byte takes 0.32 ms on DIN
    }
}

CRawMidiWriter::CRawMidiWriter(std::unique_ptr<IRawMidiDevice> device,
                               std::chrono::milliseconds stallLimit, DeviceGoneHandler gone)
    : m_pDevice(std::move(device)), m_StallLimit(stallLimit), m_Gone(std::move(gone)) {}

MidiSendResult CRawMidiWriter::Send(std::span<const std::uint8_t> bytes) {
    if (!m_pDevice || m_bGone) {
        return MidiSendResult::Gone;
    }
    const MidiSendResult result = WriteAllAndDrain(*m_pDevice, bytes, m_StallLimit);
    if (result == MidiSendResult::Gone) {
        // An unplugged device fails every write with "no such device" from now on.
        m_bGone = true;
        if (m_Gone) {
            m_Gone();
        }
    }
    return result;
}

}  // namespace ferd
