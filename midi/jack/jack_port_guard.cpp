// Telling the device's connection, its break and strangers' connections apart.
#include "midi/jack/jack_port_guard.h"

namespace ferd {

void CJackPortGuard::Name(std::string ours) {
    std::lock_guard lock(m_Mutex);
    m_Ours = std::move(ours);
}

void CJackPortGuard::Expect(const std::string& port, bool connectedAlready) {
    // Breaks told before the server tells of this connection are an earlier one's (our own
    // disconnection at a close, told late): only those after it count.
    std::lock_guard lock(m_Mutex);
    if (!connectedAlready) {
        m_Target = port;
        m_bArmed = false;
        m_bBroken.store(false);
    } else if (m_Target == port) {
        m_bArmed = true;  // no news will come of a connection that was there
    }
}

void CJackPortGuard::Guard(JackGuard guard) {
    std::lock_guard lock(m_Mutex);
    m_bGuarded = guard.tally != nullptr;
    m_Guard = std::move(guard);
}

void CJackPortGuard::Unguard() {
    std::lock_guard lock(m_Mutex);
    m_bGuarded = false;
    m_Guard = {};
    m_Target.clear();
    m_bArmed = false;
}

bool CJackPortGuard::IsStrangers(std::string_view a, std::string_view b) const {
    if (!m_bGuarded) {
        return false;
    }
    if (a == m_Ours || b == m_Ours) {
        return (a == m_Ours ? b : a) != m_Guard.peer;
    }
    // Neither end is this port: only a feed into the device's input concerns its guard.
    return m_Guard.peerIsInput && (a == m_Guard.peer || b == m_Guard.peer);
}

bool CJackPortGuard::Note(std::string_view a, std::string_view b, bool connected) {
    std::lock_guard lock(m_Mutex);
    const bool touchesOurs = !m_Ours.empty() && (a == m_Ours || b == m_Ours);
    const std::string_view other = a == m_Ours ? b : a;
    if (connected) {
        if (IsStrangers(a, b)) {
            m_Guard.tally->epoch.fetch_add(1);
        }
        if (touchesOurs && other == m_Target && !m_Target.empty()) {
            m_bArmed = true;
        }
        return false;
    }
    if (touchesOurs && m_bArmed && (other.empty() || other == m_Target)) {
        // The device's connection broke; a stranger's that was cut is no loss.
        m_bBroken.store(true);
        return true;
    }
    return false;
}

}  // namespace ferd
