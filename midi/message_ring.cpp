// The message ring: each message is a 4-byte length and its bytes, padded to a multiple of 4. A
// message that does not fit before the buffer's end starts again at its beginning; a wrap mark
// in place of a length tells the consumer to skip the rest of the buffer.
#include "midi/message_ring.h"

#include <cstring>
#include <limits>

namespace ferd {

namespace {
constexpr std::uint32_t kWrapMark = std::numeric_limits<std::uint32_t>::max();
}  // namespace

CMessageRing::CMessageRing(std::size_t capacity)
    : m_nCapacity(RoomFor(capacity)),
      // Value-initialised: every page is written now, so the producer never faults one in.
      m_pBytes(std::make_unique<std::uint8_t[]>(m_nCapacity)) {}

std::uint32_t CMessageRing::LengthAt(std::size_t index) const {
    std::uint32_t length = 0;
    std::memcpy(&length, m_pBytes.get() + index, kLengthSize);
    return length;
}

bool CMessageRing::Push(std::span<const std::uint8_t> message) {
    if (message.empty() || message.size() >= kWrapMark) {
        return false;
    }
    const std::size_t record = kLengthSize + Padded(message.size());
    if (record > m_nCapacity) {
        return false;
    }
    std::size_t written = m_nWritten.load(std::memory_order_relaxed);
    const std::size_t freed = m_nFreed.load(std::memory_order_acquire);
    std::size_t index = written % m_nCapacity;
    const std::size_t toEnd = m_nCapacity - index;
    const std::size_t skipped = record > toEnd ? toEnd : 0;
    if (written + skipped + record - freed > m_nCapacity) {
        return false;
    }
    if (skipped != 0) {
        std::memcpy(m_pBytes.get() + index, &kWrapMark, kLengthSize);
        written += skipped;
        index = 0;
    }
    const auto length = static_cast<std::uint32_t>(message.size());
    std::memcpy(m_pBytes.get() + index, &length, kLengthSize);
    std::memcpy(m_pBytes.get() + index + kLengthSize, message.data(), message.size());
    // Publishes the bytes (and a wrap mark) to the consumer's acquire.
    m_nWritten.store(written + record, std::memory_order_release);
    return true;
}

std::optional<std::span<const std::uint8_t>> CMessageRing::Front() {
    for (;;) {
        const std::size_t freed = m_nFreed.load(std::memory_order_relaxed);
        if (freed == m_nWritten.load(std::memory_order_acquire)) {
            return std::nullopt;
        }
        const std::size_t index = freed % m_nCapacity;
        const std::uint32_t length = LengthAt(index);
        if (length != kWrapMark) {
            return std::span<const std::uint8_t>(m_pBytes.get() + index + kLengthSize, length);
        }
        m_nFreed.store(freed + (m_nCapacity - index), std::memory_order_release);
    }
}

void CMessageRing::Pop() {
    if (const auto front = Front()) {
        const std::size_t freed = m_nFreed.load(std::memory_order_relaxed);
        m_nFreed.store(freed + kLengthSize + Padded(front->size()), std::memory_order_release);
    }
}

}  // namespace ferd
