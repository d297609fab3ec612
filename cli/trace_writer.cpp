// The trace's lines, each written whole to the file as the message passes.
#include "cli/trace_writer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "midi/trace_line.h"

namespace ferd::cli {
namespace {

constexpr std::size_t kLargestPiece = 1 << 20;

// All of text, or false when the file takes no more.
bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        // In pieces that every system's write takes (Windows' counts in an unsigned int).
        const auto piece =
            static_cast<unsigned int>(std::min<std::size_t>(text.size() - done, kLargestPiece));
        const ssize_t n = ::write(fd, text.data() + done, piece);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

void CTraceWriter::Sent(std::span<const std::uint8_t> message, bool ok) {
    Write("OUT", message, ok ? "" : " (send failed)");
}

void CTraceWriter::Received(std::span<const std::uint8_t> message) {
    Write("IN ", message, "");
}

void CTraceWriter::Write(const char* direction, std::span<const std::uint8_t> message,
                         const char* note) {
    const std::string line =
        TraceLine(std::chrono::duration<double>(std::chrono::steady_clock::now() - m_Start).count(),
                  direction, message) +
        note + '\n';
    bool firstFailure = false;
    {
        std::lock_guard lock(m_Mutex);
        // Written per message, so that a failing file is noticed at once and a trace cut short
        // by a crash still holds everything before it.
        if (!WriteAll(m_File.Get(), line) && !m_bFailed.exchange(true)) {
            firstFailure = true;
        }
    }
    if (firstFailure && m_OnFailure) {
        m_OnFailure();
    }
}

}  // namespace ferd::cli
