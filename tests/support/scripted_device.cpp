/*
 * Plays the device at the far end of a fake host, answering the update engine from a flash image
 * in memory. Each message the host sends is sorted by command and counted, and the script may
 * choose how that occurrence is answered; without a script entry the answer is the normal one.
 * Normal handling changes the flash before it builds the reply. Replies are scheduled on the
 * virtual clock, so they reach the engine when the test advances time.
 */
#include "tests/support/scripted_device.h"

#include <algorithm>

#include "firmware/flash_plan.h"
#include "protocol/message_parsers.h"

namespace ferd::test {

// The flash starts out erased, all 0xFF. The host's callback holds this object's address, so the
// device must outlive any sending through the host.
CScriptedDevice::CScriptedDevice(CFakeHost& host, CVirtualClock& clock, CUpdateEngine& engine)
    : m_Host(host), m_Clock(clock), m_Engine(engine), m_Flash(kFlashSize, 0xFF) {
    m_Host.onSend = [this](const Bytes& message) { Handle(message); };
}

int CScriptedDevice::Count(int key) const {
    const auto it = m_Counts.find(key);
    return it == m_Counts.end() ? 0 : it->second;
}

void CScriptedDevice::Deliver(Bytes message, std::chrono::milliseconds delay) {
    // The host must receive the message before the engine is told to process replies, or the
    // engine would find nothing new.
    m_Clock.Schedule(delay, [this, message = std::move(message)] {
        m_Host.Receive(message);
        m_Engine.ProcessReplies();
    });
}

void CScriptedDevice::Apply(int key, const Bytes& message) {
    if (key == sysex::kCmdErase) {
        if (const auto erase = ParseEraseRequest(message);
            erase && erase->address < m_Flash.size()) {
            // An erase that runs past the end is cut there, while a write that does so is dropped
            // whole: 64 bytes starting 16 before the end erase the last 16, but write none.
            const std::size_t end =
                std::min<std::size_t>(m_Flash.size(), std::size_t{erase->address} + erase->size);
            std::fill(m_Flash.begin() + erase->address, m_Flash.begin() + static_cast<long>(end),
                      std::uint8_t{0xFF});
        }
    } else if (key == sysex::kCmdWriteBlock) {
        const auto block = ParseWriteBlock(message);
        // The address is checked first, so the subtraction cannot wrap below zero.
        if (block && block->payload && block->address < m_Flash.size() &&
            block->length <= m_Flash.size() - block->address) {
            Bytes data(block->length);
            (void)Unpack8to7(data, block->payload->packed);
            std::copy(data.begin(), data.end(), m_Flash.begin() + block->address);
            // Once set it stays set. With the stamp address at S, a block of 10 bytes from S-10
            // ends just before it and does not count; 11 bytes do.
            m_bStampWritten =
                m_bStampWritten || (block->address <= kBootStampAddress &&
                                    block->address + block->length > kBootStampAddress);
        }
    }
}

Bytes CScriptedDevice::NormalReply(int key, const Bytes& message) {
    const std::uint8_t model = code[0];
    Apply(key, message);
    if (key == sysex::kCmdRead) {
        const auto read = ParseReadRequest(message);
        Bytes data;
        if (read && read->address < m_Flash.size()) {
            const std::size_t end =
                std::min<std::size_t>(m_Flash.size(), std::size_t{read->address} + read->count);
            data.assign(m_Flash.begin() + read->address, m_Flash.begin() + static_cast<long>(end));
        }
        // Until a write covers the stamp address, a read starting exactly there gets the preset
        // stamp in place of the flash content.
        if (read && read->address == kBootStampAddress && !m_bStampWritten) {
            data = stamp;  // the device's stamp before the update
        }
        Bytes reply(ReadReplyMessageSize(data.size()));
        reply.resize(BuildReadReply(reply, model, data));
        return reply;
    }
    Bytes reply(64);
    std::size_t size = 0;
    switch (key) {
        case kIdentityKey:
            size = BuildIdentityReply(reply, code);
            break;
        case sysex::kCmdWriteBlock:
            size = BuildOkReply(reply, model);
            break;
        default:
            // Erase and other commands without a case of their own are answered with status 0.
            size = BuildStatusMessage(reply, model, 0);
            break;
    }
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
    // Counted before the script is asked, so the first message of a command is number 1, and
    // dropped ones count too. A script that returns Drop for 1 and Normal after it makes the
    // engine's second attempt succeed.
    const int nth = ++m_Counts[key];
    const auto it = script.find(key);
    const Answer answer = it != script.end() ? it->second(nth) : Answer::Normal();
    switch (answer.kind) {
        case Answer::Kind::Drop:
            return;
        case Answer::Kind::Lost:
            (void)NormalReply(key, message);
            return;
        case Answer::Kind::Normal:
            Deliver(NormalReply(key, message), answer.delay);
            return;
        // Status and Raw answer without carrying out the command: the flash stays as it was.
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
