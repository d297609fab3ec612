// The RawMIDI reader thread: poll on the device and on an eventfd that Stop uses to wake it.
#include "midi/rawmidi/rawmidi_reader.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <system_error>
#include <vector>

namespace ferd {

std::unique_ptr<CRawMidiReader> CRawMidiReader::Start(std::unique_ptr<IRawMidiDevice> device,
                                                      MidiInputSink sink, DeviceGoneHandler gone) {
    if (!device || !sink) {
        return nullptr;
    }
    const int wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd < 0) {
        return nullptr;
    }
    std::unique_ptr<CRawMidiReader> reader(
        new CRawMidiReader(std::move(device), std::move(sink), std::move(gone), wakeFd));
    try {
        reader->m_Thread = std::thread(&CRawMidiReader::Run, reader.get());
    } catch (const std::system_error&) {
        return nullptr;
    }
    return reader;
}

CRawMidiReader::CRawMidiReader(std::unique_ptr<IRawMidiDevice> device, MidiInputSink sink,
                               DeviceGoneHandler gone, int wakeFd)
    : m_pDevice(std::move(device)),
      m_Sink(std::move(sink)),
      m_Gone(std::move(gone)),
      m_nWakeFd(wakeFd) {}

CRawMidiReader::~CRawMidiReader() {
    if (m_Thread.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(m_nWakeFd, &one, sizeof one);
        m_Thread.join();
    }
    close(m_nWakeFd);
}

void CRawMidiReader::Run() {
    // As large as the kernel's buffer: one read empties it (see the overrun check below).
    std::vector<std::uint8_t> buffer(kRawMidiReadBytes);
    for (;;) {
        std::array<pollfd, 2> fds{{{m_pDevice->PollFd(), POLLIN, 0}, {m_nWakeFd, POLLIN, 0}}};
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (fds[1].revents != 0) {
            return;  // stopped
        }
        if (fds[0].revents == 0) {
            continue;
        }
        // Read also on an error or hang-up: what the device sent before it went stays valid, and
        // the read reports the failure.
        const long count = m_pDevice->Read(buffer);
        if (count < 0 || (count == 0 && (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)))) {
            break;
        }
        const std::uint64_t overruns = m_pDevice->Overruns();
        m_Assembler.Feed(std::span(buffer).first(static_cast<std::size_t>(count)), m_Sink);
        if (overruns != m_nOverruns.load(std::memory_order_relaxed)) {
            // One read takes all the device buffered, so the bytes lost came right after these:
            // the message in progress is cut, and what follows the gap up to the next start is
            // the rest of a cut message. Neither is handed on.
            m_nOverruns.store(overruns);
            if (m_Assembler.InMessage()) {
                m_nDamaged.fetch_add(1);
            }
            m_Assembler.Reset();
        }
    }
    // The device failed or went away. A message cut off there is incomplete and is not handed on.
    m_bGone.store(true);
    if (m_Gone) {
        m_Gone();
    }
}

}  // namespace ferd
