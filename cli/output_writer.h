// The one part of queued output that differs between systems: writing a piece to a file, pipe or
// console that may not be read, in a way another thread can interrupt, and which of the standard
// streams get a queue at all.
#pragma once

#include <atomic>
#include <optional>
#include <string_view>

#include "platform/wake_fd.h"

namespace ferd::cli {

#ifdef _WIN32
using OutputTarget = void*;  // HANDLE of a file, pipe or console
#else
using OutputTarget = int;  // file descriptor
#endif

enum class StandardStream { Out, Err };

// Main thread. The target of a standard stream when its output should be queued (a pipe or a
// file, which a reader may never drain); none when it is written directly (a terminal, for the
// live line) or is not there at all.
[[nodiscard]] std::optional<OutputTarget> QueuedTargetOf(StandardStream stream);

class COutputWriter {
public:
    explicit COutputWriter(OutputTarget target);
    ~COutputWriter();
    COutputWriter(const COutputWriter&) = delete;
    COutputWriter& operator=(const COutputWriter&) = delete;

    // The writing thread, once, before its first Write: the thread that Interrupt must reach.
    void BindToThisThread();
    // The writing thread. The whole piece, waiting for the reader as long as it takes. False when
    // interrupted (now or before) or when the reader went away.
    [[nodiscard]] bool Write(std::string_view bytes);
    // Any thread. Ends a Write that waits for the reader and makes every later one fail. A Write
    // that was about to start when this was called may still wait: call again until the writing
    // thread has let go.
    void Interrupt();

private:
    OutputTarget m_Target;
    CWakeFd m_Interrupted;  // raised for good by Interrupt
#ifdef _WIN32
    // The writing thread's own handle, to cancel its blocking write; null until bound.
    std::atomic<void*> m_hThread{nullptr};
#endif
};

}  // namespace ferd::cli
