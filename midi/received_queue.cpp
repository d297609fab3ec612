// The received queue's bounds.
#include "midi/received_queue.h"

#include <utility>

namespace ferd {

bool CReceivedQueue::HasRoomFor(std::size_t size) const {
    // An empty queue takes any one message (pieces are far smaller than the bound), so that
    // nothing can stay in the ring in front of it for good. Once such a message has filled the
    // bytes past the bound, nothing else fits.
    return m_Messages.empty() ||
           (m_Messages.size() < kMidiInQueueMessages && m_nBytes <= kMidiInQueueBytes &&
            size <= kMidiInQueueBytes - m_nBytes);
}

bool CReceivedQueue::TryPush(std::vector<std::uint8_t>& message) {
    if (!HasRoomFor(message.size())) {
        return false;
    }
    m_nBytes += message.size();
    m_Messages.push_back(std::move(message));
    return true;
}

bool CReceivedQueue::TryPush(std::span<const std::uint8_t> message) {
    if (!HasRoomFor(message.size())) {
        return false;
    }
    m_Messages.emplace_back(message.begin(), message.end());
    m_nBytes += message.size();
    return true;
}

std::optional<std::span<const std::uint8_t>> CReceivedQueue::Front() const {
    if (m_Messages.empty()) {
        return std::nullopt;
    }
    return std::span<const std::uint8_t>(m_Messages.front());
}

std::vector<std::uint8_t> CReceivedQueue::PopFront() {
    std::vector<std::uint8_t> oldest;
    if (m_Messages.empty()) {
        return oldest;
    }
    oldest.swap(m_Messages.front());
    m_Messages.pop_front();
    m_nBytes -= oldest.size();
    return oldest;
}

void CReceivedQueue::Clear() {
    m_Messages.clear();
    m_nBytes = 0;
}

}  // namespace ferd
