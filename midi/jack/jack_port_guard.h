// What the server's word of connections means for one of our ports: whether the connection it
// was made for (with the device's port) broke, and, once guarded, whether a stranger joined.
// Depends on nothing of libjack.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "midi/stranger_watch.h"

namespace ferd {

// What a port guards once it is connected with the device's.
struct JackGuard {
    std::string peer;  // the one port ours may be connected with: the device's
    // The peer is the device's input, which no other output may feed: our output is guarded;
    // else our input.
    bool peerIsInput = false;
    std::shared_ptr<StrangerTally> tally;  // never null
};

class CJackPortGuard {
public:
    // Before the client runs: our port's full name ("client:port").
    void Name(std::string ours);

    // Window thread, before our connection with port is asked for (connectedAlready: after the
    // server said it was there): it is the one whose break counts.
    void Expect(const std::string& port, bool connectedAlready);
    // Window thread, once our port is connected with guard.peer.
    void Guard(JackGuard guard);
    // Window thread. Ends the guard and forgets the connection the port was made for: its breaks
    // count no more.
    void Unguard();

    // JACK's notification thread: the server told of the connection of the ports named a and b
    // (empty: a port that is gone already), made or broken. A stranger's, once guarded, raises
    // the tally's epoch. True when it broke the connection our port was made for.
    bool Note(std::string_view a, std::string_view b, bool connected);

    // Any thread. Whether the server has told of the break of the connection our port was last
    // made for: the peer's client went, or someone cut it.
    [[nodiscard]] bool Broken() const { return m_bBroken.load(); }

private:
    // Under m_Mutex: whether the connection of the ports named a and b is a stranger's.
    [[nodiscard]] bool IsStrangers(std::string_view a, std::string_view b) const;

    std::mutex m_Mutex;  // taken by JACK's notification thread, never by the process thread
    std::string m_Ours;
    std::string m_Target;   // the port ours was last connected to; empty once forgotten
    bool m_bArmed = false;  // the server told of that connection: a break of it counts
    bool m_bGuarded = false;
    JackGuard m_Guard;
    std::atomic<bool> m_bBroken{false};
};

}  // namespace ferd
