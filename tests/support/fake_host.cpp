/*
 * Stands in for the engine's host and display: it logs what the engine sends and shows, and serves
 * it the messages a test has queued. A sent message is logged first, then offered to the output
 * callback, then to onSend, where a test can answer through Receive. The engine reads the oldest
 * queued message in place and pops it when done. One mutex guards the queue and all logs, and the
 * readers of the logs return copies.
 */
#include "tests/support/fake_host.h"

#include <sstream>

namespace ferd::test {

SendResult CFakeHost::SendSysEx(std::span<const std::uint8_t> message) {
    Bytes copy(message.begin(), message.end());
    {
        // The lock ends before the callbacks run: onSend may call Receive, which takes the same
        // non-recursive mutex and would deadlock.
        std::lock_guard lock(m_Mutex);
        m_Sent.push_back(copy);
    }
    if (output) {
        // A message refused here still appears in Sent(), because it was logged before.
        if (const SendResult result = output(copy); result != SendResult::Sent) {
            return result;  // it never reached the device
        }
    }
    if (onSend) {
        onSend(copy);
    }
    // Even a failing sendResult comes after onSend, so the device has seen the message by then.
    return sendResult;
}

std::optional<std::span<const std::uint8_t>> CFakeHost::GetFrontMessage() {
    std::lock_guard lock(m_Mutex);
    if (m_Queue.empty()) {
        return std::nullopt;
    }
    // The span views the queued bytes without copying. Adding to a deque's end leaves its elements
    // in place, so Receive does not disturb it; PopFrontMessage ends its life.
    return std::span<const std::uint8_t>(m_Queue.front());
}

void CFakeHost::PopFrontMessage() {
    std::lock_guard lock(m_Mutex);
    if (!m_Queue.empty()) {
        m_Queue.pop_front();
    }
}

void CFakeHost::Record(std::string entry) {
    std::lock_guard lock(m_Mutex);
    m_Display.push_back(std::move(entry));
}

void CFakeHost::SetStatusText(const std::string& text) {
    Record("status:" + text);
}
void CFakeHost::SetStepText(const std::string& text) {
    Record("step:" + text);
}
void CFakeHost::SetProgressRange(std::int32_t lower, std::int32_t upper) {
    Record("range:" + std::to_string(lower) + ".." + std::to_string(upper));
}
void CFakeHost::SetProgressPos(std::int32_t position) {
    Record("pos:" + std::to_string(position));
}
void CFakeHost::ShowErrorBox(ErrorId text) {
    // Record locks the mutex itself, so it has to run before the lock below is taken.
    Record("error:" + std::string(LoadString(text)));
    std::lock_guard lock(m_Mutex);
    m_ErrorBoxes.push_back(text);
}
void CFakeHost::UnlockControls() {
    Record("unlock");
}
void CFakeHost::EnableExecute(bool enable) {
    Record(enable ? "execute:on" : "execute:off");
}

void CFakeHost::Receive(Bytes message) {
    std::lock_guard lock(m_Mutex);
    m_Queue.push_back(std::move(message));
}

std::vector<Bytes> CFakeHost::Sent() const {
    std::lock_guard lock(m_Mutex);
    return m_Sent;
}

std::vector<std::string> CFakeHost::DisplayLog() const {
    std::lock_guard lock(m_Mutex);
    return m_Display;
}

void CFakeHost::OnUpdateEvent(const UpdateEvent& event) {
    const std::lock_guard lock(m_Mutex);
    m_Events.push_back(event);
}

std::vector<UpdateEvent> CFakeHost::Events() const {
    const std::lock_guard lock(m_Mutex);
    return m_Events;
}

std::vector<ErrorId> CFakeHost::ErrorBoxes() const {
    std::lock_guard lock(m_Mutex);
    return m_ErrorBoxes;
}

std::size_t CFakeHost::Queued() const {
    std::lock_guard lock(m_Mutex);
    return m_Queue.size();
}

void CFakeHost::ClearSent() {
    std::lock_guard lock(m_Mutex);
    m_Sent.clear();
}

Bytes Hex(const std::string& text) {
    Bytes bytes;
    std::istringstream in(text);
    std::string word;
    while (in >> word) {
        // Only the low byte of a word is kept: "1F0" gives F0. A word that does not start as a hex
        // number makes stoul throw.
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(word, nullptr, 16)));
    }
    return bytes;
}

std::string ToHex(const Bytes& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (std::uint8_t b : bytes) {
        if (!text.empty()) {
            text += ' ';
        }
        text += kDigits[b >> 4];
        text += kDigits[b & 0xF];
    }
    return text;
}

}  // namespace ferd::test
