// A device for engine tests whose answer to each request can be scripted per occurrence:
// answer normally, drop, answer with a status, or send any bytes. Replies travel through the
// virtual clock, so that delays and time-outs cost no real time.
#pragma once

#include <functional>
#include <map>

#include "engine/engine.h"
#include "tests/support/fake_host.h"
#include "tests/support/virtual_clock.h"

namespace ferd::test {

struct Answer {
    // Drop: the request never arrived; Lost: carried out, but its answer never arrives.
    enum class Kind { Normal, Drop, Lost, Status, Raw } kind = Kind::Normal;
    std::uint8_t status = 0;
    Bytes raw;
    std::chrono::milliseconds delay{0};

    static Answer Normal() { return {}; }
    static Answer Drop() { return {Kind::Drop, 0, {}, {}}; }
    static Answer Lost() { return {Kind::Lost, 0, {}, {}}; }
    static Answer Status(std::uint8_t status) { return {Kind::Status, status, {}, {}}; }
    static Answer Raw(Bytes bytes) { return {Kind::Raw, 0, std::move(bytes), {}}; }
};

// Requests by the command byte they carry; the identity request has its own key.
inline constexpr int kIdentityKey = 0x100;

class CScriptedDevice {
public:
    // Wires itself to the host: every message the engine sends reaches Handle.
    CScriptedDevice(CFakeHost& host, CVirtualClock& clock, CUpdateEngine& engine);

    // nth counts the requests of that kind from 1.
    std::map<int, std::function<Answer(int nth)>> script;
    DeviceCode code{0x6E, 0x00, 0x00, 0x00};
    Bytes stamp{'O', 'L', 'D', '!'};  // what a read of the boot stamp returns

    // The flash as the normal answers leave it: erases make FF, blocks are written, reads answer
    // from it (the boot stamp's bytes from stamp until a block covers them).
    [[nodiscard]] const Bytes& Flash() const { return m_Flash; }

    [[nodiscard]] int Count(int key) const;
    // Queues a message as if the device sent it, after delay, and dispatches it.
    void Deliver(Bytes message, std::chrono::milliseconds delay = std::chrono::milliseconds{0});

private:
    void Handle(const Bytes& message);
    [[nodiscard]] Bytes NormalReply(int key, const Bytes& message);
    void Apply(int key, const Bytes& message);

    CFakeHost& m_Host;
    CVirtualClock& m_Clock;
    CUpdateEngine& m_Engine;
    std::map<int, int> m_Counts;
    Bytes m_Flash;
    bool m_bStampWritten = false;
};

// An engine with its host, its clock and a scripted device that answers it.
struct ScriptedRig {
    CFakeHost host;
    CVirtualClock clock;
    CUpdateEngine engine{host, clock};
    CScriptedDevice device{host, clock, engine};
};

}  // namespace ferd::test
