// Output that never holds up the one who writes it: each flushed piece goes into a queue that a
// thread of its own writes to the file, pipe or console. A reader that never reads (a --json pipe
// that nobody drains) then holds up only that thread, never the update's worker while it holds a
// reporter's lock, nor the stop that Ctrl-C asks for.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>
#include <thread>

#include "cli/output_writer.h"

namespace ferd::cli {

// What may wait for a slow reader; beyond it, what is written is dropped. An update's
// whole output is a few hundred kilobytes at most.
inline constexpr std::size_t kQueuedOutputLimit = 16 * 1024 * 1024;

class CQueuedOutput {
public:
    explicit CQueuedOutput(OutputTarget target, std::size_t limit = kQueuedOutputLimit);
    // Stops the writing thread at once: what it has not written by then is dropped (Drain first).
    ~CQueuedOutput();
    CQueuedOutput(const CQueuedOutput&) = delete;
    CQueuedOutput& operator=(const CQueuedOutput&) = delete;

    // One writer at a time, as with any ostream; a flush (std::endl, std::flush) queues what was
    // written since the last one.
    [[nodiscard]] std::ostream& Stream() { return m_Stream; }
    // Waits until everything queued is written, at most limit; true when it was.
    bool Drain(std::chrono::milliseconds limit);

private:
    class CQueueBuffer : public std::streambuf {
    public:
        explicit CQueueBuffer(CQueuedOutput& owner) : m_Owner(owner) {}

    protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* s, std::streamsize n) override;
        int sync() override;

    private:
        CQueuedOutput& m_Owner;
        std::mutex m_Mutex;  // the stream is one writer's at a time; this keeps a slip harmless
        std::string m_Pending;
    };

    void Push(std::string&& bytes);
    void Write();

    std::size_t m_nLimit;
    COutputWriter m_Output;
    mutable std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::deque<std::string> m_Queue;
    std::size_t m_nQueued = 0;  // bytes in m_Queue and in the piece being written
    bool m_bBroken = false;     // the reader went away: nothing more is written
    bool m_bStopping = false;
    bool m_bWriterDone = true;  // the writing thread has let go of the output (or never ran)
    CQueueBuffer m_Buffer{*this};
    std::ostream m_Stream{&m_Buffer};
    std::thread m_Writer;
};

}  // namespace ferd::cli
