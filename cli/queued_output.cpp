// Queued output and its writing thread.
#include "cli/queued_output.h"

#include <system_error>

namespace ferd::cli {

namespace {

// How often a stop tells the writing thread again until it has let go: the first word can come
// just before the thread starts a write that waits.
constexpr std::chrono::milliseconds kInterruptRepeat{10};

}  // namespace

CQueuedOutput::CQueuedOutput(OutputTarget target, std::size_t limit)
    : m_nLimit(limit), m_Output(target) {
    try {
        // Cleared before the thread starts, because the thread sets it under m_Mutex when it ends
        // and a later clear could overwrite that.
        m_bWriterDone = false;
        m_Writer = std::thread(&CQueuedOutput::Write, this);
    } catch (const std::system_error&) {
        m_bWriterDone = true;
        m_bBroken = true;  // no thread: nothing is written rather than blocking the writer
    }
}

CQueuedOutput::~CQueuedOutput() {
    m_Stream.flush();
    std::unique_lock lock(m_Mutex);
    m_bStopping = true;
    m_Changed.notify_all();
    while (!m_bWriterDone) {
        // Write needs m_Mutex to set m_bWriterDone, so holding it across Interrupt would keep the
        // thread from reporting that it has ended.
        lock.unlock();
        m_Output.Interrupt();
        lock.lock();
        m_Changed.wait_for(lock, kInterruptRepeat, [this] { return m_bWriterDone; });
    }
    lock.unlock();
    if (m_Writer.joinable()) {
        m_Writer.join();
    }
}

bool CQueuedOutput::Drain(std::chrono::milliseconds limit) {
    m_Stream.flush();
    std::unique_lock lock(m_Mutex);
    // m_nQueued still counts the piece being written, so zero means written and not merely taken
    // from the queue. A broken output ends the wait early, with false.
    m_Changed.wait_for(lock, limit, [this] { return m_nQueued == 0 || m_bBroken; });
    return m_nQueued == 0 && !m_bBroken;
}

void CQueuedOutput::Push(std::string&& bytes) {
    if (bytes.empty()) {
        return;
    }
    {
        std::lock_guard lock(m_Mutex);
        if (m_bBroken || m_nQueued + bytes.size() > m_nLimit) {
            return;
        }
        m_nQueued += bytes.size();
        m_Queue.push_back(std::move(bytes));
    }
    m_Changed.notify_all();
}

void CQueuedOutput::Write() {
    m_Output.BindToThisThread();
    std::unique_lock lock(m_Mutex);
    for (;;) {
        m_Changed.wait(lock, [this] { return m_bStopping || !m_Queue.empty(); });
        if (m_bStopping) {
            m_bWriterDone = true;
            m_Changed.notify_all();
            return;
        }
        std::string piece = std::move(m_Queue.front());
        m_Queue.pop_front();
        lock.unlock();
        const bool written = m_Output.Write(piece);
        lock.lock();
        m_nQueued -= piece.size();
        if (!written && !m_bStopping) {
            // The reader went away: what is still queued never reaches anyone.
            m_bBroken = true;
            m_Queue.clear();
            m_nQueued = 0;
        }
        m_Changed.notify_all();
    }
}

// The buffer sets no put area, so a character written singly arrives here and gathers in m_Pending
// until a flush.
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
    // The buffer's mutex is released before Push takes the owner's, so the two are not held
    // together.
    m_Owner.Push(std::move(pending));
    return 0;
}

}  // namespace ferd::cli
