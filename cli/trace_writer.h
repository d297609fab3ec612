// --trace: every System Exclusive message in both directions, time-stamped, in hex.
#pragma once

#include <chrono>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <span>
#include <string>

namespace ferd::cli {

class CTraceWriter {
public:
    // False from IsOpen when the file could not be created.
    explicit CTraceWriter(const std::string& path);
    [[nodiscard]] bool IsOpen() const { return m_File.is_open(); }
    // Worker and dispatch thread.
    void Sent(std::span<const std::uint8_t> message, bool ok);
    // Dispatch thread.
    void Received(std::span<const std::uint8_t> message);

private:
    void Write(const char* direction, std::span<const std::uint8_t> message, const char* note);

    std::mutex m_Mutex;
    std::ofstream m_File;
    std::chrono::steady_clock::time_point m_Start = std::chrono::steady_clock::now();
};

}  // namespace ferd::cli
