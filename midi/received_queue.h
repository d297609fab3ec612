// CReceivedQueue: the received messages waiting for the dispatch thread, oldest first, within
// bounds on their number and their bytes. Not thread-safe: its owner locks around it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

namespace ferd {

// What the received queue holds at most, in messages and in their bytes. An update has one
// request out at a time, so only a few answers wait here at once (the longest a read reply of
// about 4.7 KB, or a piece of kMidiInPieceSize); a device or a program that floods the input
// beyond this loses what does not fit, counted with the other lost messages.
inline constexpr std::size_t kMidiInQueueMessages = 4096;
inline constexpr std::size_t kMidiInQueueBytes = 1024 * 1024;

class CReceivedQueue {
public:
    // Appends the message when it fits the bounds; otherwise false, and the message stays with
    // the caller (so that its bytes can be freed outside the owner's lock).
    [[nodiscard]] bool TryPush(std::vector<std::uint8_t>& message);
    // As above, copying the bytes only when they fit.
    [[nodiscard]] bool TryPush(std::span<const std::uint8_t> message);
    // The oldest message; its bytes stay valid until it is popped, whatever is appended after.
    [[nodiscard]] std::optional<std::span<const std::uint8_t>> Front() const;
    // Removes the oldest message and hands its bytes over; empty when none is queued.
    [[nodiscard]] std::vector<std::uint8_t> PopFront();
    void Clear();

private:
    [[nodiscard]] bool HasRoomFor(std::size_t size) const;

    // A deque: appends leave the other entries, and so the front's bytes, in place.
    std::deque<std::vector<std::uint8_t>> m_Messages;
    std::size_t m_nBytes = 0;  // of the messages in m_Messages
};

}  // namespace ferd
