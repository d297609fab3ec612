// Every message the simulated device received and sent, time-stamped, one a line in hex, in the
// layout of ferdupdate's --trace ("   1.234567 IN  5 F0 7E 00 06 F7"), so that the two can be
// compared message for message.
#pragma once

#include <chrono>
#include <cstdint>
#include <fstream>
#include <span>
#include <string>

namespace ferd::devsim {

class CMessageTrace {
public:
    // An empty path traces nothing.
    explicit CMessageTrace(const std::string& path);
    [[nodiscard]] bool Failed() const { return m_bOpen && !m_File; }

    // The device's thread.
    void Received(std::span<const std::uint8_t> message) { Write("IN ", message); }
    void Sent(std::span<const std::uint8_t> message) { Write("OUT", message); }

private:
    void Write(const char* direction, std::span<const std::uint8_t> message);

    bool m_bOpen;
    std::ofstream m_File;
    std::chrono::steady_clock::time_point m_Start = std::chrono::steady_clock::now();
};

}  // namespace ferd::devsim
