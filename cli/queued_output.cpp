// Queued output and its writing thread.
#include "cli/queued_output.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>

namespace ferd::cli {

namespace {

// At most this much per write: once poll says a pipe has room, a write of up to PIPE_BUF bytes
// does not block.
constexpr std::size_t kWriteBytes = PIPE_BUF;

}  // namespace

CQueuedOutput::CQueuedOutput(int fd, std::size_t limit) : m_nFd(fd), m_nLimit(limit) {
    try {
        m_Writer = std::thread(&CQueuedOutput::Write, this);
    } catch (const std::system_error&) {
        m_bBroken = true;  // no thread: nothing is written rather than blocking the writer
    }
}

CQueuedOutput::~CQueuedOutput() {
    m_Stream.flush();
    {
        std::lock_guard lock(m_Mutex);
        m_bStopping = true;
    }
    m_Stop.Raise();
    m_Changed.notify_all();
    if (m_Writer.joinable()) {
        m_Writer.join();
    }
}

bool CQueuedOutput::Drain(std::chrono::milliseconds limit) {
    m_Stream.flush();
    std::unique_lock lock(m_Mutex);
    m_Changed.wait_for(lock, limit, [this] { return m_nQueued == 0 || m_bBroken; });
    return m_nQueued == 0 && !m_bBroken;
}

std::uint64_t CQueuedOutput::DroppedBytes() const {
    std::lock_guard lock(m_Mutex);
    return m_nDropped;
}

void CQueuedOutput::Push(std::string&& bytes) {
    if (bytes.empty()) {
        return;
    }
    {
        std::lock_guard lock(m_Mutex);
        if (m_bBroken || m_nQueued + bytes.size() > m_nLimit) {
            m_nDropped += bytes.size();
            return;
        }
        m_nQueued += bytes.size();
        m_Queue.push_back(std::move(bytes));
    }
    m_Changed.notify_all();
}

void CQueuedOutput::Write() {
    std::unique_lock lock(m_Mutex);
    for (;;) {
        m_Changed.wait(lock, [this] { return m_bStopping || !m_Queue.empty(); });
        if (m_bStopping) {
            return;
        }
        std::string piece = std::move(m_Queue.front());
        m_Queue.pop_front();
        lock.unlock();
        const bool written = WriteAll(piece);
        lock.lock();
        m_nQueued -= piece.size();
        if (!written && !m_bStopping) {
            // The reader went away: what is still queued never reaches anyone.
            m_bBroken = true;
            m_nDropped += piece.size() + m_nQueued;
            m_Queue.clear();
            m_nQueued = 0;
        }
        m_Changed.notify_all();
    }
}

bool CQueuedOutput::WriteAll(std::string_view bytes) {
    while (!bytes.empty()) {
        std::array<pollfd, 2> fds{{{m_nFd, POLLOUT, 0}, {m_Stop.Waitable(), POLLIN, 0}}};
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
        const ssize_t written = ::write(m_nFd, bytes.data(), std::min(bytes.size(), kWriteBytes));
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

CQueuedOutput::CQueueBuffer::int_type CQueuedOutput::CQueueBuffer::overflow(int_type c) {
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        std::lock_guard lock(m_Mutex);
        m_Pending.push_back(traits_type::to_char_type(c));
    }
    return traits_type::not_eof(c);
}

std::streamsize CQueuedOutput::CQueueBuffer::xsputn(const char* s, std::streamsize n) {
    std::lock_guard lock(m_Mutex);
    m_Pending.append(s, static_cast<std::size_t>(n));
    return n;
}

int CQueuedOutput::CQueueBuffer::sync() {
    std::string pending;
    {
        std::lock_guard lock(m_Mutex);
        pending.swap(m_Pending);
    }
    m_Owner.Push(std::move(pending));
    return 0;
}

}  // namespace ferd::cli
