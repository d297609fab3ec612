// Assembles System Exclusive messages from a MIDI byte stream: everything else (short messages,
// real-time bytes, stray bytes) is dropped. Pure state machine: no I/O, no threads, and no
// allocation after construction, so that JACK's process thread may feed it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace ferd {

// The most bytes one received entry holds; a longer message arrives as several pieces in order.
inline constexpr std::size_t kMidiInPieceSize = 8192;

class CSysExAssembler {
public:
    // Called with each complete message (F0..F7) or each full piece of a longer one; the bytes are
    // valid only during the call.
    using Emit = std::function<void(std::span<const std::uint8_t>)>;

    // Allocates the room for one piece, once.
    explicit CSysExAssembler(std::size_t pieceSize = kMidiInPieceSize);

    // Feeds the next bytes of the stream, in the order they arrived.
    void Feed(std::span<const std::uint8_t> bytes, const Emit& emit);
    // Forgets a message in progress (the stream was interrupted).
    void Reset();
    [[nodiscard]] bool InMessage() const { return m_bInMessage; }

private:
    void Append(std::uint8_t byte, const Emit& emit);
    void EmitPiece(const Emit& emit);

    std::size_t m_nPieceSize;
    std::unique_ptr<std::uint8_t[]> m_pPiece;  // m_nPieceSize bytes, of which m_nFill are used
    std::size_t m_nFill = 0;
    bool m_bInMessage = false;
};

}  // namespace ferd
