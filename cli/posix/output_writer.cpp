// Writing queued output to a file descriptor: poll for room beside the interruption, then write
// no more than a pipe takes at once without blocking.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>

#include "cli/output_writer.h"

namespace ferd::cli {

namespace {

// At most this much per write: once poll says a pipe has room, a write of up to PIPE_BUF bytes
// does not block.
constexpr std::size_t kWriteBytes = PIPE_BUF;

}  // namespace

std::optional<OutputTarget> QueuedTargetOf(StandardStream stream) {
    const int fd = stream == StandardStream::Out ? STDOUT_FILENO : STDERR_FILENO;
    if (isatty(fd) != 0) {
        return std::nullopt;
    }
    return fd;
}

COutputWriter::COutputWriter(OutputTarget target) : m_Target(target) {}

COutputWriter::~COutputWriter() = default;

void COutputWriter::BindToThisThread() {}

bool COutputWriter::Write(std::string_view bytes) {
    while (!bytes.empty()) {
        std::array<pollfd, 2> fds{{{m_Target, POLLOUT, 0}, {m_Interrupted.Waitable(), POLLIN, 0}}};
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (fds[1].revents != 0) {
            return false;
        }
        if ((fds[0].revents & (POLLERR | POLLNVAL)) != 0) {
            return false;
        }
        const ssize_t written =
            ::write(m_Target, bytes.data(), std::min(bytes.size(), kWriteBytes));
        if (written < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            return false;  // EPIPE (SIGPIPE is ignored) and the like: nobody reads any more
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

void COutputWriter::Interrupt() {
    m_Interrupted.Raise();
}

}  // namespace ferd::cli
