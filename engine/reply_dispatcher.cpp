// The reply dispatcher: the only reader of what the device sends. It turns each message into a
// response code and a signal, answers the device itself, or drops the message. Every read is
// bounded by the message's own length and every write by the read-back store's size.
#include <optional>

#include "engine/engine_limits.h"
#include "engine/reply_dispatcher.h"
#include "protocol/message_parsers.h"

namespace ferd {
namespace {

enum class Action {
    SetStatusResponse,  // response = byte 5; signal
    Ack,                // answer with status 0
    OkResponse,         // response = 0; signal
    Ignore,             // nothing at all
    ReadReply,          // the read-reply steps
    Status1,            // answer with status 1
    IdentityAnswer,     // send our identity answer
    IdentityReply,      // response = 0, device code from bytes 6..9; signal
};

constexpr int kAnyCommand = -1;

// Rows are tried from the top once bytes 0, 1 and 3 have chosen the family; the first row whose
// command matches decides. A message too short for the fields its row reads is dropped by the
// row's parser.
struct DecisionRow {
    std::uint8_t family;
    int command;
    Action action;
};

constexpr DecisionRow kDecisionRows[] = {
    {sysex::kMaker, 0x00, Action::SetStatusResponse},
    {sysex::kMaker, 0x01, Action::Ack},
    {sysex::kMaker, 0x04, Action::Ack},
    {sysex::kMaker, 0x05, Action::Ack},
    {sysex::kMaker, 0x02, Action::OkResponse},
    {sysex::kMaker, 0x03, Action::Ignore},
    {sysex::kMaker, sysex::kCmdRead, Action::ReadReply},
    {sysex::kMaker, kAnyCommand, Action::Status1},
    {sysex::kUniversalNonRealTime, sysex::kIdentityRequest, Action::IdentityAnswer},
    {sysex::kUniversalNonRealTime, sysex::kIdentityReply, Action::IdentityReply},
    {sysex::kUniversalNonRealTime, kAnyCommand, Action::Status1},
};

// Byte 3 that a family's messages must carry: the model byte, or the general-information sub-ID.
std::optional<std::uint8_t> ExpectedByte3(std::uint8_t family, std::uint8_t model) {
    if (family == sysex::kMaker) {
        return model;
    }
    if (family == sysex::kUniversalNonRealTime) {
        return sysex::kGeneralInformation;
    }
    return std::nullopt;
}

std::optional<Action> Decide(std::span<const std::uint8_t> message, std::uint8_t model) {
    // Byte 2 is never looked at. Each action's parser checks that the bytes it reads are there.
    const std::optional<MessageHeader> header = ParseHeader(message);
    if (!header) {
        return std::nullopt;
    }
    const std::optional<std::uint8_t> byte3 = ExpectedByte3(header->family, model);
    if (!byte3 || header->byte3 != *byte3) {
        return std::nullopt;
    }
    for (const DecisionRow& row : kDecisionRows) {
        if (row.family == header->family &&
            (row.command == kAnyCommand || row.command == header->command)) {
            return row.action;
        }
    }
    return std::nullopt;
}

}  // namespace

CReplyDispatcher::CReplyDispatcher(CEngineState& state, IEngineHost& host, IClock& clock)
    : m_State(state),
      m_Host(host),
      m_Clock(clock),
      m_Answers({.burst = limits::kAnswerBurst, .refill = limits::kAnswerRefill}) {}

void CReplyDispatcher::ProcessReplies() {
    while (const auto message = m_Host.GetFrontMessage()) {
        HandleMessage(*message);
        m_Host.PopFrontMessage();
    }
}

void CReplyDispatcher::HandleMessage(std::span<const std::uint8_t> message) {
    const std::optional<Action> action = Decide(message, m_State.ModelByte());
    if (!action) {
        return;
    }
    switch (*action) {
        case Action::SetStatusResponse:
            if (const auto reply = ParseStatusMessage(message)) {
                m_State.SetResponse(reply->status);
                HandOver();
            }
            break;
        case Action::Ack:
            if (MayAnswer()) {
                SendAck();
            }
            break;
        case Action::OkResponse:
            if (ParseOkReply(message)) {
                m_State.SetResponse(kResponseOk);
                HandOver();
            }
            break;
        case Action::Ignore:
            break;
        case Action::ReadReply:
            HandleReadReply(message);
            break;
        case Action::Status1:
            if (MayAnswer()) {
                SendStatus(1);
            }
            break;
        case Action::IdentityAnswer:
            if (ParseIdentityRequest(message) && MayAnswer()) {
                SendIdentityAnswer();
            }
            break;
        case Action::IdentityReply:
            if (const auto reply = ParseIdentityReply(message)) {
                m_State.SetLastDeviceCode(reply->code);
                m_State.SetResponse(kResponseOk);
                HandOver();
            }
            break;
    }
}

void CReplyDispatcher::HandleReadReply(std::span<const std::uint8_t> message) {
    const std::optional<ReadReplyFields> reply = ParseReadReply(message);
    if (!reply) {
        return;  // too short for byte 5: dropped
    }
    if (reply->marker != sysex::kReadReplyMarker) {
        HandOverRead(CEngineState::kReadReplyWithoutData);  // the response code keeps its value
        return;
    }
    m_State.SetResponse(kResponseReadFailed);
    // A reply too short for its header or for its declared data, or one whose data would not fit
    // the store, is a failed read: the worker learns it at once instead of waiting out its time.
    if (!reply->body || reply->body->subCommand != sysex::kReadSubCommand ||
        !reply->body->payload) {
        HandOverRead(CEngineState::kReadReplyWithoutData);
        return;
    }
    const std::size_t n = reply->body->count;
    const PackedPayload& payload = *reply->body->payload;
    const std::size_t count = static_cast<std::size_t>(m_State.ReadBackCount());
    if (count > kReadBackSize || n > kReadBackSize - count) {
        HandOverRead(n);
        return;
    }
    const std::span<std::uint8_t> area = m_State.ReadBackArea().subspan(count, n);
    const std::int32_t produced = Unpack8to7(area, payload.packed);
    if (produced == static_cast<std::int32_t>(n) && ComputeChecksum(area) == payload.checksum) {
        m_State.SetReadBackCount(static_cast<std::int32_t>(count + n));
        m_State.SetResponse(kResponseOk);
    }
    HandOverRead(n);
}

void CReplyDispatcher::HandOverRead(std::size_t length) {
    // Marked as a read reply before it counts, so that whoever sees the count sees the mark.
    m_State.NoteReadReply(static_cast<std::uint32_t>(length));
    m_State.NoteAnswer();
    m_State.ReplyEvent().Set();
}

void CReplyDispatcher::HandOver() {
    m_State.NoteAnswer();
    m_State.ReplyEvent().Set();
}

bool CReplyDispatcher::MayAnswer() {
    if (m_Answers.Take(m_Clock.Now())) {
        return true;
    }
    m_State.NoteUnanswered();
    return false;
}

void CReplyDispatcher::SendAck() {
    SendStatus(0);
}

void CReplyDispatcher::SendStatus(std::uint8_t status) {
    const std::size_t length = BuildStatusMessage(m_StatusBuffer, m_State.ModelByte(), status);
    (void)m_Host.SendSysEx(std::span(m_StatusBuffer).first(length));
}

void CReplyDispatcher::SendIdentityAnswer() {
    const std::size_t length =
        BuildIdentityAnswer(m_IdentityAnswerBuffer, m_State.IdentityAnswerCode());
    (void)m_Host.SendSysEx(std::span(m_IdentityAnswerBuffer).first(length));
}

}  // namespace ferd
