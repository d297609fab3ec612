// Blocking RawMIDI writes over a non-blocking device: write what fits, poll for room, repeat.
#include "midi/rawmidi/rawmidi_writer.h"

#include <poll.h>

#include <cerrno>
#include <optional>
#include <thread>

namespace ferd {

namespace {

// How often the drain looks at the last bytes: a byte takes 0.32 ms on a DIN line.
constexpr std::chrono::microseconds kDrainLook{200};

// Waits until the device is ready for writing again: nothing when it is, else why not.
std::optional<MidiSendResult> WaitForRoom(IRawMidiDevice& device,
                                          std::chrono::milliseconds stallLimit, IWaitClock& clock) {
    pollfd fd{device.PollFd(), POLLOUT, 0};
    int ready = 0;
    (void)clock.Wait(stallLimit, [&](std::chrono::microseconds time) {
        const auto timeout =
            static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(time).count());
        do {
            ready = poll(&fd, 1, timeout);
        } while (ready < 0 && errno == EINTR);
        return ready != 0;
    });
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
                                std::chrono::milliseconds stallLimit, IWaitClock& clock) {
    while (!bytes.empty()) {
        const long written = device.Write(bytes);
        if (written < 0) {
            return MidiSendResult::Gone;
        }
        if (written > 0) {
            bytes = bytes.subspan(static_cast<std::size_t>(written));
            continue;
        }
        if (const auto failed = WaitForRoom(device, stallLimit, clock)) {
            return *failed;
        }
    }
    // The drain is one more wait for room, which the device reports only once its buffer is all
    // but empty, then a short watch of the last byte. Not the kernel's own drain: that sleeps on
    // through an unplug until its 10 s are up, while this poll wakes at once with the error
    // (docs/platform-notes.md, "RawMIDI drain").
    if (const auto failed = WaitForRoom(device, stallLimit, clock)) {
        return *failed;
    }
    const std::chrono::milliseconds giveUpAt = clock.Now() + stallLimit;
    for (;;) {
        const long unsent = device.Unsent();
        if (unsent < 0) {
            return MidiSendResult::Gone;
        }
        if (unsent == 0) {
            return MidiSendResult::Sent;
        }
        if (clock.Now() >= giveUpAt) {
            return MidiSendResult::Stalled;
        }
        (void)clock.Wait(kDrainLook, [](std::chrono::microseconds time) {
            std::this_thread::sleep_for(time);
            return false;
        });
    }
}

CRawMidiWriter::CRawMidiWriter(std::unique_ptr<IRawMidiDevice> device,
                               std::chrono::milliseconds stallLimit, DeviceGoneHandler gone)
    : m_pDevice(std::move(device)), m_StallLimit(stallLimit), m_Gone(std::move(gone)) {}

MidiSendResult CRawMidiWriter::Send(std::span<const std::uint8_t> bytes) {
    if (!m_pDevice || m_bGone) {
        return MidiSendResult::Gone;
    }
    const MidiSendResult result = WriteAllAndDrain(*m_pDevice, bytes, m_StallLimit, *m_pClock);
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
