// libFuzzer target: feeds a MIDI byte stream, cut into arbitrary pieces with real-time and status
// bytes anywhere, to the System Exclusive assembler, and checks every piece it emits against the
// messages the stream holds: whole messages in order, long ones in full pieces, nothing invented.
#include <cstdint>
#include <vector>

#include "midi/sysex_assembler.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kStart = 0xF0;
constexpr std::uint8_t kEnd = 0xF7;

// The pieces a receiver must emit for the stream, worked out message by message: a message runs
// from F0 over data bytes; F7 completes it, anything else that is not real-time ends it unfinished.
// A message is emitted in pieces of pieceSize; of an unfinished one only its full pieces.
class CExpectedPieces {
public:
    explicit CExpectedPieces(std::size_t pieceSize) : m_nPieceSize(pieceSize) {}

    void Byte(std::uint8_t byte) {
        if (byte >= 0xF8) {
            return;
        }
        if (byte == kStart) {
            Break();
            m_bInMessage = true;
            Add(byte);
        } else if (!m_bInMessage) {
            return;
        } else if (byte == kEnd) {
            m_Body.push_back(byte);
            pieces.push_back(m_Body);
            m_Body.clear();
            m_bInMessage = false;
        } else if (byte & 0x80) {
            Break();
        } else {
            Add(byte);
        }
    }
    // The stream was interrupted, or a status byte ended the message.
    void Break() {
        m_Body.clear();
        m_bInMessage = false;
    }
    [[nodiscard]] bool InMessage() const { return m_bInMessage; }

    std::vector<Bytes> pieces;

private:
    void Add(std::uint8_t byte) {
        m_Body.push_back(byte);
        if (m_Body.size() == m_nPieceSize) {
            pieces.push_back(m_Body);
            m_Body.clear();
        }
    }

    std::size_t m_nPieceSize;
    Bytes m_Body;
    bool m_bInMessage = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // Setup byte: 0 keeps the receiver's own piece size, anything else makes pieces that small so
    // that short inputs reach the splitting of long messages too.
    const std::size_t pieceSize = data[0] == 0 ? ferd::kMidiInPieceSize : data[0] % 64 + 1;
    ferd::CSysExAssembler assembler(pieceSize);
    CExpectedPieces expected(pieceSize);
    std::vector<Bytes> emitted;
    const ferd::CSysExAssembler::Emit emit = [&](std::span<const std::uint8_t> piece) {
        // Pieces are handed over in a buffer of their size, so a read past one is caught.
        emitted.emplace_back(piece.begin(), piece.end());
    };

    ferd::fuzz::CRecordReader reader({data + 1, size - 1});
    while (const auto record = reader.Next()) {
        if (record->control & ferd::fuzz::kControlResetCount) {
            assembler.Reset();
            expected.Break();
        }
        assembler.Feed(record->message, emit);
        for (std::uint8_t byte : record->message) {
            expected.Byte(byte);
        }
        if (assembler.InMessage() != expected.InMessage()) {
            __builtin_trap();
        }
    }
    if (emitted != expected.pieces) {
        __builtin_trap();
    }
    for (const Bytes& piece : emitted) {
        // Never empty, never longer than a received entry holds.
        if (piece.empty() || piece.size() > pieceSize || piece.size() > ferd::kMidiInPieceSize) {
            __builtin_trap();
        }
    }
    return 0;
}
