// A RawMIDI byte device over a file descriptor (a pipe end or a pseudo-terminal), so that the
// RawMIDI backend's byte handling runs without sound hardware.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "midi/rawmidi/rawmidi_device.h"

namespace ferd::test {

class CFdDevice : public IRawMidiDevice {
public:
    // Takes the descriptor and makes it non-blocking, as the RawMIDI backend opens its devices.
    explicit CFdDevice(int fd) : m_nFd(fd) {
        fcntl(m_nFd, F_SETFL, fcntl(m_nFd, F_GETFL) | O_NONBLOCK);
    }
    ~CFdDevice() override { close(m_nFd); }
    CFdDevice(const CFdDevice&) = delete;
    CFdDevice& operator=(const CFdDevice&) = delete;

    int PollFd() const override { return m_nFd; }
    // End of stream (the other end closed) counts as the device going away.
    long Read(std::span<std::uint8_t> bytes) override {
        const ssize_t n = read(m_nFd, bytes.data(), bytes.size());
        return n > 0 ? n : Fail(n);
    }
    long Write(std::span<const std::uint8_t> bytes) override {
        const ssize_t n = write(m_nFd, bytes.data(), bytes.size());
        return n > 0 ? n : Fail(n);
    }

private:
    static long Fail(ssize_t n) { return n < 0 && (errno == EAGAIN || errno == EINTR) ? 0 : -1; }

    int m_nFd;
};

}  // namespace ferd::test
