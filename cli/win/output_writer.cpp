// Writing queued output to a Windows handle. A pipe's WriteFile blocks until a reader makes room
// and cannot be polled, so a stop cancels the writing thread's blocking write instead.
#include <windows.h>

#include <algorithm>
#include <chrono>

#include "cli/output_writer.h"

namespace ferd::cli {

namespace {

// A piece at a time, so that a cancelled write loses at most this much of what it was given.
constexpr std::size_t kWriteBytes = 4096;
constexpr std::chrono::milliseconds kFullPipePause{10};

}  // namespace

std::optional<OutputTarget> QueuedTargetOf(StandardStream stream) {
    const HANDLE handle =
        ::GetStdHandle(stream == StandardStream::Out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    DWORD mode = 0;
    if (::GetConsoleMode(handle, &mode) != 0) {
        return std::nullopt;  // a console is written directly, as a terminal is on Linux
    }
    return handle;
}

COutputWriter::COutputWriter(OutputTarget target) : m_Target(target) {}

COutputWriter::~COutputWriter() {
    if (void* thread = m_hThread.exchange(nullptr); thread != nullptr) {
        ::CloseHandle(thread);
    }
}

void COutputWriter::BindToThisThread() {
    HANDLE thread = nullptr;
    if (::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(),
                          &thread, THREAD_TERMINATE, FALSE, 0) != 0) {
        m_hThread.store(thread);
    }
}

bool COutputWriter::Write(std::string_view bytes) {
    while (!bytes.empty()) {
        if (m_Interrupted.IsRaised()) {
            return false;
        }
        const auto size = static_cast<DWORD>(std::min(bytes.size(), kWriteBytes));
        DWORD written = 0;
        if (::WriteFile(m_Target, bytes.data(), size, &written, nullptr) == 0) {
            // Cancelled by Interrupt, or the reader went away (ERROR_NO_DATA, ERROR_BROKEN_PIPE).
            return false;
        }
        if (written == 0) {
            // A pipe in no-wait mode that is full: try again soon rather than spin.
            (void)m_Interrupted.SleepUnlessRaised(kFullPipePause);
        }
        bytes.remove_prefix(written);
    }
    return true;
}

void COutputWriter::Interrupt() {
    m_Interrupted.Raise();
    if (void* thread = m_hThread.load(); thread != nullptr) {
        (void)::CancelSynchronousIo(thread);
    }
}

}  // namespace ferd::cli
