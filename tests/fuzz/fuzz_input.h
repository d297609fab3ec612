// The byte layout of a dispatcher fuzz input, shared by the fuzz target and the seed maker:
// one setup byte, then records of a control byte, a 16-bit little-endian length and the message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ferd::fuzz {

// Setup byte.
inline constexpr std::uint8_t kSetupModel6E = 0x01;     // model byte 0x6E, else 0x00
inline constexpr std::uint8_t kSetupAnswerCode = 0x02;  // identity answer carries 6E 00 00 00
// Control byte of a record.
inline constexpr std::uint8_t kControlResetCount = 0x01;  // ResetReadBackCount before queuing
inline constexpr std::uint8_t kControlDispatch = 0x02;    // ProcessReplies after queuing

struct Record {
    std::uint8_t control;
    std::span<const std::uint8_t> message;
};

// Reads records from the front of input; a length past the end takes what is left.
class CRecordReader {
public:
    explicit CRecordReader(std::span<const std::uint8_t> input) : m_Input(input) {}

    [[nodiscard]] std::optional<Record> Next() {
        if (m_Input.size() < 3) {
            return std::nullopt;
        }
        const std::uint8_t control = m_Input[0];
        const std::size_t length = std::min<std::size_t>(
            m_Input.size() - 3, std::size_t{m_Input[1]} | (std::size_t{m_Input[2]} << 8));
        const Record record{control, m_Input.subspan(3, length)};
        m_Input = m_Input.subspan(3 + length);
        return record;
    }

private:
    std::span<const std::uint8_t> m_Input;
};

inline void AppendRecord(std::vector<std::uint8_t>& out, std::uint8_t control,
                         std::span<const std::uint8_t> message) {
    out.push_back(control);
    out.push_back(static_cast<std::uint8_t>(message.size() & 0xFF));
    out.push_back(static_cast<std::uint8_t>((message.size() >> 8) & 0xFF));
    out.insert(out.end(), message.begin(), message.end());
}

}  // namespace ferd::fuzz
