// The System Exclusive assembler: MIDI's framing rules for a receiver.
#include "midi/sysex_assembler.h"

namespace ferd {

namespace {
constexpr std::uint8_t kSysExStart = 0xF0;
constexpr std::uint8_t kSysExEnd = 0xF7;
constexpr std::uint8_t kFirstRealTime = 0xF8;
}  // namespace

CSysExAssembler::CSysExAssembler(std::size_t pieceSize)
    : m_nPieceSize(pieceSize ? pieceSize : 1),
      // Value-initialised: every page is written now, not first on the input thread.
      m_pPiece(std::make_unique<std::uint8_t[]>(m_nPieceSize)) {}

void CSysExAssembler::Reset() {
    m_nFill = 0;
    m_bInMessage = false;
}

void CSysExAssembler::EmitPiece(const Emit& emit) {
    emit(std::span<const std::uint8_t>(m_pPiece.get(), m_nFill));
    m_nFill = 0;
}

// A piece is handed on as soon as it is full, so there is always room for one more byte.
void CSysExAssembler::Append(std::uint8_t byte, const Emit& emit) {
    m_pPiece[m_nFill++] = byte;
    if (m_nFill == m_nPieceSize) {
        EmitPiece(emit);
    }
}

void CSysExAssembler::Feed(std::span<const std::uint8_t> bytes, const Emit& emit) {
    for (const std::uint8_t byte : bytes) {
        if (byte >= kFirstRealTime) {
            // Real-time bytes may appear anywhere, even inside a message, and belong to no message.
            continue;
        }
        if (byte == kSysExStart) {
            // A message cut short by a new start is incomplete: what is left of it is dropped.
            m_nFill = 0;
            m_bInMessage = true;
            Append(byte, emit);
            continue;
        }
        if (!m_bInMessage) {
            // Short messages, their running-status data and a stray F7.
            continue;
        }
        if (byte == kSysExEnd) {
            m_pPiece[m_nFill++] = byte;
            EmitPiece(emit);
            m_bInMessage = false;
            continue;
        }
        if (byte & 0x80) {
            // Any other status byte ends the message unfinished; the short message it starts is
            // dropped with it.
            Reset();
            continue;
        }
        Append(byte, emit);
    }
}

}  // namespace ferd
