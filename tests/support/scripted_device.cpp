#include "tests/support/scripted_device.h"

namespace ferd::test {

CScriptedDevice::CScriptedDevice(CFakeHost& host, CVirtualClock& clock, CUpdateEngine& engine)
    : m_Host(host), m_Clock(clock), m_Engine(engine) {
    m_Host.onSend = [this](const Bytes& message) { Handle(message); };
}

int CScriptedDevice::Count(int key) const {
    const auto it = m_Counts.find(key);
    return it == m_Counts.end() ? 0 : it->second;
}

void CScriptedDevice::Deliver(Bytes message, std::chrono::milliseconds delay) {
    m_Clock.Schedule(delay, [this, message = std::move(message)] {
        m_Host.Receive(message);
        m_Engine.ProcessReplies();
    });
}

Bytes CScriptedDevice::NormalReply(int key, const Bytes& message) const {
    Bytes reply(64);
    const std::uint8_t model = code[0];
    std::size_t size = 0;
    switch (key) {
        case kIdentityKey:
            size = BuildIdentityReply(reply, code);
            break;
        case sysex::kCmdWriteBlock:
            size = BuildOkReply(reply, model);
            break;
        case sysex::kCmdRead:
            size = BuildReadReply(reply, model, stamp);
            break;
        default:
            size = BuildStatusMessage(reply, model, 0);
            break;
    }
    (void)message;
    reply.resize(size);
    return reply;
}

void CScriptedDevice::Handle(const Bytes& message) {
    int key = -1;
    if (message.size() >= 5 && message[1] == sysex::kUniversalNonRealTime &&
        message[4] == sysex::kIdentityRequest) {
        key = kIdentityKey;
    } else if (message.size() >= 5 && message[1] == sysex::kMaker &&
               message[4] != sysex::kCmdStatus) {
        key = message[4];
    }
    if (key < 0) {
        return;  // the dispatcher's acks and identity answers need no reply
    }
    const int nth = ++m_Counts[key];
    const auto it = script.find(key);
    const Answer answer = it != script.end() ? it->second(nth) : Answer::Normal();
    switch (answer.kind) {
        case Answer::Kind::Drop:
            return;
        case Answer::Kind::Normal:
            Deliver(NormalReply(key, message), answer.delay);
            return;
        case Answer::Kind::Status: {
            Bytes reply(kStatusMessageSize);
            reply.resize(BuildStatusMessage(reply, code[0], answer.status));
            Deliver(reply, answer.delay);
            return;
        }
        case Answer::Kind::Raw:
            Deliver(answer.raw, answer.delay);
            return;
    }
}

}  // namespace ferd::test
