// --trace: every System Exclusive message in both directions, time-stamped, in hex.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>

#include "platform/unique_fd.h"

namespace ferd::cli {

class CTraceWriter {
public:
    // file: opened for writing by OpenTraceFile (cli/trace_file.h).
    explicit CTraceWriter(CUniqueFd file) : m_File(std::move(file)) {}
    // Worker and dispatch thread.
    void Sent(std::span<const std::uint8_t> message, bool ok);
    // Dispatch thread.
    void Received(std::span<const std::uint8_t> message);
    // Called once, on the thread whose write failed first (disk full, ...); the trace goes on
    // being attempted, the update is not disturbed. Set before the first write.
    void SetFailureHandler(std::function<void()> handler) { m_OnFailure = std::move(handler); }
    // Any thread: a write has failed, so the file does not hold every message.
    [[nodiscard]] bool Failed() const { return m_bFailed.load(); }

private:
    void Write(const char* direction, std::span<const std::uint8_t> message, const char* note);

    std::mutex m_Mutex;
    CUniqueFd m_File;
    std::function<void()> m_OnFailure;
    std::atomic<bool> m_bFailed{false};
    std::chrono::steady_clock::time_point m_Start = std::chrono::steady_clock::now();
};

}  // namespace ferd::cli
