// CMessageRing: hands whole messages from one producer thread to one consumer thread through a
// buffer allocated once. The producer neither locks nor allocates, so JACK's process thread may
// write it. No I/O, no waiting: a wake-up, when wanted, is the caller's.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace ferd {

class CMessageRing {
public:
    // Holds messages of together at most about capacity bytes, each with a 4-byte length.
    // Every message of up to MaxSureMessage(capacity) bytes fits into an empty ring.
    explicit CMessageRing(std::size_t capacity);
    CMessageRing(const CMessageRing&) = delete;
    CMessageRing& operator=(const CMessageRing&) = delete;

    // Producer thread. Copies the message in whole, after every earlier one; false, with
    // nothing written, when it is empty or there is no room for it now.
    [[nodiscard]] bool Push(std::span<const std::uint8_t> message);

    // Consumer thread. The oldest message; its bytes stay valid and unchanged until Pop.
    [[nodiscard]] std::optional<std::span<const std::uint8_t>> Front();
    // Consumer thread. Frees the oldest message's room for the producer; nothing when empty.
    void Pop();

    // The longest message that an empty ring of that capacity always takes, wherever its last
    // message ended.
    [[nodiscard]] static constexpr std::size_t MaxSureMessage(std::size_t capacity) {
        // The worst case skips nearly a whole record's room at the end before the record itself:
        // a record of r bytes always fits when 2r - 4 bytes do.
        const std::size_t room = RoomFor(capacity);
        return (room + kLengthSize) / 2 / kLengthSize * kLengthSize - kLengthSize;
    }

private:
    static constexpr std::size_t kLengthSize = sizeof(std::uint32_t);
    static constexpr std::size_t Padded(std::size_t size) {
        return (size + kLengthSize - 1) / kLengthSize * kLengthSize;
    }
    // The buffer's size for a capacity: room for two lengths at least, whole lengths only.
    static constexpr std::size_t RoomFor(std::size_t capacity) {
        return Padded(capacity < 2 * kLengthSize ? 2 * kLengthSize : capacity);
    }

    [[nodiscard]] std::uint32_t LengthAt(std::size_t index) const;

    std::size_t
        m_nCapacity;  // a multiple of the length's size, so a length never straddles the end
    std::unique_ptr<std::uint8_t[]> m_pBytes;
    // Bytes written and bytes freed since the start; each grows only, on its own thread. The
    // positions in the buffer are these modulo the capacity.
    alignas(64) std::atomic<std::size_t> m_nWritten{0};
    alignas(64) std::atomic<std::size_t> m_nFreed{0};
};

}  // namespace ferd
